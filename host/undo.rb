# Undo and redo of the host's operations (Model#start_operation ... commit_operation).
#
# When the outermost operation starts, the model's top-level entities are written down as model
# file records (geometry, names, materials, attributes); when it is committed they are written
# down again, and the pair becomes one undo step named after the operation, which ends the redo
# list. Host.undo puts back the entities as they were before the step, Host.redo as they were
# after it; abort_operation puts back the state before the operation and makes no step. Restored
# entities are new objects made from the records; the model's entities observers hear
# onElementRemoved for each entity taken away and onElementAdded for each one put back, as the
# host tells them. Layers, materials and component definitions are not part of a step.
#
# As the host does: an operation that changed nothing makes no step (and leaves the redo list);
# the stand-in takes an operation to have changed nothing when the model's top-level entities and
# the groups' contents are the same objects with the same records after it as before (a value
# stored again unchanged counts as nothing);
# a transparent operation (start_operation's fourth argument) joins the step before it, which
# then holds both (one Undo takes back both, under the earlier step's name), and so does the
# operation after one started with next_transparent (the third). Joining needs a step to join:
# with none, the operation is a step of its own.

module Host
  module UndoSteps
    # A step: [name, records before, records after, whether the next operation joins it].
    def undo_steps = (@undo_steps ||= [])
    def redo_steps = (@redo_steps ||= [])

    # start_operation(name, disable_ui = false, next_transparent = false, transparent = false)
    def start_operation(name, *rest)
      if open_operations.empty?
        @operation_before = host_entity_records
        @operation_objects = host_entity_objects
        @operation_joins = rest[2] ? true : false
        @operation_joined_by_next = rest[1] ? true : false
      end
      super
    end

    def commit_operation
      outermost = open_operations.size == 1
      done = super
      if done && outermost
        after = host_entity_records
        previous = undo_steps.last
        if after == @operation_before && host_entity_objects == @operation_objects
          # nothing changed: no step
        elsif previous && (@operation_joins || previous[3])
          previous[2] = after
          previous[3] = @operation_joined_by_next
          redo_steps.clear
        else
          undo_steps << [operations.last.first, @operation_before, after, @operation_joined_by_next]
          redo_steps.clear
        end
        @operation_before = @operation_objects = nil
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

    # The object ids of the top-level entities and of what the groups hold, depth first, each
    # group's id with the number of entities it holds; with a stack of its own, as the records.
    def host_entity_objects
      Host.quietly do
        ids = []
        pending = entities.to_a.reverse
        until pending.empty?
          e = pending.pop
          if e.is_a?(Sketchup::Group)
            held = e.host_definition.entities.to_a
            ids << [e.object_id, held.size]
            pending.concat(held.reverse)
          else
            ids << e.object_id
          end
        end
        ids
      end
    end

    # Replaces the top-level entities by the recorded ones, telling the entities observers.
    def host_restore_entities(records)
      entities = @entities
      old = entities.to_a
      Host.quietly { entities.host_remove_all(old) }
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
Host.record_calls(Sketchup::Model, :start_operation, :commit_operation, :abort_operation)
