# The main window's update commands driven through its real toolbar (the extension's test seam
# sends the toolkit's click events to the tools): the Update tool as one undo operation with its
# status texts, undo and redo of updates, a result group the user deleted, the automatic-update
# toggle, and a failing update, which is reported once and not tried again until an input changes.
#
# The default project is one tree (id 0) with one operation (id 1) over two operands (ids 2 and
# 3); the solids are bound by their "TreeDataIDs". Boxes A = [0,2]^3 and B = [1,3]^3: the union
# is 3 wide, and 4 wide once B moved by 1 along x.

require_relative 'test_helper'

class WindowUpdateTest < E2E::Test
  PRELUDE = E2E::BOX + <<~RUBY
    M = CarvexLite
    W = M::WindowTest
    def bound(model, id)
      model.entities.find { |e| e.get_attribute('CarvexSketchup', 'TreeDataIDs') == [id] }
    end
    def results(model)
      model.entities.select { |e| e.is_a?(Sketchup::Group) && !e.get_attribute('CarvexSketchup', 'GenerationID').nil? }
    end
    # The width of each result group's content, rounded.
    def widths(model) = results(model).map { |g| g.bounds.width.round(6) }
    def operations(model) = model.operations.select { |name, _| name == 'Boolean operation' }
    # Runs the block once, from inside the next call of the method on an object of the class
    # (on `target` only, when given), as a host event or another extension's observer would.
    def once_inside(owner, name, target: nil, &block)
      owner.prepend(Module.new do
        define_method(name) do |*args, &given|
          if block && (target.nil? || equal?(target))
            inside, block = block, nil
            inside.call
          end
          super(*args, &given)
        end
      end)
    end
    # ... from inside the next Entities#fill_from_mesh: while a result is written.
    def while_writing(&block) = once_inside(Sketchup::Entities, :fill_from_mesh, &block)
  RUBY

  def run_window(script, **options) = run_checked(PRELUDE + script, **options)

  def test_update_tool_undo_redo_and_a_deleted_result_group
    result = run_window(<<~RUBY)
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      Host.note('tools', W.tools)
      # The toggle shows checked (no setting yet); unchecking it runs no update.
      Host.note('auto_off', W.click_tool(AUTO_UPDATE))
      Host.run_loop(seconds: 0.3)
      Host.note('after_auto_off', [operations(model).size, W.tools.assoc(AUTO_UPDATE)])

      Host.status_texts.clear
      Host.note('press', W.click_tool(UPDATE))
      Host.note('texts', Host.status_texts.dup)
      Host.note('first', [operations(model).dup, model.open_operations.dup, widths(model)])
      group_id = results(model).first.entityID

      # With the toggle off a moved operand only waits for the next press.
      Host.move(bound(model, 3), Geom::Transformation.translation([1, 0, 0]))
      Host.run_loop(seconds: 0.3)
      Host.note('moved_idle', operations(model).size)
      W.click_tool(UPDATE)
      Host.note('second', [operations(model).size, widths(model), results(model).first.entityID == group_id])

      # Undo and redo of the second update put back the group's content.
      Host.note('undo', [Host.undo(model), widths(model)])
      Host.note('redo', [Host.redo(model), widths(model), bound(model, 3).bounds.min.x.round(6)])
      # Both updates undone: no result group; the next press writes it again.
      Host.note('undo_both', [Host.undo(model), Host.undo(model), results(model).size,
                              bound(model, 3).bounds.min.x.round(6)])
      W.click_tool(UPDATE)
      Host.note('rewritten', [operations(model).size, widths(model)])

      # The user deletes the result group; nothing the result depends on changed, and the next
      # press writes the kept result again.
      Host.erase(results(model).first, step: 'Erase')
      Host.note('erased', results(model).size)
      W.click_tool(UPDATE)
      Host.note('after_erase', [operations(model).size, widths(model)])

      # The user deletes the solid of operand 3: the operand loses its name, and the result is
      # A alone. Undoing the deletion brings the solid back bound.
      label = -> { W.items.assoc(0)[3].assoc(1)[3].assoc(3)[1] }
      Host.erase(bound(model, 3), step: 'Erase')
      W.click_tool(UPDATE)
      Host.note('solid_erased', [label.call, widths(model)])
      Host.note('solid_back', [Host.undo(model), Host.undo(model), bound(model, 3).nil?])
      W.click_tool(UPDATE)
      Host.note('after_solid_back', [label.call, widths(model)])

      # Operands inside a container group: undoing an update puts back the result group's older
      # content while nothing the result depends on changes; the next press writes it again.
      model = Host.new_model
      container = model.entities.add_group
      [[[0, 0, 0], [2, 2, 2], [2]], [[1, 1, 1], [3, 3, 3], [3]]].each do |lo, hi, ids|
        box((g = container.entities.add_group).entities, lo, hi)
        g.set_attribute('CarvexSketchup', 'TreeDataIDs', ids)
      end
      M.run
      W.click_tool(UPDATE)
      union = widths(model)
      W.answer_edit({ 'operation' => 'difference' })
      W.select([1])
      W.click_tool(MODIFY)
      W.click_tool(UPDATE)
      difference = widths(model)
      undone = [Host.undo(model), widths(model)]
      W.click_tool(UPDATE)
      Host.note('nested', [union, difference, undone, widths(model)])
    RUBY
    notes = result.notes
    assert_equal [[1000, true, false], [1001, false, false], [1002, false, false], [1003, false, false],
                  [1004, false, false], [1005, true, false], [1006, true, true]], notes['tools']
    assert notes['auto_off']
    assert_equal [0, [1006, true, false]], notes['after_auto_off'], 'unchecking runs no update'

    assert notes['press']
    texts = notes['texts']
    assert_equal 'Carvex: extracting scene information', texts.first
    assert_equal ['Carvex: generating output geometry', 'Carvex: done'], texts.last(2)
    progress = texts[1..-3]
    refute_empty progress
    percents = progress.map { |t| t[/\ACarvex: computing boolean operations: (\d+)%\z/, 1]&.to_i }
    refute_includes percents, nil, progress.inspect
    assert_equal percents.sort, percents, 'progress never goes back'
    assert_equal 100, percents.last
    assert_equal [[['Boolean operation', 'commit']], [], [3.0]], notes['first']
    starts = result.calls_to('#<Sketchup::Model>', 'start_operation').select { |args| args[0] == 'Boolean operation' }
    assert_equal ['Boolean operation', true], starts.first, 'the host suspends its UI during an update'

    assert_equal 1, notes['moved_idle']
    assert_equal [2, [4.0], true], notes['second'], 'the same group is refilled'
    assert_equal ['Boolean operation', [3.0]], notes['undo']
    assert_equal ['Boolean operation', [4.0], 2.0], notes['redo']
    assert_equal ['Boolean operation', 'Boolean operation', 0, 1.0], notes['undo_both']
    assert_equal [3, [3.0]], notes['rewritten'], 'the undone result is written again'
    assert_equal 0, notes['erased']
    assert_equal [4, [3.0]], notes['after_erase'], 'a deleted result group is written again'
    assert_equal ['Double click here and pick from scene', [2.0]], notes['solid_erased']
    assert_equal ['Boolean operation', 'Erase', false], notes['solid_back'],
                 'the solid comes back with its binding'
    assert_equal ['Operand #3', [3.0]], notes['after_solid_back']
    assert_equal [[3.0], [2.0], ['Boolean operation', [3.0]], [2.0]], notes['nested'],
                 'after an undo the result is written again'
  end

  # The host makes a new model from inside a call that runs in the model's object (an update of
  # the window's Update tool or of the timer, a pick): the call ends as it would have, and the
  # object is dropped once it has returned.
  def test_a_new_model_made_inside_an_update_or_a_pick_drops_the_object_afterwards
    result = run_window(<<~RUBY)
      # The framework's observers on the model and its parts: seven while the model has an object.
      ours = lambda do |model|
        [model, model.active_view, model.shadow_info, model.rendering_options, model.materials,
         model.layers, model.tools].sum { |o| o.observers.count { |x| x.class.name.to_s.start_with?('CarvexLite::') } }
      end
      made = nil
      cases = {
        'timer' => lambda do |model|
          while_writing { made = Host.new_model }
          M.onTimer
        end,
        'update_tool' => lambda do |model|
          W.click_tool(AUTO_UPDATE) if W.tools.assoc(AUTO_UPDATE)[2]
          while_writing { made = Host.new_model }
          W.click_tool(UPDATE)
        end,
        'pick' => lambda do |model|
          W.select([2])
          W.click_tool(MODIFY) # operand 2 waits for a pick
          c = solid(model, [5, 0, 0], [6, 1, 1], [])
          once_inside(Sketchup::Group, :set_attribute) { made = Host.new_model }
          [M.picked(c), c.get_attribute('CarvexSketchup', 'TreeDataIDs')]
        end
      }
      cases.each do |name, run|
        model = Host.new_model
        solid(model, [0, 0, 0], [2, 2, 2], [2])
        solid(model, [1, 1, 1], [3, 3, 3], [3])
        M.run
        made = nil
        answer = run.call(model)
        Host.note(name, [answer, !made.nil?, Host.active_model.equal?(made), widths(model),
                         operations(model), model.open_operations, ours.call(model)])
        Host.note("\#{name}_next", [M.onTimer, ours.call(made)])
      end
    RUBY
    notes = result.notes
    assert_equal [true, true, true, [3.0], [], [], 0], notes['timer'], 'the automatic update opens no operation'
    assert_equal [true, true, true, [3.0], [['Boolean operation', 'commit']], [], 0], notes['update_tool']
    assert_equal [[true, [2]], true, true, [], [], [], 0], notes['pick']
    %w[timer update_tool pick].each do |name|
      assert_equal [true, 7], notes["#{name}_next"], "#{name}: the new model gets its object"
    end
    refute_match(/failed/, result.log_file)
  end

  # An update asked for while one runs (the Update tool pressed, the timer firing, from inside a
  # host call of the update) runs after it; an input that changed meanwhile (also while the trees
  # were evaluated) is taken up when the update has returned, and the update runs again.
  def test_an_update_asked_for_during_an_update_runs_after_it
    result = run_window(<<~RUBY)
      cases = {
        'nothing_changed' => -> { W.click_tool(UPDATE); M.onTimer },
        'moved_meanwhile' => lambda do
          Host.move(bound(Host.active_model, 3), Geom::Transformation.translation([1, 0, 0]))
          W.click_tool(UPDATE)
          M.onTimer
        end
      }
      cases.each do |name, inside|
        model = Host.new_model
        solid(model, [0, 0, 0], [2, 2, 2], [2])
        solid(model, [1, 1, 1], [3, 3, 3], [3])
        M.run
        while_writing(&inside)
        M.onTimer
        Host.note(name, [results(model).size, widths(model), operations(model).size])
      end

      # Operand 2 moves while operand 3 is read: the update that reads it then leaves the
      # result out of date, and the next tick writes it again.
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], [2])
      b = solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      once_inside(Sketchup::Group, :bounds, target: b) do
        Host.move(a, Geom::Transformation.translation([-0.5, 0, 0]))
      end
      M.onTimer
      first = widths(model)
      M.onTimer
      Host.note('moved_while_read', [first, widths(model), operations(model).size])
    RUBY
    notes = result.notes
    # The automatic updates open no host operation; the Update tool's does.
    assert_equal [1, [3.0], 1], notes['nothing_changed'], "one group, the Update tool's update after it"
    assert_equal [1, [4.0], 1], notes['moved_meanwhile'], 'the second update follows the first'
    assert_equal [[3.5], [3.5], 0], notes['moved_while_read'], 'the update ran again at once'
  end

  # With the automatic update on, the update after a change makes no undo step: one Undo takes
  # back the change, and the result as it was before it comes back with it; a Redo brings back
  # the change, and the result is written again without a step, so the redo list stays. The
  # Update tool's update is a step of its own.
  def test_undo_and_redo_of_changes_under_the_automatic_update
    result = run_window(<<~RUBY)
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      Host.run_loop(seconds: 0.3)
      state = lambda do
        Host.run_loop(seconds: 0.3)
        [bound(model, 3).bounds.min.x.round(6), widths(model), model.undo_steps.map(&:first),
         model.redo_steps.size]
      end
      Host.move(bound(model, 3), Geom::Transformation.translation([1, 0, 0]), step: 'Move')
      Host.note('moved', state.call)
      Host.move(bound(model, 3), Geom::Transformation.translation([2, 0, 0]), step: 'Move')
      Host.note('moved_again', state.call)
      steps = []
      %i[undo undo redo undo redo redo].each do |action|
        steps << [Host.public_send(action, model), *state.call]
      end
      Host.note('steps', steps)

      # With the toggle off, the Update tool's update after a move is an undo step of its own.
      W.click_tool(AUTO_UPDATE)
      Host.move(bound(model, 3), Geom::Transformation.translation([1, 0, 0]), step: 'Move')
      W.click_tool(UPDATE)
      Host.note('by_hand', [Host.undo(model), *state.call])
    RUBY
    notes = result.notes
    assert_equal [2.0, [4.0], ['Move'], 0], notes['moved']
    assert_equal [3.0, [5.0], %w[Move Move], 0], notes['moved_again']
    first = []
    assert_equal [['Move', 2.0, [4.0], first + ['Move'], 1],
                  ['Move', 1.0, [3.0], first, 2],
                  ['Move', 2.0, [4.0], first + ['Move'], 1],
                  ['Move', 1.0, [3.0], first, 2],
                  ['Move', 2.0, [4.0], first + ['Move'], 1],
                  ['Move', 3.0, [5.0], first + %w[Move Move], 0]], notes['steps']
    assert_equal ['Boolean operation', 2.0, [5.0], first + %w[Move Move Move], 1], notes['by_hand']
  end

  def test_automatic_update_after_a_move_and_failing_updates_reported_once
    result = run_window(<<~RUBY)
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      W.click_tool(AUTO_UPDATE)          # off
      W.click_tool(UPDATE)
      ops = operations(model).size
      # Checking the toggle updates at once, though nothing changed: the operation is opened
      # and committed and nothing is written.
      W.click_tool(AUTO_UPDATE)
      Host.note('checked', [operations(model).size - ops, W.tools.assoc(AUTO_UPDATE), widths(model)])
      Host.move(bound(model, 3), Geom::Transformation.translation([1, 0, 0]))
      Host.run_loop(seconds: 0.3)
      Host.note('moved', [operations(model).size - ops, widths(model)])

      # Closed with its close box, the window only hides: a move waits until "run" shows it.
      W.close
      Host.move(bound(model, 3), Geom::Transformation.translation([0.5, 0, 0]))
      Host.run_loop(seconds: 0.3)
      hidden = operations(model).size - ops
      M.run
      Host.run_loop(seconds: 0.3)
      Host.note('hidden', [hidden, operations(model).size - ops, widths(model)])

      # A Ruby error raised by a host call while the result is written fails the update too.
      Sketchup::Entities.class_eval do
        alias_method :host_fill_from_mesh, :fill_from_mesh
        def fill_from_mesh(*) = raise(IOError, 'disk full')
      end
      Host.move(bound(model, 3), Geom::Transformation.translation([2, 0, 0]))
      Host.status_texts.clear
      Host.run_loop(seconds: 0.4)
      Host.note('ruby_error', [operations(model).last, Host.status_texts.grep(/failed/), widths(model)])
      Sketchup::Entities.class_eval { alias_method :fill_from_mesh, :host_fill_from_mesh }

      # An operand that is no longer closed: the update fails.
      b = bound(model, 3)
      b.entities.grep(Sketchup::Face).first.erase!
      Host.move(b, Geom::Transformation.translation([1, 0, 0]))
      Host.status_texts.clear
      Host.run_loop(seconds: 0.6)
      Host.note('failed', [operations(model), Host.status_texts.grep(/failed/), widths(model),
                           model.open_operations.dup])
      # An input changes: tried again, once.
      # (the aborted operation put back new objects for the model's entities)
      Host.move(bound(model, 3), Geom::Transformation.translation([1.5, 0, 0]))
      Host.run_loop(seconds: 0.6)
      Host.note('again', [operations(model).last, Host.status_texts.grep(/failed/).size])
    RUBY
    notes = result.notes
    assert_equal [1, [1006, true, true], [3.0]], notes['checked']
    # The automatic updates open no host operation.
    assert_equal [1, [4.0]], notes['moved'], 'a moved operand updates the result by itself'
    assert_equal [1, 1, [3.5]], notes['hidden']
    operation, failed, widths = notes['ruby_error']
    assert_equal ['Boolean operation', 'commit'], operation, 'the last operation is still the toggle\'s'
    assert_equal 1, failed.size, failed.inspect
    assert_match(/\ACarvex: update failed: .*disk full/, failed[0])
    assert_equal [0.0], widths, 'the group the failed write emptied stays empty until the next change'
    operations, failed, widths, open = notes['failed']
    assert_equal 2, operations.size, 'the Update tool\'s and the toggle\'s: none of the automatic updates'
    assert_equal 1, failed.size, failed.inspect
    assert_match(/\ACarvex: update failed: /, failed[0])
    assert_equal [0.0], widths, 'the failed update wrote nothing'
    assert_empty open
    assert_equal [['Boolean operation', 'commit'], 2], notes['again']
    assert_equal 3, result.log_file.scan('Carvex: update failed').size, result.log_file
  end
  # A host call that runs out of stack during an update (a model nested deeper than the host can
  # walk, say), in the scan, in opening the operation or in writing the result and then again in
  # taking the operation back, fails the update with the status text; the host's caller of the
  # timer never meets the error, and the next change of an input updates again.
  def test_a_host_call_out_of_stack_fails_the_update_with_the_status_text
    result = run_window(<<~RUBY)
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      def overflow(depth = 0) = overflow(depth + 1) + 1
      # The operation is taken back; putting the model back then runs out of stack.
      Sketchup::Model.prepend(Module.new do
        def abort_operation
          done = super
          overflow if $abort_overflows && !($abort_overflows = false)
          done
        end
      end)
      # The automatic update opens no host operation: opening one and taking it back are the Update
      # tool's.
      by_timer = -> { M.onTimer }
      by_tool = lambda do
        W.click_tool(AUTO_UPDATE) if W.tools.assoc(AUTO_UPDATE)[2]
        W.click_tool(UPDATE)
      end
      cases = {
        'scan' => [-> { once_inside(Sketchup::Model, :entities, target: model) { overflow } }, by_timer],
        'start_operation' => [-> { once_inside(Sketchup::Model, :start_operation, target: model) { overflow } }, by_tool],
        'fill_from_mesh, abort_operation' => [-> { while_writing { overflow } && $abort_overflows = true }, by_tool]
      }
      cases.each_with_index do |(name, (arm, start)), i|
        Host.move(bound(model, 3), Geom::Transformation.translation([0.5 * (i + 1), 0, 0]))
        Host.status_texts.clear
        arm.call
        escaped = begin
          start.call
          nil
        rescue Exception => e
          "\#{e.class}: \#{e.message}"
        end
        Host.note(name, [escaped, Host.status_texts.dup, model.open_operations.dup])
      end
      Host.move(bound(model, 3), Geom::Transformation.translation([1, 0, 0]))
      W.click_tool(UPDATE)
      Host.note('again', [Host.status_texts.last, widths(model)])
    RUBY
    ['scan', 'start_operation', 'fill_from_mesh, abort_operation'].each do |name|
      escaped, texts, open = result.notes[name]
      assert_nil escaped, name
      assert_match(/\ACarvex: update failed: .*SystemStackError: stack level too deep\z/, texts.last, name)
      assert_empty open, name
    end
    assert_equal ['Carvex: done', [4.0]], result.notes['again']
    assert_includes result.log_file, 'Carvex: aborting the update failed: SystemStackError'
  end

  # An intersection whose operands come apart is empty: the status text says so, and the tree's
  # group is emptied in place, keeping its tag and name, so that the next result fills it again.
  # A failing operand is named as the tree shows it.
  def test_an_empty_result_is_reported_and_empties_its_group_and_a_failure_names_the_operand
    result = run_window(<<~RUBY)
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      W.click_tool(AUTO_UPDATE)          # off
      W.click_tool(UPDATE)
      group = results(model).first
      describe = lambda do
        results(model).map do |g|
          [g.equal?(group), g.get_attribute('CarvexSketchup', 'GenerationID'), g.name, g.entities.count.zero?,
           g.bounds.width.round(6)]
        end
      end
      Host.note('union', [Host.status_texts.last, describe.call])

      W.answer_edit({ 'operation' => 'intersection' })
      W.select([1])
      W.click_tool(MODIFY)
      Host.move(bound(model, 3), Geom::Transformation.translation([5, 0, 0]))
      Host.status_texts.clear
      W.click_tool(UPDATE)
      Host.note('apart', [operations(model).last, Host.status_texts.last, describe.call])

      Host.move(bound(model, 3), Geom::Transformation.new)
      W.click_tool(UPDATE)
      Host.note('together', [Host.status_texts.last, describe.call])

      # The second operand's solid loses its top: the tree shows it as "Operand #3", the second
      # operand of the operation.
      b = bound(model, 3)
      b.entities.grep(Sketchup::Face).find { |f| f.normal.z > 0.5 }.erase!
      Host.move(b, Geom::Transformation.new)
      Host.status_texts.clear
      W.click_tool(UPDATE)
      Host.note('open', Host.status_texts.grep(/failed/))
    RUBY
    notes = result.notes
    assert_equal ['Carvex: done', [[true, 0, 'Tree - 0', false, 3.0]]], notes['union']
    operation, text, groups = notes['apart']
    assert_equal ['Boolean operation', 'commit'], operation
    assert_equal 'Carvex: done; the result of "Tree - 0" is empty: "intersection" leaves nothing of its operands', text
    assert_equal [[true, 0, 'Tree - 0', true, 0.0]], groups, 'the same group, emptied, tag and name kept'
    assert_equal ['Carvex: done', [[true, 0, 'Tree - 0', false, 1.0]]], notes['together'],
                 'the next result fills the same group'
    failed = notes['open']
    assert_equal 1, failed.size, failed.inspect
    assert_match(/\ACarvex: update failed: "Tree - 0": "intersection" \(node 1\): boolean operation: "Operand #3" is not solid: /,
                 failed[0])
  end
end
