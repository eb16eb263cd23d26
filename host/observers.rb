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
