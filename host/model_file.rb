# Model files of the stand-in: a model saved as plain JSON, so that a later host process can open
# it and a person can read it.
#
#   { "format": "host stand-in model", "version": 1,
#     "attributes": { dictionary: { key: value } },
#     "layers":     [ { "name", "visible" } ],
#     "materials":  [ { "name", "color" } ],
#     "definitions": [ { "name", "entities": [...] } ],      component definitions
#     "entities":   [ ... ] }                                 the model's own entities, in order
#
# An entity is an object with its "type" and, when they are not the defaults, "layer" and
# "material" (numbers into the lists above), "hidden" and "attributes":
#   Face               "loops" (outer loop, then holes: lists of [x, y, z]), "back_material",
#                      "uv_front", "uv_back" (texture positions, six numbers)
#   Edge               "points", "soft", "smooth"
#   Group              "name", "transformation" (16 numbers, the host's order), "entities"
#                      (its own definition's), "definition_attributes"
#   ComponentInstance  "name", "transformation", "definition" (a number into "definitions")
# Attribute values are JSON values; points and vectors are { "Point3d": [x, y, z] } and
# { "Vector3d": [x, y, z] }.

require 'json'

module Host
  module ModelFile
    FORMAT = 'host stand-in model'
    VERSION = 1

    # Binary mode: the same bytes on every platform (no CR LF on Windows).
    def self.write(model, path)
      File.binwrite(path, "#{layout(Host.quietly { Writer.new(model).model })}\n")
    end

    # JSON with one line per entity, layer or material.
    def self.layout(value, indent = '')
      inner = "#{indent}  "
      return JSON.generate(value, allow_nan: true) unless holds_records?(value)

      case value
      when Hash
        "{\n#{value.map { |k, v| "#{inner}#{JSON.generate(k.to_s)}: #{layout(v, inner)}" }.join(",\n")}\n#{indent}}"
      when Array then "[\n#{value.map { |v| "#{inner}#{layout(v, inner)}" }.join(",\n")}\n#{indent}]"
      end
    end

    # Whether a value holds a list of objects (entities, layers, materials) at any depth.
    def self.holds_records?(value)
      case value
      when Hash then value.each_value.any? { |v| holds_records?(v) }
      when Array then value.any? { |v| v.is_a?(Hash) || holds_records?(v) }
      else false
      end
    end

    # A new model read from a file written by `write`.
    def self.read(path)
      data = JSON.parse(File.read(path), allow_nan: true)
      raise ArgumentError, "#{path} is not a model file of the host stand-in" unless data.is_a?(Hash) && data['format'] == FORMAT

      model = Sketchup::Model.new(File.expand_path(path))
      Host.quietly { Reader.new(model).model(data) }
      model
    end

    def self.plain_value(value)
      case value
      when Array then value.map { |v| plain_value(v) }
      when Geom::Point3d, Geom::Vector3d then { value.class.name.split('::').last => value.to_a }
      else value
      end
    end

    def self.host_value(value)
      case value
      when Array then value.map { |v| host_value(v) }
      when Hash
        kind, numbers = value.first
        kind == 'Point3d' ? Geom::Point3d.new(numbers) : Geom::Vector3d.new(numbers)
      else value
      end
    end

    # Turns a model's contents into plain values.
    class Writer
      def initialize(model)
        @model = model
        @layers = model.layers.each_with_index.to_h
        @materials = model.materials.each_with_index.to_h
        @definitions = model.definitions.reject(&:group?).each_with_index.to_h
      end

      def model
        {
          'format' => FORMAT, 'version' => VERSION,
          'attributes' => attributes(@model),
          'layers' => @model.layers.map { |l| { 'name' => l.name, 'visible' => l.visible? }.merge(own_attributes(l)) },
          'materials' => @model.materials.map { |m| { 'name' => m.name, 'color' => m.color }.merge(own_attributes(m)) },
          'definitions' => @definitions.keys.map do |d|
            { 'name' => d.name, 'entities' => entities(d.entities) }.merge(own_attributes(d))
          end,
          'entities' => entities(@model.entities)
        }
      end

      def entities(collection)
        records = []
        add_records(collection, records)
        records
      end

      # nil for an entity the file does not keep (guides, images, section planes).
      def entity(e)
        record = record_of(e)
        add_records(e.host_definition.entities, record['entities']) if e.is_a?(Sketchup::Group)
        record
      end

      private

      # Appends the records of a collection's entities to `records`, and those of each group's
      # contents to the group's record, with a stack of its own: groups may be nested deeper than
      # Ruby's stack allows calls.
      def add_records(collection, records)
        pending = [[collection, records]]
        until pending.empty?
          source, target = pending.pop
          source.each do |e|
            record = record_of(e)
            next unless record

            target << record
            pending << [e.host_definition.entities, record['entities']] if e.is_a?(Sketchup::Group)
          end
        end
      end

      # The record of one entity, a group's with its contents' list still empty.
      def record_of(e)
        record = { 'type' => e.typename }
        case e
        when Sketchup::Face
          record['loops'] = e.host_loops.map { |l| l.map(&:to_a) }
          record['back_material'] = @materials[e.host_back_material] if e.host_back_material
          front = e.host_texture_position(true)
          record['uv_front'] = front if front
          back = e.host_texture_position(false)
          record['uv_back'] = back if back
        when Sketchup::Edge
          record['points'] = e.vertices.map { |v| v.position.to_a }
          record['soft'] = true if e.soft?
          record['smooth'] = true if e.smooth?
        when Sketchup::Group
          record['name'] = e.name
          record['transformation'] = e.transformation.to_a
          record['entities'] = []
          definition_attributes = attributes(e.host_definition)
          record['definition_attributes'] = definition_attributes unless definition_attributes.empty?
        when Sketchup::ComponentInstance
          record['name'] = e.name
          record['transformation'] = e.transformation.to_a
          record['definition'] = @definitions.fetch(e.host_definition)
        else return nil
        end
        record['material'] = @materials[e.host_material] if e.host_material
        layer = e.host_layer && @layers[e.host_layer]
        record['layer'] = layer if layer&.positive?
        record['hidden'] = true if e.hidden?
        values = attributes(e)
        record['attributes'] = values unless values.empty?
        record
      end

      def attributes(entity)
        entity.host_attributes.transform_values { |values| values.transform_values { |v| ModelFile.plain_value(v) } }
      end

      def own_attributes(entity)
        values = attributes(entity)
        values.empty? ? {} : { 'attributes' => values }
      end
    end

    # Builds a model's contents from plain values.
    class Reader
      def initialize(model)
        @model = model
        @layers = model.layers.to_a
        @materials = model.materials.to_a
        @definitions = model.definitions.reject(&:group?)
      end

      def model(data)
        set_attributes(@model, data['attributes'])
        data.fetch('layers', []).each_with_index do |record, i|
          layer = i.zero? ? @model.layers.at(0) : @model.layers.add(record['name'])
          layer.visible = record['visible'] != false
          set_attributes(layer, record['attributes'])
        end
        @layers = @model.layers.to_a
        data.fetch('materials', []).each do |record|
          material = @model.materials.add(record['name'])
          material.color = record['color']
          set_attributes(material, record['attributes'])
        end
        @materials = @model.materials.to_a
        # Every definition exists before any is filled: instances may refer to later ones.
        definitions = data.fetch('definitions', [])
        @definitions = definitions.map { |record| @model.definitions.add(record['name']) }
        definitions.zip(@definitions).each do |record, definition|
          set_attributes(definition, record['attributes'])
          add_entities(record['entities'], definition.entities)
        end
        add_entities(data.fetch('entities', []), @model.entities)
      end

      def add_entities(records, entities)
        add_records(records, entities)
        entities.host_append_missing_edges
      end

      # Answers the entity.
      def add_entity(record, entities) = add_records([record], entities).first

      private

      # Adds the entities of `records` to `entities` and each group's contents to its group, in
      # the order of the records, with a stack of its own: groups may be nested deeper than
      # Ruby's stack allows calls. A group is finished (its definition's attributes, its place,
      # its own properties) once its contents are in. Answers the entities added to `entities`.
      def add_records(records, entities)
        added = []
        # [records, where they go, the next one's index, the group they fill and its record]
        pending = [[records, entities, 0, nil, nil]]
        until pending.empty?
          frame = pending.last
          list, target, index, group, group_record = frame
          if index == list.size
            pending.pop
            next unless group

            target.host_append_missing_edges
            set_attributes(group.host_definition, group_record['definition_attributes'])
            finish(place(group, group_record), group_record)
            next
          end

          frame[2] += 1
          record = list[index]
          entity =
            case record['type']
            when 'Face' then face(record, target)
            when 'Edge'
              edge = target.host_edge(*record['points'].map { |p| Geom::Point3d.new(p) }, append: false)
              target.host_include(edge)
              edge.soft = record['soft']
              edge.smooth = record['smooth']
              edge
            when 'Group' then target.add_group
            when 'ComponentInstance'
              place(target.add_instance(@definitions.fetch(record['definition'])), record)
            else raise ArgumentError, "unknown entity type #{record['type'].inspect} in a model file"
            end
          added << entity if pending.size == 1
          if record['type'] == 'Group'
            pending << [record['entities'], entity.host_definition.entities, 0, entity, record]
          else
            finish(entity, record)
          end
        end
        added
      end

      # An entity's own properties.
      def finish(entity, record)
        entity.material = @materials[record['material']] if record['material']
        entity.layer = @layers[record['layer']] if record['layer']
        entity.hidden = record['hidden']
        set_attributes(entity, record['attributes'])
      end

      def face(record, entities)
        face = entities.host_new_face(record['loops'].map { |l| l.map { |p| Geom::Point3d.new(p) } }, append_edges: false)
        face.back_material = @materials[record['back_material']] if record['back_material']
        face.host_set_texture_position(true, record['uv_front'])
        face.host_set_texture_position(false, record['uv_back'])
        face
      end

      def place(element, record)
        element.transformation = Geom::Transformation.new(record['transformation'])
        element.name = record['name'].to_s
        element
      end

      def set_attributes(entity, attributes)
        (attributes || {}).each do |name, values|
          values.each { |key, value| entity.set_attribute(name, key, ModelFile.host_value(value)) }
        end
      end
    end
  end
end
