# The product's per-model controller in the host: the update of a model's trees as one undo
# operation with its status texts, the automatic update after an operand moves, the pick tool,
# failures of an update, copies of bound solids, and the trees stored in the model.
#
# The default project of a new model is one tree (id 0) with one operation (id 1) over two
# operands (ids 2 and 3); the scenarios bind the operands by the solids' "TreeDataIDs".

require_relative 'test_helper'

class ControllerTest < E2E::Test
  PRELUDE = E2E::BOX + <<~RUBY
    M = CarvexLite
    def results(model)
      model.entities.select { |e| e.is_a?(Sketchup::Group) && !e.get_attribute('CarvexSketchup', 'GenerationID').nil? }
    end
    def boolean_operations(model)
      model.operations.select { |name, _| name == 'Boolean operation' }
    end
    # How many updates have begun, automatic ones (which open no host operation) included.
    def updates_run = Host.status_texts.count('Carvex: extracting scene information')
  RUBY

  def run_ext(script, **options) = run_checked(PRELUDE + script, **options)

  def test_update_is_one_undo_operation_with_the_status_texts_and_writes_the_tree_result
    result = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], [2])
      b = solid(model, [1, 1, 1], [3, 3, 3], [3])
      Host.note('run', [M.run, M.run, M.run])
      # The Update tool with the automatic update off.
      M::WindowTest.click_tool(1006)
      M::WindowTest.click_tool(1005)
      Host.run_loop(seconds: 0.2)
      Host.note('operations', boolean_operations(model))
      Host.note('open', model.open_operations)
      Host.note('results', results(model).map { |g| [g.get_attribute('CarvexSketchup', 'GenerationID'), g.name] })
      Host.note('texts', Host.status_texts)
      # The automatic update on again: switching it on updates (nothing changed: no step).
      M::WindowTest.click_tool(1006)
      Host.status_texts.clear
      Host.run_loop(seconds: 0.3)
      Host.note('idle_texts', Host.status_texts.size)
      Host.move(b, Geom::Transformation.translation([0.5, 0, 0]))
      Host.run_loop(seconds: 0.3)
      Host.note('after_move', [boolean_operations(model).size, updates_run, results(model).size])
    RUBY
    assert_equal [true, true, true], result.notes['run']
    assert_equal [['Boolean operation', 'commit']], result.notes['operations']
    assert_empty result.notes['open']
    assert_equal 1, result.notes['results'].size, 'the tree shows its result'
    assert_equal 0, result.notes['results'][0][0]
    texts = result.notes['texts']
    assert_equal 'Carvex: extracting scene information', texts.first
    assert_equal ['Carvex: generating output geometry', 'Carvex: done'], texts.last(2)
    progress = texts[1..-3]
    refute_empty progress
    progress.each { |t| assert_match(/\ACarvex: computing boolean operations: \d+%\z/, t) }
    assert_equal 'Carvex: computing boolean operations: 100%', progress.last
    assert_equal 0, result.notes['idle_texts'], 'nothing changed: no update'
    assert_equal [2, 1, 1], result.notes['after_move'],
                 'a moved operand updates into the same group, automatically and without an undo step'
  end

  def test_no_update_while_hidden_or_with_nothing_bound
    result = run_ext(<<~RUBY)
      model = Host.new_model
      solid(model, [0, 0, 0], [1, 1, 1], [2])
      Host.run_loop(seconds: 0.3)
      Host.note('hidden', boolean_operations(model).size)
      other = Host.new_model
      solid(other, [0, 0, 0], [1, 1, 1])
      M.run
      Host.run_loop(seconds: 0.3)
      Host.note('unbound', [boolean_operations(other).size, Host.status_texts.grep(/Carvex/).size])
    RUBY
    assert_equal 0, result.notes['hidden']
    assert_equal [0, 0], result.notes['unbound']
  end

  def test_run_and_picked_without_a_model_answer_false
    result = run_ext(<<~RUBY)
      Host.note('answers', [CarvexLite.run, CarvexLite.picked(nil)])
    RUBY
    assert_equal [false, false], result.notes['answers']
  end

  def test_pick_tool_rejects_open_shells_and_empty_space_and_ends_after_a_solid
    result = run_ext(<<~RUBY)
      model = Host.new_model
      M.onTimer
      tool = M.class_variable_get(:@@pickTool)
      open_shell = model.entities.add_group
      box(open_shell.entities, [0, 0, 0], [1, 1, 1]).first.erase!
      closed = solid(model, [2, 0, 0], [3, 1, 1])
      nested_open = model.entities.add_group
      box(nested_open.entities, [4, 0, 0], [5, 1, 1])
      inner = nested_open.entities.add_group
      inner.entities.add_face([[0, 0, 9], [1, 0, 9], [0, 1, 9]])
      Host.place_for_pick(open_shell, 10, 10)
      Host.place_for_pick(closed, 20, 20)
      Host.place_for_pick(nested_open, 40, 40)
      states = []
      model.select_tool(tool)
      [[10, 10], [30, 30]].each do |x, y|
        Host.click(x, y)
        states << model.selected_tool.equal?(tool)
      end
      Host.click(20, 20)
      states << model.selected_tool.nil?
      model.select_tool(tool)
      Host.click(40, 40)
      states << model.selected_tool.nil?
      Host.note('states', states)
      Host.note('boxes', Host.messageboxes.map(&:first))
      Host.note('solid', [tool.isSolid(closed), tool.isSolid(open_shell), tool.isSolid(nil)])
      # Each click showed the tool's cursor, whose picture lies in the extension folder.
      path, hot_x, hot_y = Host.cursors[Host.current_cursor]
      Host.note('cursor', [path, hot_x, hot_y, File.file?(path) && File.binread(path, 4)[1, 3]])
    RUBY
    assert_equal [true, true, true, true], result.notes['states']
    assert_equal ['icons/pickOperand.png', 2, 2, 'PNG'], result.notes['cursor']
    message = "Error: selection is not a solid group or component instance."
    assert_equal [message, message], result.notes['boxes']
    assert_equal [true, false, nil], result.notes['solid']
  end

  # A tree's own result as its operand would grow with every update.
  def test_a_result_of_the_tree_being_edited_is_refused_and_one_of_another_tree_is_an_operand
    result = run_ext(<<~RUBY)
      W = M::WindowTest
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      ids = ->(e) { e.get_attribute('CarvexSketchup', 'TreeDataIDs') }
      item_ids = ->(items) { items.flat_map { |id, _, _, children| [id] + item_ids.call(children) } }
      add = lambda do |tool, parent|
        W.select(parent ? [parent] : [])
        before = item_ids.call(W.items)
        W.click_tool(tool)
        (item_ids.call(W.items) - before).first
      end
      pick = lambda do |operand, x|
        W.select([operand])
        W.click_tool(1004)
        Host.click(x, x)
      end
      M.run
      W.click_tool(1005)
      own = results(model).first
      faces = -> { own.entities.grep(Sketchup::Face).size }
      before = faces.call
      Host.place_for_pick(own, 50, 50)
      Host.place_for_pick(a, 60, 60)
      pick.call(2, 50)
      Host.note('refused', [Host.messageboxes.map(&:first), model.selected_tool.nil?, ids.call(own)])
      W.click_tool(1005)
      Host.note('unchanged', [boolean_operations(model).size, before, faces.call])
      # A second tree over the first tree's result and solid A.
      operation = add.call(1001, add.call(1000, nil))
      operands = [add.call(1002, operation), add.call(1002, operation)]
      pick.call(operands[0], 50)
      pick.call(operands[1], 60)
      W.click_tool(1005)
      Host.note('other_tree', [operands, ids.call(own), ids.call(a), results(model).map { |g| g.bounds.width.round(6) },
                               Host.messageboxes.size])
    RUBY
    notes = result.notes
    assert_equal [["Error: selection is a result of the tree being edited."], true, nil], notes['refused']
    updates, before, after = notes['unchanged']
    assert_equal [2, before], [updates, after], 'the refused pick changed nothing'
    operands, *picked = notes['other_tree']
    assert_equal [[operands[0]], [2, operands[1]], [3.0, 6.9], 1], picked
  end

  # Tree 0 = A + B; tree 4 takes tree 0's result and A. Neither a pick nor a drag may then make a
  # tree take in its own result, directly or through the other tree: each update would grow it.
  def test_no_pick_or_drag_makes_a_tree_take_in_its_own_result
    result = run_ext(<<~RUBY)
      W = M::WindowTest
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      shape = lambda do |items = W.items|
        items.map { |id, _, _, c| c.empty? ? id.to_s : "\#{id}(\#{shape.call(c)})" }.join(' ')
      end
      ids = ->(e) { e.get_attribute('CarvexSketchup', 'TreeDataIDs') }
      result_of = lambda do |id|
        results(model).find { |g| g.get_attribute('CarvexSketchup', 'GenerationID') == id }
      end
      widths = -> { [0, 4].map { |id| result_of.call(id)&.bounds&.width&.round(6) } }
      pick = lambda do |operand, element|
        W.select([operand])
        W.click_tool(1004)
        Host.place_for_pick(element, 50, 50)
        Host.click(50, 50)
      end
      M.run
      W.click_tool(1005)
      W.select([])
      W.click_tool(1000)
      W.select([4]); W.click_tool(1001)
      W.select([5]); W.click_tool(1002); W.click_tool(1002)
      pick.call(6, result_of.call(0))
      pick.call(7, a)
      W.click_tool(1005)
      Host.note('built', [shape.call, widths.call, Host.messageboxes.size])
      # Tree 0 over tree 4's result: tree 4 takes tree 0's, so each takes in its own.
      pick.call(3, result_of.call(4))
      # Operand 6, bound to tree 0's result, into tree 0: onto its operation, after one of its
      # operands; and the operation that holds it, onto tree 0.
      drags = [[6, 1], [6, 2], [5, 0]].map { |from, to| W.drag(from, to) && shape.call }
      Host.note('refused', [Host.messageboxes.map(&:first), drags, ids.call(result_of.call(4))])
      3.times { W.click_tool(1005) }
      Host.note('updated', widths.call)
    RUBY
    notes = result.notes
    assert_equal ['0(1(2 3)) 4(5(6 7))', [3.0, 6.9], 0], notes['built'],
                 "a tree takes another tree's result"
    boxes, drags, bound = notes['refused']
    assert_equal ["Error: selection is a result of a tree that uses the result of the tree being edited.",
                  *["Error: after this move the tree would use its own result."] * 3], boxes
    assert_equal ['0(1(2 3)) 4(5(6 7))'] * 3, drags, 'nothing moved'
    assert_nil bound, "tree 4's result group is bound to nothing"
    assert_equal [3.0, 6.9], notes['updated'], 'no result grows'
  end

  # A saved model whose result group is bound to an operand of its own tree (beside the solid
  # that operand stands for): reopened, the tree keeps the user's solid and says why it leaves
  # the binding unused; updates do not grow the result.
  def test_a_stored_binding_of_a_tree_to_its_own_result_is_not_used
    first = run_ext(<<~RUBY)
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      Host.run_loop(seconds: 0.4)
      own = results(model).first
      Host.note('faces', own.entities.grep(Sketchup::Face).size)
      own.set_attribute('CarvexSketchup', 'TreeDataIDs', [3])
      model.save(File.join(Dir.home, 'model.json'))
    RUBY
    saved = first.file('model.json')
    refute_nil saved
    second = run_ext(<<~RUBY, home_files: { 'model.json' => saved })
      W = M::WindowTest
      model = Host.open_model(File.join(Dir.home, 'model.json'))
      M.run
      Host.run_loop(seconds: 0.4)
      3.times { W.click_tool(1005) }
      Host.run_loop(seconds: 0.3)
      own = results(model)
      group = own.first
      Host.note('result', [own.size, group.bounds.width.round(6), group.entities.grep(Sketchup::Face).size,
                           group.get_attribute('CarvexSketchup', 'TreeDataIDs')])
      Host.note('texts', Host.status_texts.grep(/own result/))
    RUBY
    count, width, faces, ids = second.notes['result']
    assert_equal [1, 3.0, first.notes['faces'], [3]], [count, width, faces, ids],
                 'A and B united as before, the stored attribute left as it was'
    message = 'Carvex: a tree would use its own result; the binding is not used: ' \
              'operand #3 bound to the result of "Tree - 0"'
    assert_equal [message], second.notes['texts'], 'said once'
    assert_includes second.log_file, message
  end

  def test_picks_bind_rebind_and_share_solids
    result = run_ext(<<~RUBY)
      W = M::WindowTest
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2])
      b = solid(model, [1, 1, 1], [3, 3, 3])
      b.name = 'Peg'
      ids = -> { [a, b].map { |s| s.get_attribute('CarvexSketchup', 'TreeDataIDs') } }
      label = ->(id) { W.items.assoc(0)[3].assoc(1)[3].assoc(id)[1] }
      widths = -> { results(model).map { |g| g.bounds.width.round(6) } }
      updated = lambda do
        before = updates_run
        Host.run_loop(seconds: 0.3)
        updates_run - before
      end
      pick = lambda do |operand, element|
        W.select([operand])
        W.click_tool(1004)
        Host.place_for_pick(element, 50, 50)
        Host.click(50, 50)
      end
      Host.note('unawaited', M.picked(a))
      M.run
      pick.call(2, a)
      pick.call(3, b)
      Host.note('bound', [ids.call, label.call(2), label.call(3), updated.call, widths.call])
      # The same solid again: bound once, and the result is computed anew.
      pick.call(3, b)
      Host.note('again', [ids.call, updated.call, widths.call])
      # Both operands on one solid; the other keeps an emptied list.
      pick.call(3, a)
      Host.note('shared', [ids.call, label.call(3), updated.call, widths.call])
      Host.move(a, Geom::Transformation.translation([1, 0, 0]))
      Host.note('shared_moved', [updated.call, widths.call])
      # A solid bound after the last update is deleted before the next one: its operand is
      # unbound then and adds nothing.
      c = solid(model, [5, 0, 0], [9, 2, 2])
      pick.call(2, c)
      Host.erase(c)
      Host.note('deleted', [updated.call, widths.call])
      Host.note('boxes', Host.messageboxes.size)
    RUBY
    notes = result.notes
    assert_equal false, notes['unawaited'], 'no operand awaits a pick'
    assert_equal [[[2], [3]], 'Operand #2', 'Peg', 1, [3.0]], notes['bound']
    assert_equal [[[2], [3]], 1, [3.0]], notes['again']
    assert_equal [[[2, 3], []], 'Operand #3', 1, [2.0]], notes['shared']
    assert_equal [1, [2.0]], notes['shared_moved']
    assert_equal [1, [2.0]], notes['deleted']
    assert_equal 0, notes['boxes']
  end

  # "picked" from a script with something that is no group or instance is refused like a click
  # on empty space, before the awaiting operand's binding is touched.
  def test_picked_refuses_what_is_no_solid_and_keeps_the_binding
    result = run_ext(<<~RUBY)
      W = M::WindowTest
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], [2])
      b = solid(model, [1, 1, 1], [3, 3, 3], [3])
      face = a.entities.grep(Sketchup::Face).first
      M.run
      W.select([2])
      W.click_tool(1004)
      answers = [5, face, face.edges.first, model, 'A'].map do |value|
        [value.class.name, M.picked(value)]
      rescue StandardError => e
        [value.class.name, e.class.name]
      end
      Host.note('answers', answers)
      Host.note('ids', [a, b, face].map { |e| e.get_attribute('CarvexSketchup', 'TreeDataIDs') })
      Host.note('boxes', Host.messageboxes.map(&:first).uniq + [Host.messageboxes.size])
      Host.note('then', [M.picked(b), b.get_attribute('CarvexSketchup', 'TreeDataIDs')])
    RUBY
    assert_equal [%w[Integer], %w[Sketchup::Face], %w[Sketchup::Edge], %w[Sketchup::Model], %w[String]]
      .map { |name| name + [false] }, result.notes['answers']
    assert_equal [[2], [3], nil], result.notes['ids'], 'no binding is touched'
    assert_equal ["Error: selection is not a solid group or component instance.", 5], result.notes['boxes']
    assert_equal [true, [3, 2]], result.notes['then'], 'the operand still awaits its pick'
  end

  # Unknown ids are pruned with one write of the attribute, however many there are: the work does
  # not grow with their number (the array is not changed once per id).
  def test_many_unknown_ids_on_a_solid_are_pruned_at_once
    result = run_ext(<<~RUBY)
      model = Host.new_model
      unknown = (100...2100).to_a
      a = solid(model, [0, 0, 0], [2, 2, 2], [2, *unknown, 'x', 2, 2.5, 150])
      b = solid(model, [1, 1, 1], [3, 3, 3], [3])
      big = 0
      written = Host.calls_to(a, :set_attribute).size
      # (One more write stamps the solid as this model's.)
      counter = TracePoint.new(:c_call) { |t| big += 1 if t.self.is_a?(Array) && t.self.size > 1000 }
      counter.enable { M.run; Host.run_loop(seconds: 0.4) }
      Host.note('ids', a.get_attribute('CarvexSketchup', 'TreeDataIDs'))
      Host.note('writes', Host.calls_to(a, :set_attribute).size - written)
      Host.note('big_array_calls', big)
      Host.note('operations', results(model).size)
    RUBY
    assert_equal [2, 'x', 2, 2.5], result.notes['ids']
    assert_equal 2, result.notes['writes'], 'the ids pruned at once, and the stamp'
    assert_operator result.notes['big_array_calls'], :<, 50
    assert_equal 1, result.notes['operations'], 'the known ids still bind'
  end

  def test_binding_values_written_by_others_do_not_break_an_update
    result = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], [2, 'x', nil, 2**40, 2.5])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      odd = { 'text' => 'x', 'number' => 3, 'nested' => [[3]], 'float' => [3.0] }.map do |name, value|
        solid(model, [5, 5, 5], [6, 6, 6], value).tap { |s| s.name = name }
      end
      M.run
      Host.run_loop(seconds: 0.4)
      Host.note('operations', updates_run)
      Host.note('widths', results(model).map { |g| g.bounds.width.round(6) })
      Host.note('values', [a, *odd].map { |s| s.get_attribute('CarvexSketchup', 'TreeDataIDs') })
    RUBY
    assert_equal 1, result.notes['operations']
    assert_equal [3.0], result.notes['widths'], 'only the integer ids bind'
    # An id no node has is pruned; values of other kinds are left as they were.
    assert_equal [[2, 'x', nil, 2.5], 'x', 3, [[3]], [3.0]], result.notes['values']
  end

  # Hosts before 15 give a group no definition: the scan and the observer of a picked group go
  # through the group's own entities there.
  def test_older_hosts_bind_and_follow_groups_through_their_entities
    script = <<~RUBY
      W = M::WindowTest
      model = Host.new_model
      container = model.entities.add_group
      a = container.entities.add_group
      inner = a.entities.add_group
      box(inner.entities, [0, 0, 0], [2, 2, 2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      widths = -> { results(model).map { |g| g.bounds.width.round(6) } }
      M.run
      W.select([2])
      W.click_tool(1004)
      Host.place_for_pick(a, 50, 50)
      Host.click(50, 50)
      Host.run_loop(seconds: 0.3)
      Host.note('first', [updates_run, widths.call])
      # A change two levels inside the picked group reaches its operand.
      Host.move(inner, Geom::Transformation.translation([1, 0, 0]))
      Host.run_loop(seconds: 0.3)
      Host.note('moved', [updates_run, widths.call, Host.messageboxes.size])
    RUBY
    %w[13.0.1 14.1.2].each do |version|
      result = run_ext(script, version: version)
      assert_equal [1, [3.0]], result.notes['first'], version
      assert_equal [2, [2.0], 0], result.notes['moved'], version
    end
  end

  def test_failed_update_is_reported_once_and_writes_nothing
    result = run_ext(<<~RUBY)
      model = Host.new_model
      open_shell = model.entities.add_group
      box(open_shell.entities, [0, 0, 0], [2, 2, 2]).first.erase!
      open_shell.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      Host.run_loop(seconds: 0.6)
      Host.note('operations', boolean_operations(model))
      Host.note('results', results(model).size)
      Host.note('failed', Host.status_texts.grep(/failed/))
    RUBY
    assert_empty result.notes['operations'], 'the automatic update opens no host operation'
    assert_equal 0, result.notes['results']
    assert_equal 1, result.notes['failed'].size
    assert_match(/\ACarvex: update failed: /, result.notes['failed'][0])
    assert_includes result.log_file, result.notes['failed'][0]
  end

  def test_a_copy_of_a_bound_solid_arrives_unbound_and_the_original_keeps_its_binding
    result = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [1, 1, 1], [2])
      M.onTimer
      copy = Host.copy(a, Geom::Transformation.translation([5, 0, 0]))
      Host.note('ids', [a.get_attribute('CarvexSketchup', 'TreeDataIDs'),
                        copy.get_attribute('CarvexSketchup', 'TreeDataIDs')])
      stale = solid(model, [0, 3, 0], [1, 4, 1], [77, 3])
      M.run
      Host.run_loop(seconds: 0.3)
      Host.note('pruned', stale.get_attribute('CarvexSketchup', 'TreeDataIDs'))
    RUBY
    assert_equal [[2], nil], result.notes['ids']
    assert_equal [3], result.notes['pruned'], 'unknown ids are pruned when the update reads them'
  end

  # Every model's default project has the ids 0 to 3: a solid of another model carries ids of
  # this model's nodes too.
  def test_a_solid_pasted_from_another_model_arrives_unbound_and_a_cut_and_paste_keeps_its_binding
    result = run_ext(<<~RUBY)
      other = Host.new_model
      Host.copy_to_clipboard(solid(other, [0, 0, 0], [12, 1, 1], [2]))
      model = Host.new_model
      b = solid(model, [0, 0, 0], [2, 2, 2], [3])
      ids = ->(e) { e.get_attribute('CarvexSketchup', 'TreeDataIDs') }
      widths = -> { results(model).map { |g| g.bounds.width.round(6) } }
      M.run
      Host.run_loop(seconds: 0.3)
      first = widths.call
      pasted = Host.paste(model, step: 'Paste')
      Host.run_loop(seconds: 0.3)
      Host.note('foreign', [first, ids.call(pasted), widths.call])
      # Cut and pasted inside the model, the solid is the operand it was.
      Host.cut(b, step: 'Cut')
      Host.run_loop(seconds: 0.3)
      back = Host.paste(model, step: 'Paste')
      Host.move(back, Geom::Transformation.translation([0, 0, 5]))
      Host.run_loop(seconds: 0.3)
      Host.note('cut_paste', [ids.call(back), results(model).map { |g| g.bounds.min.z.round(6) }])
    RUBY
    assert_equal [[2.0], nil, [2.0]], result.notes['foreign'], 'the pasted solid binds no operand'
    assert_equal [[3], [5.0]], result.notes['cut_paste']
  end

  # A result group of another model's tree 0 pasted before this model's tree wrote its result;
  # then the user copies the tree's result group, edits the copy and deletes the original.
  def test_a_result_is_written_only_into_the_group_its_node_wrote
    result = run_ext(<<~RUBY)
      faces = ->(g) { [g.name, g.entities.grep(Sketchup::Face).size, g.get_attribute('CarvexSketchup', 'GenerationID')] }
      own = ->(model, *others) { results(model).reject { |g| others.include?(g) }.map { |g| g.bounds.width.round(6) } }
      other = Host.new_model
      foreign = other.entities.add_group
      box(foreign.entities, [20, 0, 0], [21, 1, 1])
      foreign.name = 'Elsewhere'
      foreign.set_attribute('CarvexSketchup', 'GenerationID', 0)
      Host.copy_to_clipboard(foreign)
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.onTimer
      pasted = Host.paste(model)
      M.run
      Host.run_loop(seconds: 0.3)
      Host.note('pasted', [faces.call(pasted), own.call(model, pasted)])

      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      b = solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      Host.run_loop(seconds: 0.3)
      original = results(model).first
      copy = Host.copy(original, Geom::Transformation.translation([10, 0, 0]), step: 'Copy')
      box(copy.entities, [5, 5, 5], [6, 6, 6])
      edited = faces.call(copy)
      Host.erase(original, step: 'Erase')
      Host.move(b, Geom::Transformation.translation([1, 0, 0]))
      Host.run_loop(seconds: 0.3)
      Host.note('copy', [edited, faces.call(copy), own.call(model, copy)])
      # A script tags a group of its own, which no observer hears of; the tree's group is deleted.
      script = model.entities.add_group
      box(script.entities, [0, 0, 9], [1, 1, 10])
      script.set_attribute('CarvexSketchup', 'GenerationID', 0)
      Host.erase(results(model).find { |g| !g.equal?(script) }, step: 'Erase')
      Host.move(b, Geom::Transformation.translation([2, 0, 0]))
      Host.run_loop(seconds: 0.3)
      Host.note('script', [faces.call(script), own.call(model, copy, script)])
    RUBY
    assert_equal [['Elsewhere', 6, nil], [3.0]], result.notes['pasted'], "another model's result group is not this tree's"
    edited, after, widths = result.notes['copy']
    name, count, tag = edited
    assert_equal ['Tree - 0', nil], [name, tag], 'a copy of a result group loses its tag'
    assert_operator count, :>, 6
    assert_equal edited, after, 'the edited copy is left as it was'
    assert_equal [4.0], widths, 'the result goes into a new group'
    assert_equal [['', 6, 0], [5.0]], result.notes['script'], "the script's group is left alone"
  end

  def test_trees_and_bindings_come_back_after_saving_and_reopening
    first = run_ext(<<~RUBY)
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      Host.run_loop(seconds: 0.4)
      model.save(File.join(Dir.home, 'model.json'))
    RUBY
    saved = first.file('model.json')
    refute_nil saved
    second = run_ext(<<~RUBY, home_files: { 'model.json' => saved })
      model = Host.open_model(File.join(Dir.home, 'model.json'))
      M.run
      Host.run_loop(seconds: 0.3)
      before = results(model).map(&:entityID)
      operand = model.entities.find { |e| e.get_attribute('CarvexSketchup', 'TreeDataIDs') == [3] }
      Host.move(operand, Geom::Transformation.translation([0.5, 0, 0]))
      Host.run_loop(seconds: 0.3)
      Host.note('groups', [before, results(model).map(&:entityID)])
      Host.note('operations', updates_run)
    RUBY
    before, after = second.notes['groups']
    assert_equal 1, before.size
    assert_equal before, after, 'the stored tree writes into its kept group'
    assert_equal 2, second.notes['operations'], 'reopened: one update at start, one after the move'
  end

  # The Update tool's update is one undo step. Undone, its result group goes; the automatic update
  # writes the result again without a step of its own, so the undone update can still be redone.
  def test_undo_and_redo_of_an_update_and_of_a_deleted_bound_solid
    result = run_ext(<<~RUBY)
      W = M::WindowTest
      model = Host.new_model
      solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      W.click_tool(1006) # automatic update off
      W.click_tool(1005)
      W.click_tool(1006) # on again: nothing changed, no step
      Host.note('undo', [Host.undo(model), results(model).size])
      Host.run_loop(seconds: 0.3)
      Host.note('rewritten', [results(model).size, model.undo_steps.size, model.redo_steps.map(&:first)])
      a = model.entities.find { |e| e.get_attribute('CarvexSketchup', 'TreeDataIDs') == [2] }
      model.start_operation('Erase')
      Host.erase(a)
      model.commit_operation
      Host.note('erase_undone', Host.undo(model))
      back = model.entities.select { |e| e.get_attribute('CarvexSketchup', 'TreeDataIDs') == [2] }
      Host.note('kept', back.size)
    RUBY
    assert_equal ['Boolean operation', 0], result.notes['undo']
    assert_equal [1, 0, ['Boolean operation']], result.notes['rewritten'],
                 'the undone result is written again, and the undone update stays to be redone'
    assert_equal 'Erase', result.notes['erase_undone']
    assert_equal 1, result.notes['kept'], 'the restored solid keeps its binding'
  end

  def test_an_unreadable_stored_project_is_logged_and_kept_in_the_model
    result = run_ext(<<~RUBY)
      require 'zlib'
      model = Host.new_model
      project = [1, 0x7fffffff].pack('l<l<') # a tree count that no stored project can hold
      stream = Zlib::Deflate.deflate(project)
      words = (0..stream.bytesize / 3).map do |i|
        b = stream.byteslice(i * 3, 3).to_s.bytes + [0, 0, 0]
        b[0] | (b[1] << 8) | (b[2] << 16)
      end
      { 'serialization_v' => 2, 'buffer_size' => project.bytesize, 'compressed_size' => stream.bytesize,
        '0' => [stream.bytesize] + words }.each { |k, v| model.set_attribute('Carvex', k, v) }
      before = model.attribute_dictionary('Carvex').to_h
      M.onTimer
      model.save(File.join(Dir.home, 'model.json'))
      Host.note('kept', model.attribute_dictionary('Carvex').to_h == before)
    RUBY
    assert result.notes['kept'], 'saving leaves the stored project as it was'
    assert_match(/The stored project cannot be read/, result.log_file)
  end
end
