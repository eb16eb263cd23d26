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
      Host.note('failed', [operations(model).last(3), Host.status_texts.grep(/failed/), widths(model),
                           model.open_operations.dup])
      # An input changes: tried again, once.
      # (the aborted operation put back new objects for the model's entities)
      Host.move(bound(model, 3), Geom::Transformation.translation([1.5, 0, 0]))
      Host.run_loop(seconds: 0.6)
      Host.note('again', [operations(model).last, Host.status_texts.grep(/failed/).size])
    RUBY
    notes = result.notes
    assert_equal [1, [1006, true, true], [3.0]], notes['checked']
    assert_equal [2, [4.0]], notes['moved'], 'a moved operand updates the result by itself'
    assert_equal [2, 3, [3.5]], notes['hidden']
    operation, failed, widths = notes['ruby_error']
    assert_equal ['Boolean operation', 'abort'], operation
    assert_equal 1, failed.size, failed.inspect
    assert_match(/\ACarvex: update failed: .*disk full/, failed[0])
    assert_equal [3.5], widths
    operations, failed, widths, open = notes['failed']
    commit = ['Boolean operation', 'commit']
    abort = ['Boolean operation', 'abort']
    assert_equal [commit, abort, abort], operations, 'one attempt for each change of an input'
    assert_equal 1, failed.size, failed.inspect
    assert_match(/\ACarvex: update failed: /, failed[0])
    assert_equal [3.5], widths, 'the failed update wrote nothing'
    assert_empty open
    assert_equal [['Boolean operation', 'abort'], 2], notes['again']
    assert_equal 3, result.log_file.scan('Carvex: update failed').size, result.log_file
  end
end
