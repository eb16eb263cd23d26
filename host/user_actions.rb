# What a user does in the host's window, as a test or demo script plays it: each action changes
# the model the way the host's own tools do and then tells the observers what the host tells
# them. (Changes made through the API tell no observer; see entities.rb.)
#
# Deleting, moving, copying, cutting and pasting take `step:`, the name of the undo step that the
# host's own command makes of the action (for example 'Erase'); without it the action belongs to no
# step of its own.

module Host
  class << self
    # The user deletes an entity: it leaves its collection, and the collection's observers hear
    # onElementRemoved with its id.
    def erase(entity, step: nil)
      entities = entity.parent.entities
      as_step(entities.model, step) do
        id = entity.entityID
        entities.host_remove(entity)
        fire_entity_removed(entities, id)
      end
    end

    # The user moves (rotates, scales, mirrors) a group or component instance.
    def move(element, transformation, step: nil)
      as_step(element.model, step) do
        quietly { element.transformation = transformation }
        fire_entity_modified(element.parent.entities, element)
      end
    end

    # The user paints an entity with a material (nil: the default material).
    def paint(entity, material)
      quietly { entity.material = material }
      fire_entity_modified(entity.parent.entities, entity)
    end

    # The user copies a group (with a definition of its own) or a component instance (sharing its
    # definition), with its name, material, layer and attributes, and places the copy by
    # `transformation` (the original's place when nil). Observers hear onElementAdded.
    def copy(element, transformation = nil, step: nil)
      entities = element.parent.entities
      model = entities.model
      as_step(model, step) do
        copy = quietly do
          record = ModelFile::Writer.new(model).entity(element)
          record['transformation'] = Geom::Transformation.new(transformation).to_a if transformation
          ModelFile::Reader.new(model).add_entity(record, entities)
        end
        fire_entity_added(entities, copy)
        copy
      end
    end

    # The clipboard is emptied, as when the host starts: for a script that plays several
    # sessions one after another in one host process.
    def clear_clipboard
      @clipboard = nil
    end

    # The user copies a group or component instance to the clipboard (Edit > Copy); the model
    # does not change. Answers nil.
    def copy_to_clipboard(element)
      model = element.model
      @clipboard = quietly do
        { model: model, record: ModelFile::Writer.new(model).entity(element),
          materials: model.materials.map { |m| [m.name, m.color] }, layers: model.layers.map(&:name) }
      end
      nil
    end

    # Edit > Cut: the element goes to the clipboard and is deleted, as by `erase`.
    def cut(element, step: nil)
      copy_to_clipboard(element)
      erase(element, step: step)
    end

    # Edit > Paste of what the clipboard holds into the top level of `model` (the one it came from
    # or another open model), in the place it had: a new element with the name, material, layer
    # and attributes it had when it was copied. Observers hear onElementAdded. Answers the element.
    # In another model, materials and layers are the ones of the same names (made when missing);
    # the stand-in pastes no component instance into another model.
    def paste(model = active_model, step: nil)
      raise ArgumentError, 'the clipboard is empty' unless @clipboard

      entities = model.entities
      as_step(model, step) do
        element = quietly do
          record = @clipboard[:record]
          record = clipboard_record_for(model, record) unless @clipboard[:model].equal?(model)
          ModelFile::Reader.new(model).add_entity(record, entities)
        end
        fire_entity_added(entities, element)
        element
      end
    end

    # The user shows or hides a layer; the layers observers hear onLayerChanged.
    def set_layer_visible(layer, visible)
      layers = active_model.layers
      layer.visible = visible
      fire_layer_changed(layers, layer)
    end

    # The user deletes a material: what was painted with it gets the default material, and the
    # materials observers hear onMaterialRemove.
    def remove_material(material, model = active_model)
      everything = quietly { model.entities.to_a + model.definitions.flat_map { |d| d.entities.to_a } }
      everything.each do |entity|
        next unless entity.is_a?(Sketchup::Drawingelement)

        entity.host_set_material(nil) if entity.host_material.equal?(material)
        entity.host_set_materials(entity.host_material, nil) if entity.is_a?(Sketchup::Face) && entity.host_back_material.equal?(material)
      end
      model.materials.host_remove(material)
      fire_material_remove(model.materials, material)
    end

    # Says what lies under the point (x, y) of the model's view, for the pick helper.
    def place_for_pick(entity, x, y, model = active_model)
      model.active_view.host_pickables[[x, y]] = entity
    end

    # The user clicks at (x, y) in the view with the active tool: the tool is asked for its
    # cursor, then gets onLButtonDown and onLButtonUp, each only when it defines them.
    def click(x, y, flags = 0, model = active_model)
      view = model.active_view
      tool_event(model, :onSetCursor)
      tool_event(model, :onLButtonDown, flags, x, y, view)
      tool_event(model, :onLButtonUp, flags, x, y, view)
    end

    # The view is drawn, or another tool suspends the active one for a while, or the user opens
    # the context menu (a fresh menu, answered).
    def draw_view(model = active_model) = tool_event(model, :draw, model.active_view)
    def suspend_tool(model = active_model) = tool_event(model, :suspend, model.active_view)
    def resume_tool(model = active_model) = tool_event(model, :resume, model.active_view)

    def open_context_menu(model = active_model)
      Sketchup::Menu.new('Context').tap { |menu| tool_event(model, :getMenu, menu) }
    end

    private

    # Runs the block as the undo step `name` of the model (no step when nil); answers the block's
    # value.
    def as_step(model, name)
      return yield if name.nil?

      model.start_operation(name)
      begin
        value = yield
      rescue StandardError
        model.abort_operation
        raise
      end
      model.commit_operation
      value
    end

    # The clipboard's record with its material and layer numbers turned into those of `model`.
    def clipboard_record_for(model, record)
      raise ArgumentError, 'the stand-in pastes no component instance into another model' if record['type'] == 'ComponentInstance'

      record = record.dup
      %w[material back_material].each do |key|
        next unless record[key]

        name, color = @clipboard[:materials].fetch(record[key])
        material = model.materials[name] || model.materials.add(name).tap { |m| m.color = color }
        record[key] = model.materials.to_a.index(material)
      end
      if record['layer']
        layer = model.layers.add(@clipboard[:layers].fetch(record['layer']))
        record['layer'] = model.layers.to_a.index(layer)
      end
      record['entities'] = record['entities'].map { |r| clipboard_record_for(model, r) } if record['entities']
      record
    end

    def tool_event(model, method, *args)
      tool = model.selected_tool
      return unless tool.respond_to?(method)

      guarded("#{label(tool)}.#{method}") { tool.public_send(method, *args) }
    end
  end

  on_reset { @clipboard = nil }
end
