# Entities of a model: the entity base classes, attribute dictionaries, and the collections a
# model holds (entities, layers, materials, definitions). Faces, edges, groups, component
# instances and definitions are in drawing_elements.rb.
#
# Changes made through the API tell no observer, so that a test decides what the user did; the
# host-side actions of observers.rb change the model and tell the observers, as the host does.

module Host
  # Entity ids are unique within the process, as the host's are within a session.
  def self.next_entity_id
    @next_entity_id = (@next_entity_id || 0) + 1
  end

  # The host keeps its own copy of an attribute value: changing an Array after set_attribute, or
  # one that get_attribute answered, changes nothing in the model.
  def self.attribute_value(value)
    case value
    when nil, true, false, Integer, Float then value
    when String then value.dup
    when Array then value.map { |v| attribute_value(v) }
    when Geom::Point3d then Geom::Point3d.new(value.to_a)
    when Geom::Vector3d then Geom::Vector3d.new(value.to_a)
    else raise TypeError, "an attribute value cannot be a #{value.class}"
    end
  end

  # Named attribute dictionaries of an entity or a model. The methods reach the dictionaries
  # through private helpers, so that one call of the API is logged once.
  module Attributes
    # nil while the entity has no dictionary, as the host answers.
    def attribute_dictionaries
      host_check_valid
      dictionaries.count.zero? ? nil : dictionaries
    end

    # The dictionary called `name`; nil when it is missing, unless `create` asks for a new one.
    def attribute_dictionary(name, create = false)
      host_check_valid
      find_dictionary(name, create)
    end

    def get_attribute(dictionary, key, default = nil)
      host_check_valid
      dict = find_dictionary(dictionary, false)
      dict&.key?(key) ? dict.value(key) : default
    end

    def set_attribute(dictionary, key, value)
      host_check_valid
      find_dictionary(dictionary, true).store(key, value)
    end

    # Deletes one key, or the whole dictionary when no key is given.
    def delete_attribute(dictionary, key = nil)
      host_check_valid
      return !dictionaries.remove(dictionary).nil? if key.nil?

      dict = find_dictionary(dictionary, false)
      dict ? !dict.delete_key(key).nil? : false
    end

    # The host side: every dictionary as { name => { key => value } }.
    def host_attributes
      return {} unless @attribute_dictionaries

      dictionaries.to_h { |dict| [dict.name, dict.to_h] }
    end

    def host_set_attributes(attributes)
      attributes.each { |name, values| values.each { |key, value| find_dictionary(name, true).store(key, value) } }
    end

    private

    def host_check_valid; end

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

    def host_parent = @parent

    # The model the entity belongs to, through its parents.
    def model
      owner = @parent
      owner = owner.host_parent while owner.is_a?(Entity)
      owner.is_a?(Model) ? owner : nil
    end

    def typename
      TYPENAMES[self.class]
    end

    TYPENAMES = Hash.new { |names, klass| names[klass] = klass.name.split('::').last }

    def inspect
      "#<#{self.class.name} #{@entityID}>"
    end

    # The host side: the entity is gone from the model.
    def host_delete
      @valid = false
      self
    end

    private

    # The host refuses calls on an entity that was deleted.
    def host_check_valid
      raise TypeError, "reference to deleted #{typename}" unless @valid
    end
  end

  # An entity that is drawn: faces, edges, groups, component instances and definitions.
  class Drawingelement < Entity
    def initialize
      super
      @hidden = false
      @material = nil
      @layer = nil
    end

    def visible? = !@hidden
    def hidden? = @hidden

    def hidden=(hidden)
      @hidden = hidden ? true : false
    end

    # visible = false hides, as hidden = true does.
    def visible=(visible)
      self.hidden = !visible
    end

    def material = @material
    def host_material = @material

    def host_set_material(material)
      @material = material
    end

    # A Material, the name of one of the model's materials, or nil for the default material.
    def material=(material)
      @material = Host.find_material(model, material)
    end

    # The entity's layer; the model's first layer when none was given.
    def layer
      @layer || model&.layers&.at(0)
    end

    # The host side: the layer given to the element, nil for the model's first.
    def host_layer = @layer

    def layer=(layer)
      @layer = layer.is_a?(String) ? model.layers.add(layer) : layer
    end

    # The box around the element in its parent's coordinates.
    def bounds
      host_check_valid
      Geom::BoundingBox.new.add(host_points(Geom::Transformation.new))
    end

    # Removes the element from the entities that hold it.
    def erase!
      host_check_valid
      @parent.entities.host_remove(self)
      true
    end

    # The host side: the element's points under `transformation` (for boxes and export).
    def host_points(_transformation) = []
  end

  class ConstructionPoint < Drawingelement; end
  class SectionPlane < Drawingelement; end
  class Image < Drawingelement; end
  class DefinitionList < Entity; end

  class Material < Entity
    attr_accessor :name, :color

    def initialize(name)
      super()
      @name = name
    end

    def display_name = @name
    def inspect = "#<Sketchup::Material #{@entityID} #{@name}>"
  end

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

  # A named dictionary of attribute values. Keys are texts.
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

    def value(key) = Host.attribute_value(@values[key.to_s])

    def store(key, value)
      @values[key.to_s] = Host.attribute_value(value)
      value
    end

    def key?(key) = @values.key?(key.to_s)
    def keys = @values.keys
    def values = @values.values.map { |v| Host.attribute_value(v) }
    def size = @values.size
    alias length size
    alias count size
    def delete_key(key) = @values.delete(key.to_s)
    def each(&block) = @values.each { |k, v| block.call(k, Host.attribute_value(v)) }
    alias each_pair each
    def to_h = @values.transform_values { |v| Host.attribute_value(v) }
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
    alias size count
    alias length count
    def each(&block) = @dictionaries.each_value(&block)
  end

  # An ordered collection of entities: the model's own, or those of a component definition (a
  # group's definition included). Faces added to one collection share their vertices and edges:
  # two faces with a common side hold one Edge, whose `faces` are both.
  class Entities
    include Host::Observable
    include Enumerable

    # The model, or the component definition whose entities these are.
    attr_reader :parent

    def initialize(parent = nil)
      @parent = parent
      @items = []
      @members = {}.compare_by_identity # the entities of @items, found without a search
      @vertices = {}
      @edges = {}
    end

    def model = @parent.is_a?(Model) ? @parent : @parent&.model

    def count = @items.size
    alias size count
    alias length count
    def at(index) = @items[index]
    def [](index) = @items[index]
    def each(&block) = @items.each(&block)
    def to_a = @items.dup

    # A new empty group in this collection.
    def add_group(*entities)
      raise ArgumentError, 'the stand-in makes empty groups only' unless entities.empty?

      insert(Group.new(model.definitions.host_new_definition(group: true)))
    end

    # A new instance of `definition` placed by `transformation`.
    def add_instance(definition, transformation = Geom::Transformation.new)
      insert(ComponentInstance.new(definition, Geom::Transformation.new(transformation)))
    end

    # add_face(p1, p2, p3, ...) or add_face([p1, p2, ...]); points are Point3d or [x, y, z]. The
    # face's normal follows the order of the points (right-hand rule). The stand-in also takes the
    # holes of the face: add_face(points, holes: [[q1, q2, q3], ...]).
    def add_face(*points, holes: [])
      points = points.first if points.size == 1 && points.first.is_a?(Array) && !points.first.first.is_a?(Numeric)
      host_new_face([points] + holes)
    end

    # An edge on its own, from p1 to p2.
    def add_line(p1, p2)
      host_edge(Geom::Point3d.new(p1.to_a), Geom::Point3d.new(p2.to_a))
    end

    # Removes every entity.
    def clear!
      host_clear
      true
    end

    def erase_entities(*entities)
      host_remove_all(entities.flatten)
      nil
    end

    # One face per polygon of the mesh, with the given materials on its two sides; neighbouring
    # faces share their edges. Polygons that make no face (no area, corners that coincide) are
    # left out. A polygon edge marked hidden
    # (negative point number) is hidden or softened as the flags say (PolygonMesh constants).
    # Texture coordinates that the mesh gives every corner of a polygon position the texture.
    def fill_from_mesh(mesh, _weld_vertices = true, flags = 0, front = nil, back = nil)
      front = Host.find_material(model, front)
      back = Host.find_material(model, back)
      mesh.polygons.each do |polygon|
        points = polygon.map { |n| mesh.point_at(n.abs) }
        face = begin
          host_new_face([points])
        rescue ArgumentError
          next # no face can be made of it
        end
        face.host_set_materials(front, back)
        [true, false].each do |side|
          next unless polygon.all? { |n| mesh.uv_set?(n.abs, side) }

          face.host_position_texture(polygon.each_with_index.map { |n, i| [points[i], mesh.uv_at(n.abs, side)] }, side)
        end
        mark_edges(polygon, points, flags)
      end
      true
    end

    def inspect = '#<Sketchup::Entities>'

    # The host side: puts an entity in the collection and tells the observers.
    def host_add(entity)
      insert(entity)
      notify(:onElementAdded, self, entity)
      entity
    end

    def host_clear
      host_remove_all(@items)
    end

    # The host side: takes an entity out of the collection (erasing an edge erases its faces).
    def host_remove(entity)
      host_remove_all([entity])
    end

    # The host side: takes the entities that the collection holds out of it, each edge with its
    # faces, in one pass over the order (one search of the order per entity would make clearing a
    # large collection quadratic). Answers whether any left.
    def host_remove_all(entities)
      leaving = {}.compare_by_identity
      entities.each do |entity|
        next unless @members.key?(entity)

        leaving[entity] = true
        entity.host_faces.each { |f| leaving[f] = true if @members.key?(f) } if entity.is_a?(Edge)
      end
      return false if leaving.empty?

      if leaving.size == @items.size
        @items = []
        @members = {}.compare_by_identity
      else
        @items.reject! { |e| leaving.key?(e) }
        leaving.each_key { |e| @members.delete(e) }
      end
      leaving.each_key { |e| forget(e) }
      true
    end

    # The host side: a new face from loops of points, the outer boundary first, then the holes.
    # Its new edges come first in the collection, then the face; `append_edges` false leaves the
    # new edges out of the order (a model file puts them where it lists them).
    def host_new_face(loops, append_edges: true)
      loops = loops.map { |l| Host.clean_loop(l.map { |p| Geom::Point3d.new(p.to_a) }) }
      normal = Host.check_face_loops(loops)
      vertex_loops = loops.map { |l| l.map { |p| host_vertex(p) } }
      face = Face.new(vertex_loops, normal)
      face.parent = @parent
      vertex_loops.each do |l|
        l.each_with_index do |v, i|
          w = l[(i + 1) % l.size]
          edge = host_edge(v.position, w.position, append: append_edges)
          edge.host_add_face(face)
          face.host_add_edge(edge)
        end
      end
      insert(face)
    end

    # The host side: the edge between two points, made when missing.
    def host_edge(p1, p2, append: true)
      key = edge_key(p1, p2)
      edge = @edges[key]
      return edge if edge

      edge = Edge.new(host_vertex(p1), host_vertex(p2))
      edge.parent = @parent
      @edges[key] = edge
      append ? insert(edge) : edge
    end

    # The host side: puts an entity made for this collection in its order, unless it is there.
    def host_include(entity)
      @members.key?(entity) ? entity : insert(entity)
    end

    # The host side: edges made without being put in the order go at the end.
    def host_append_missing_edges
      @edges.each_value { |e| insert(e) unless @members.key?(e) }
    end

    def host_vertex(point)
      @vertices[Host.position_key(point)] ||= Vertex.new(point, @parent)
    end

    private

    def insert(entity)
      @items << entity
      @members[entity] = true
      entity.parent = @parent
      entity
    end

    # What an entity that left the collection takes with it: a face its place on its edges, an
    # edge its place among the edges, a group or instance its place among its definition's
    # instances (a group its definition).
    def forget(entity)
      case entity
      when Face then entity.host_edges.each { |e| e.host_forget_face(entity) }
      when Edge
        key = edge_key(*entity.vertices.map(&:position))
        @edges.delete(key) if @edges[key].equal?(entity)
      when Group, ComponentInstance then entity.host_unplace
      end
      entity.host_delete
    end

    def edge_key(p1, p2) = [Host.position_key(p1), Host.position_key(p2)].sort

    def mark_edges(polygon, points, flags)
      polygon.each_with_index do |n, i|
        next unless n.negative?

        edge = @edges[edge_key(points[i], points[(i + 1) % points.size])]
        edge.hidden = true if flags & Geom::PolygonMesh::HIDE_BASED_ON_INDEX != 0
        next unless flags & Geom::PolygonMesh::SOFTEN_BASED_ON_INDEX != 0

        edge.soft = true
        edge.smooth = true if flags & Geom::PolygonMesh::SMOOTH_SOFT_EDGES != 0
      end
    end
  end

  class Layers
    include Host::Observable
    include Enumerable

    # A model always has its default layer.
    def initialize
      @layers = [Layer.new('Layer0')]
    end

    def count = @layers.size
    alias size count
    alias length count

    # By index or by name.
    def [](key) = key.is_a?(String) ? @layers.find { |l| l.name == key } : @layers[key]
    def at(index) = @layers[index]
    def each(&block) = @layers.each(&block)

    # The layer of that name, made when missing.
    def add(name)
      self[name] || (@layers << Layer.new(name)).last
    end

    def inspect = '#<Sketchup::Layers>'
  end

  class Materials
    include Host::Observable
    include Enumerable

    def initialize
      @materials = []
    end

    def count = @materials.size
    alias size count
    alias length count
    def at(index) = @materials[index]

    # By index or by name.
    def [](key) = key.is_a?(String) ? @materials.find { |m| m.name == key } : @materials[key]
    def each(&block) = @materials.each(&block)

    # A new material; a name in use already gets a number appended, as the host does.
    def add(name)
      unique = Host.unique_name(name, @materials.map(&:name))
      (@materials << Material.new(unique)).last
    end

    # The host side: the material is gone; faces that had it get the default material.
    def host_remove(material)
      @materials.delete(material)
      material.host_delete
    end

    def inspect = '#<Sketchup::Materials>'
  end

  # The component definitions of a model, those behind groups included.
  class DefinitionList
    include Enumerable

    def initialize(model)
      super()
      @model = model
      @parent = model
      @definitions = []
    end

    def count = @definitions.size
    alias size count
    alias length count
    def at(index) = @definitions[index]

    # By index or by name.
    def [](key) = key.is_a?(String) ? @definitions.find { |d| d.name == key } : @definitions[key]
    def each(&block) = @definitions.each(&block)

    # A new empty component definition.
    def add(name) = host_new_definition(name: name)

    def host_new_definition(name: nil, group: false)
      name ||= group ? 'Group' : 'Component'
      unique = Host.unique_name(group ? "#{name}##{count + 1}" : name, @definitions.map(&:name))
      definition = ComponentDefinition.new(unique, group: group)
      definition.parent = self
      (@definitions << definition).last
    end

    # The host side: a definition leaves the model with everything in it. The definitions of the
    # groups in it, which leave with them, wait in a list of their own while one is being
    # cleared: groups may be nested deeper than Ruby's stack allows calls. The list of
    # definitions loses them all in one pass.
    def host_remove(definition)
      return @leaving << definition if @leaving

      @leaving = [definition]
      gone = {}.compare_by_identity
      begin
        until @leaving.empty?
          leaving = @leaving.pop
          gone[leaving] = true
          leaving.entities.host_clear
          leaving.host_delete
        end
      ensure
        @leaving = nil
        @definitions.reject! { |d| gone.key?(d) }
      end
    end

    def inspect = '#<Sketchup::DefinitionList>'
  end
