# Undo and redo of the host's operations (Model#start_operation ... commit_operation).
#
# When the outermost operation starts, the model's top-level entities are written down as model
# file records (geometry, names, materials, attributes); when it is committed they are written
# down again, and the pair becomes one undo step named after the operation. Host.undo puts back
# the entities as they were before the step, Host.redo as they were after it; abort_operation
# puts back the state before the operation and makes no step. Restored entities are new objects
# made from the records; the model's entities observers hear onElementRemoved for each entity
# taken away and onElementAdded for each one put back, as the host tells them. Layers,
# materials and component definitions are not part of a step.

module Host
  module UndoSteps
    def undo_steps = (@undo_steps ||= [])
    def redo_steps = (@redo_steps ||= [])

    def start_operation(name, *rest)
      @operation_before = host_entity_records if open_operations.empty?
      super
    end

    def commit_operation
      outermost = open_operations.size == 1
      done = super
      if done && outermost
        undo_steps << [operations.last.first, @operation_before, host_entity_records]
        redo_steps.clear
        @operation_before = nil
      end
      done
    end

    def abort_operation
      outermost = open_operations.size == 1
      done = super
      if done && outermost && @operation_before
        host_restore_entities(@operation_before)
        @operation_before = nil
      end
      done
    end

    def host_entity_records = Host.quietly { ModelFile::Writer.new(self).entities(entities) }

    # Replaces the top-level entities by the recorded ones, telling the entities observers.
    def host_restore_entities(records)
      entities = @entities
      old = entities.to_a
      Host.quietly { old.each { |e| entities.host_remove(e) } }
      old.each { |e| Host.fire_entity_removed(entities, e.entityID) }
      before = entities.to_a
      Host.quietly { ModelFile::Reader.new(self).add_entities(records, entities) }
      (entities.to_a - before).each { |e| Host.fire_entity_added(entities, e) }
    end
  end

  class << self
    # The user chooses Edit > Undo: the last step's entities before it come back. Answers the
    # step's name, nil when there is nothing to undo.
    def undo(model = active_model)
      step = model.undo_steps.pop
      return nil unless step

      model.redo_steps << step
      model.host_restore_entities(step[1])
      step[0]
    end

    # Edit > Redo: the last undone step's entities after it come back.
    def redo(model = active_model)
      step = model.redo_steps.pop
      return nil unless step

      model.undo_steps << step
      model.host_restore_entities(step[2])
      step[0]
    end
  end
end

Sketchup::Model.prepend(Host::UndoSteps)
