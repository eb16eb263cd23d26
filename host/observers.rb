# Observers: the host's observer base classes, and how host objects keep and call their observers.
#
# An extension subclasses a base class (`class X < Sketchup::ModelObserver`), defines the
# callbacks it wants (onPreSaveModel, onElementAdded, ...) and attaches an instance with
# `add_observer`. The host calls a callback only on observers that define it.

module Sketchup
  class AppObserver; end
  class ModelObserver; end
  class ViewObserver; end
  class ShadowInfoObserver; end
  class RenderingOptionsObserver; end
  class MaterialsObserver; end
  class LayersObserver; end
  class ToolsObserver; end
  class EntitiesObserver; end
  class EntityObserver; end
end

module Host
  # Mixed into every host object that takes observers (models, entities, views, ...).
  # `add_observer` and `remove_observer` are the API; `notify` is how the host side reports.
  module Observable
    def add_observer(observer)
      Host.record(self, :add_observer, [observer])
      observers << observer unless observers.include?(observer)
      Host.observed << self unless Host.observed.any? { |o| o.equal?(self) }
      true
    end

    def remove_observer(observer)
      Host.record(self, :remove_observer, [observer])
      !observers.delete(observer).nil?
    end

    def observers
      @observers ||= []
    end

    # Calls `callback` with `args` on each attached observer that answers it.
    def notify(callback, *args)
      Host.notify(observers, callback, *args)
    end
  end
end

module Host
  # Host-side events: each tells the observers of `object` the callback with the arguments the
  # host gives, `object` first. A test fires them after changing the model itself, or to play a
  # host event that the stand-in has no action for.
  EVENTS = {
    # model observers: (model)
    pre_save_model: :onPreSaveModel, save_model: :onSaveModel, delete_model: :onDeleteModel,
    active_path_changed: :onActivePathChanged,
    # entities observers: (entities, entity), (entities, entity id), (entities)
    entity_added: :onElementAdded, entity_modified: :onElementModified, entity_removed: :onElementRemoved,
    active_section_plane_changed: :onActiveSectionPlaneChanged,
    # layers observers: (layers, layer); materials observers: (materials, material)
    layer_changed: :onLayerChanged, material_change: :onMaterialChange, material_remove: :onMaterialRemove,
    # (shadow info, type), (rendering options, type)
    shadow_info_changed: :onShadowInfoChanged, rendering_options_changed: :onRenderingOptionsChanged,
    # tools observers: (tools, tool name, tool id), (tools, tool name, tool id, tool state)
    active_tool_changed: :onActiveToolChanged, tool_state_changed: :onToolStateChanged,
    # view observers: (view)
    view_changed: :onViewChanged
  }.freeze

  class << self
    # Host.fire_entity_added(entities, entity), Host.fire_layer_changed(layers, layer), ...
    EVENTS.each do |event, callback|
      next if event == :entity_removed

      define_method("fire_#{event}") do |object, *args|
        object.notify(callback, object, *args)
        nil
      end
    end

    # Host.fire_entity_removed takes the entity or its id; the observers get the id.
    def fire_entity_removed(entities, entity)
      id = entity.is_a?(Sketchup::Entity) ? entity.entityID : entity
      entities.notify(:onElementRemoved, entities, id)
      nil
    end

    # Every host object that an observer was ever attached to.
    def observed
      @observed ||= []
    end

    # The observers attached now, as [host object, observer] pairs.
    def attached_observers
      observed.flat_map { |object| object.observers.map { |observer| [object, observer] } }
    end
  end

  on_reset { @observed = [] }
  report_section('observers') { attached_observers }
end
