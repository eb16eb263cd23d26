# Entities of a model: the entity class hierarchy, attribute dictionaries, and the collections a
# model holds (entities, layers, materials).
#
# Every class that the extension looks up by name exists here; the ones it only names stay small
# until a test needs more of them.

module Host
  # Entity ids are unique within the process, as the host's are within a session.
  def self.next_entity_id
    @next_entity_id = (@next_entity_id || 0) + 1
  end

  # Named attribute dictionaries of an entity or a model. The methods reach the dictionaries
  # through private helpers, so that one call of the API is logged once.
  module Attributes
    def attribute_dictionaries
      dictionaries
    end

    # The dictionary called `name`; nil when it is missing, unless `create` asks for a new one.
    def attribute_dictionary(name, create = false)
      find_dictionary(name, create)
    end

    def get_attribute(dictionary, key, default = nil)
      dict = find_dictionary(dictionary, false)
      dict&.key?(key) ? dict.value(key) : default
    end

    def set_attribute(dictionary, key, value)
      find_dictionary(dictionary, true).store(key, value)
    end

    # Deletes one key, or the whole dictionary when no key is given.
    def delete_attribute(dictionary, key = nil)
      return !dictionaries.remove(dictionary).nil? if key.nil?

      dict = find_dictionary(dictionary, false)
      dict ? !dict.delete_key(key).nil? : false
    end

    private

    def dictionaries
      @attribute_dictionaries ||= Sketchup::AttributeDictionaries.new
    end

    def find_dictionary(name, create)
      dictionaries.named(name) || (create ? dictionaries.add(name) : nil)
    end
  end
end

module Sketchup
  class Entity
    include Host::Observable
    include Host::Attributes

    attr_reader :entityID
    attr_accessor :parent

    def initialize
      @entityID = Host.next_entity_id
      @valid = true
    end

    def valid?
      @valid
    end

    def deleted?
      !@valid
    end

    def typename
      self.class.name.split('::').last
    end

    def inspect
      "#<#{self.class.name} #{@entityID}>"
    end
  end

  class Drawingelement < Entity
    attr_writer :visible

    def visible?
      @visible != false
    end
  end

  class Group < Drawingelement; end
  class ComponentInstance < Drawingelement; end
  class Face < Drawingelement; end
  class Edge < Drawingelement; end
  class ConstructionPoint < Drawingelement; end
  class SectionPlane < Drawingelement; end
  class Image < Drawingelement; end
  class ComponentDefinition < Drawingelement; end
  class DefinitionList < Entity; end
  class Vertex < Entity; end
  class Material < Entity; end

  class Layer < Entity
    attr_reader :name
    attr_writer :visible

    def initialize(name)
      super()
      @name = name
    end

    def visible?
      @visible != false
    end
  end

  # A named dictionary of attribute values.
  class AttributeDictionary < Entity
    include Enumerable

    attr_reader :name

    def initialize(name)
      super()
      @name = name
      @values = {}
    end

    def [](key) = value(key)
    def []=(key, value)
      store(key, value)
    end

    def value(key) = @values[key]
    def store(key, value)
      @values[key] = value
    end

    def key?(key) = @values.key?(key)
    def keys = @values.keys
    def size = @values.size
    def delete_key(key) = @values.delete(key)
    def each(&block) = @values.each(&block)
  end

  # The attribute dictionaries of one entity or model, by name.
  class AttributeDictionaries < Entity
    include Enumerable

    def initialize
      super
      @dictionaries = {}
    end

    def [](name) = named(name)
    def delete(name) = remove(name)

    def named(name) = @dictionaries[name]
    def add(name) = (@dictionaries[name] = AttributeDictionary.new(name))
    def remove(name) = @dictionaries.delete(name.is_a?(AttributeDictionary) ? name.name : name)
    def count = @dictionaries.size
    def each(&block) = @dictionaries.each_value(&block)
  end

  # An ordered collection of a model's entities, reached by index.
  class Entities
    include Host::Observable
    include Enumerable

    attr_reader :model

    def initialize(model = nil)
      @model = model
      @items = []
    end

    def count = @items.size
    def at(index) = @items[index]
    def [](index) = @items[index]
    def each(&block) = @items.each(&block)
    def to_a = @items.dup

    # The host side: puts an entity in the collection and tells the observers.
    def host_add(entity)
      @items << entity
      entity.parent = self
      notify(:onElementAdded, self, entity)
      entity
    end

    def inspect = '#<Sketchup::Entities>'
  end

  class Layers
    include Host::Observable
    include Enumerable

    # A model always has its default layer.
    def initialize
      @layers = [Layer.new('Layer0')]
    end

    def count = @layers.size

    # By index or by name.
    def [](key) = key.is_a?(String) ? @layers.find { |l| l.name == key } : @layers[key]
    def each(&block) = @layers.each(&block)
    def inspect = '#<Sketchup::Layers>'
  end

  class Materials
    include Host::Observable
    include Enumerable

    def initialize
      @materials = []
    end

    def count = @materials.size
    def at(index) = @materials[index]
    def [](index) = @materials[index]
    def each(&block) = @materials.each(&block)
    def inspect = '#<Sketchup::Materials>'
  end
end

Host.record_calls(Sketchup::Entity, :entityID, :valid?, :get_attribute, :set_attribute, :delete_attribute,
                  :attribute_dictionary, :attribute_dictionaries, :parent)
Host.record_calls(Sketchup::Drawingelement, :visible?)
Host.record_calls(Sketchup::Layer, :visible?, :name)
Host.record_calls(Sketchup::AttributeDictionary, :[], :[]=)
Host.record_calls(Sketchup::AttributeDictionaries, :[], :delete)
Host.record_calls(Sketchup::Entities, :count, :at, :[])
Host.record_calls(Sketchup::Layers, :count, :[])
Host.record_calls(Sketchup::Materials, :count, :at, :[])