end

module Host
  # A material for an entity: a Material, the name of a material of the model, or nil.
  def self.find_material(model, material)
    case material
    when nil, Sketchup::Material then material
    when String then model&.materials&.[](material) || raise(ArgumentError, "no material #{material.inspect}")
    else raise TypeError, "a material cannot be a #{material.class}"
    end
  end

  def self.unique_name(name, taken)
    return name unless taken.include?(name)

    (1..).lazy.map { |n| "#{name}#{n}" }.find { |candidate| !taken.include?(candidate) }
  end

  def self.polygon_area(points) = newell_normal(points).length / 2.0

  # A loop without repeated neighbours.
  def self.clean_loop(points)
    kept = []
    keys = []
    points.each do |point|
      key = position_key(point)
      next if key == keys.last

      kept << point
      keys << key
    end
    while kept.size > 1 && keys.first == keys.last
      kept.pop
      keys.pop
    end
    kept
  end

  # Checks that the loops make a plane face; answers its unit normal (from the outer loop).
  def self.check_face_loops(loops)
    raise ArgumentError, 'a face needs at least 3 distinct points' if loops.first.size < 3
    raise ArgumentError, 'a hole needs at least 3 distinct points' if loops.drop(1).any? { |l| l.size < 3 }

    normal = newell_normal(loops.first)
    raise ArgumentError, 'the points of a face lie on one line' if normal.length <= POSITION_GRID**2

    normal = normal.normalize
    base = loops.first.first
    off = loops.sum([]).map { |p| (normal.x * (p.x - base.x) + normal.y * (p.y - base.y) + normal.z * (p.z - base.z)).abs }.max
    raise ArgumentError, 'the points of a face are not in one plane' if off > 1e-6 && off > 1e-6 * bounds_size(loops.flatten)

    normal
  end

  def self.bounds_size(points)
    box = Geom::BoundingBox.new.add(points)
    [box.width, box.height, box.depth].max
  end
end

Host.record_calls(Sketchup::Entity, :entityID, :valid?, :get_attribute, :set_attribute, :delete_attribute,
                  :attribute_dictionary, :attribute_dictionaries, :parent)
Host.record_calls(Sketchup::Drawingelement, :visible?, :bounds, :material, :layer, :material=, :layer=, :hidden=, :erase!)
Host.record_calls(Sketchup::Layer, :visible?, :name)
Host.record_calls(Sketchup::Material, :name)
Host.record_calls(Sketchup::AttributeDictionary, :[], :[]=)
Host.record_calls(Sketchup::AttributeDictionaries, :[], :delete)
Host.record_calls(Sketchup::Entities, :count, :at, :[], :add_group, :add_instance, :add_face, :add_line, :clear!,
                  :erase_entities, :fill_from_mesh)
Host.record_calls(Sketchup::Layers, :count, :[])
Host.record_calls(Sketchup::Materials, :count, :at, :[])
