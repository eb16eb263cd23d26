# Every result the model shows matches its tree: trees that take other trees' results are
# evaluated after them within one update, a change anywhere inside an operand or inside a result
# group is seen, each tree succeeds or fails on its own, an unfinished operation takes no part in
# its parent, and the status text says what happened to the user's trees, quoting their names as
# the user can read them.
#
# Boxes A = [0,2]^3 and B = [1,3]^3 (8 each, union 15); the default project is one tree (id 0)
# with one operation (id 1) over two operands (ids 2 and 3).

require_relative 'test_helper'

class ResultsMatchTreesTest < E2E::Test
  PRELUDE = E2E::BOX + <<~RUBY
    require #{File.join(E2E::ROOT, 'scripts', 'model_measures.rb').inspect}
    M = CarvexLite
    W = M::WindowTest
    def result_of(model, id)
      model.entities.find { |e| e.is_a?(Sketchup::Group) && e.get_attribute('CarvexSketchup', 'GenerationID') == id }
    end
    # The faces under a group, those of its sub-groups included.
    def faces_in(group)
      group.entities.flat_map { |e| e.is_a?(Sketchup::Group) ? faces_in(e) : [e] }.grep(Sketchup::Face)
    end
    # A result group's volume and face count; nil when there is no group.
    def measure(model, id)
      group = result_of(model, id)
      group && [volume(group.entities).round(6), faces_in(group).size]
    end
    def settle = Host.run_loop(seconds: 0.3)
    def auto_update(on)
      W.click_tool(AUTO_UPDATE) unless W.tools.assoc(AUTO_UPDATE)[2] == on
    end
  RUBY

  def run_ext(script) = run_checked(PRELUDE + script)

  # Tree 4 unites tree 0's result group with a slab under it. A move of one of tree 0's operands
  # reaches tree 4 within the same update, with automatic update on and with the Update tool.
  def test_a_tree_that_uses_another_trees_result_follows_it_in_the_same_update
    result = run_ext(<<~RUBY)
      outcomes = [true, false].map do |automatic|
        model = Host.new_model
        solid(model, [0, 0, 0], [2, 2, 2], [2])
        b = solid(model, [1, 1, 1], [3, 3, 3], [3])
        M.run
        auto_update(true)
        settle
        r0 = result_of(model, 0)
        # Tree 0's group lies beside its operands, moved by 1.3 times its width and depth.
        x0, y0 = r0.transformation.origin.to_a
        slab = solid(model, [x0, y0, -1], [x0 + 3, y0 + 3, 0])
        tree = add(TREE)
        op = add(OPERATION, tree)
        pick(add(OPERAND, op), r0)
        pick(add(OPERAND, op), slab)
        settle
        auto_update(automatic)
        before = [measure(model, 0), measure(model, tree)]
        Host.move(b, Geom::Transformation.translation([1, 0, 0]), step: 'Move')
        automatic ? settle : click(UPDATE)
        [automatic, before, [measure(model, 0)[0], measure(model, tree)[0]], Host.status_texts.last]
      end
      Host.note('outcomes', outcomes)
    RUBY
    result.notes['outcomes'].each do |automatic, before, after, text|
      assert_equal [15.0, 24.0], before.map(&:first), "automatic #{automatic}"
      assert_equal [16.0, 25.0], after, "automatic #{automatic}: tree 4 takes tree 0's new result"
      assert_equal 'Carvex: done', text, "automatic #{automatic}"
    end
  end

  # A change inside an operand at any depth reaches its result: a group nested in B erased, the
  # faces of a box nested in B erased one by one, a face of B's own box erased (B is then no
  # solid: the tree fails and says so).
  def test_erasing_inside_an_operand_is_seen
    result = run_ext(<<~RUBY)
      cases = {
        'nested group erased' => ->(b, nested) { Host.erase(nested) },
        'nested faces erased' => ->(b, nested) { nested.entities.grep(Sketchup::Face).each { |f| Host.erase(f) } },
        'own face erased' => ->(b, nested) { Host.erase(b.entities.grep(Sketchup::Face).first) }
      }
      outcomes = cases.map do |name, erase|
        model = Host.new_model
        solid(model, [0, 0, 0], [2, 2, 2], [2])
        b = solid(model, [1, 1, 1], [3, 3, 3], [3])
        nested = b.entities.add_group
        box(nested.entities, [4, 4, 4], [5, 5, 5])
        M.run
        auto_update(true)
        settle
        before = measure(model, 0)[0]
        Host.status_texts.clear
        erase.call(b, nested)
        settle
        [name, before, measure(model, 0)[0], Host.status_texts.last]
      end
      Host.note('outcomes', outcomes)
    RUBY
    outcomes = result.notes['outcomes'].to_h { |name, *rest| [name, rest] }
    assert_equal [16.0, 15.0, 'Carvex: done'], outcomes['nested group erased']
    assert_equal [16.0, 15.0, 'Carvex: done'], outcomes['nested faces erased']
    before, after, text = outcomes['own face erased']
    assert_equal [16.0, 16.0], [before, after], 'a failed tree keeps its last result'
    assert_match(/\ACarvex: update failed: "Tree - 0": "union" \(node 1\): boolean operation: ".*" \(node 3\) is not solid/, text)
  end

  # A result group edited by hand (a face erased, a face painted, a stray face added) holds its
  # result no more: the next update writes it again, also when the update computes nothing new.
  # A group that holds its result is left alone, also after the model was saved and opened again
  # (the digest names materials, not their ids of one session).
  def test_a_result_group_edited_by_hand_is_written_again
    result = run_ext(<<~RUBY)
      red = nil
      edits = {
        'face erased' => ->(g) { Host.erase(faces_in(g).first) },
        'face painted' => ->(g) { Host.paint(faces_in(g).find { |f| f.material.nil? }, red) },
        'stray face added' => lambda do |g|
          face = g.entities.add_face([[10, 10, 10], [11, 10, 10], [11, 11, 10]])
          Host.fire_entity_added(g.entities, face)
        end
      }
      model = Host.new_model
      red = model.materials.add('red')
      a = solid(model, [0, 0, 0], [2, 2, 2], [2])
      a.material = red
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      auto_update(false)
      click(UPDATE)
      written = [measure(model, 0), faces_in(result_of(model, 0)).map(&:material).compact.size]
      outcomes = edits.map do |name, edit|
        edit.call(result_of(model, 0))
        steps = model.undo_steps.size
        click(UPDATE)
        [name, measure(model, 0), faces_in(result_of(model, 0)).map(&:material).compact.size,
         model.undo_steps.size - steps]
      end
      path = File.join(Dir.home, 'edited.json')
      model.save(path)
      again = Host.open_model(path)
      faces = faces_in(result_of(again, 0))
      steps = again.undo_steps.size
      M.run
      click(UPDATE)
      Host.note('written', written)
      Host.note('outcomes', outcomes)
      Host.note('reopened', [faces_in(result_of(again, 0)) == faces, again.undo_steps.size - steps,
                             Host.status_texts.last])
    RUBY
    volume_faces, red_faces = result.notes['written']
    result.notes['outcomes'].each do |name, measured, red, steps|
      assert_equal volume_faces, measured, name
      assert_equal red_faces, red, "#{name}: the painted face has its result's material again"
      assert_equal 1, steps, "#{name}: written again as one step"
    end
    assert_equal [true, 0, 'Carvex: done'], result.notes['reopened'], 'reopened: the group holds its result'
  end

  # Tree 4's operand becomes open: tree 4 fails and says so each time, tree 0 is written at
  # every move of its operands all the same.
  def test_one_failing_tree_leaves_the_others_written
    result = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      c = solid(model, [10, 0, 0], [12, 2, 2])
      d = solid(model, [11, 0, 0], [13, 2, 2])
      M.run
      auto_update(true)
      tree = add(TREE)
      op = add(OPERATION, tree)
      pick(add(OPERAND, op), c)
      pick(add(OPERAND, op), d)
      settle
      Host.erase(d.entities.grep(Sketchup::Face).first)
      settle
      texts = [Host.status_texts.last]
      volumes = [1, 2].map do |x|
        Host.move(a, Geom::Transformation.translation([-x, 0, 0]), step: 'Move')
        settle
        texts << Host.status_texts.last
        measure(model, 0)[0]
      end
      Host.note('volumes', volumes)
      Host.note('texts', texts)
      Host.note('tree', [tree, measure(model, tree)[0]])
    RUBY
    assert_equal [16.0, 16.0], result.notes['volumes'], 'tree 0 follows its moved operand'
    tree, volume = result.notes['tree']
    assert_equal 12.0, volume, 'the failed tree keeps its last result'
    result.notes['texts'].each do |text|
      assert_match(/\ACarvex: (done; )?update failed: "Tree - #{tree}": "union" \(node \d+\): boolean operation: "Operand #\d+" is not solid/, text)
    end
    assert_match(/\ACarvex: done; update failed: "Tree - #{tree}"/, result.notes['texts'].last)
  end

  # An operation with one operand: its own result is empty and the status says why; in its
  # parent it takes no part, as an unbound operand does, so C ∩ (A alone) is C.
  def test_an_operation_with_one_operand_takes_no_part_in_its_parent
    result = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2])
      c = solid(model, [1, 1, 1], [3, 3, 3])
      M.run
      auto_update(false)
      # Tree 0's operation keeps one operand, bound to A.
      W.select([3])
      Host.messagebox_answers << 6
      click(REMOVE)
      pick(2, a)
      click(UPDATE)
      alone = [measure(model, 0), Host.status_texts.last]
      # A new tree: C ∩ (union of A alone).
      tree = add(TREE)
      outer = add(OPERATION, tree)
      edit(outer, { 'operation' => 'intersection' })
      pick(add(OPERAND, outer), c)
      inner = add(OPERATION, outer)
      pick(add(OPERAND, inner), a)
      click(UPDATE)
      Host.note('alone', alone)
      Host.note('nested', [measure(model, tree), Host.status_texts.last])
    RUBY
    measured, text = result.notes['alone']
    assert_nil measured, 'an empty first result makes no group'
    assert_equal 'Carvex: done; the result of "Tree - 0" is empty: "union" needs two operands', text
    measured, text = result.notes['nested']
    assert_equal [8.0, 12], measured, 'C ∩ (A alone) is C'
    assert_equal 'Carvex: done; the result of "Tree - 0" is empty: "union" needs two operands', text
  end

  # What the status text tells: the unpicked default tree is empty because no operand is picked;
  # an Update with nothing to do says so; no text comes twice in a row; a tree name emptied in
  # "Edit Element" falls back to its default; names from the model are quoted with the bytes that
  # do not print as escapes; a refused pick is logged with the operand and its tree.
  def test_status_texts_say_what_happened
    result = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2])
      b = solid(model, [1, 1, 1], [3, 3, 3])
      M.run
      auto_update(false)
      Host.status_texts.clear
      click(UPDATE)
      nothing = Host.status_texts.dup
      tree = add(TREE)
      op = add(OPERATION, tree)
      pick(add(OPERAND, op), a)
      pick(add(OPERAND, op), b)
      Host.status_texts.clear
      click(UPDATE)
      texts = Host.status_texts.dup
      edit(tree, { 'name' => '' })
      click(UPDATE)
      named = [W.items.find { |id, *| id == tree }[1], result_of(model, tree).name]
      # An operand named with a NUL byte and a line break whose solid loses a face.
      b.name = "B\\0\\nx"
      Host.fire_entity_modified(model.entities, b)
      Host.erase(b.entities.grep(Sketchup::Face).first)
      click(UPDATE)
      failed = Host.status_texts.last
      # A click beside every solid while the operand waits for its pick.
      pick(op + 1, nil)
      W.select([])
      model.entities.to_a.each { |e| Host.erase(e) if e.is_a?(Sketchup::Group) }
      Host.messagebox_answers << 6
      W.select([0]); click(REMOVE)
      W.select([tree]); Host.messagebox_answers << 6; click(REMOVE)
      Host.status_texts.clear
      click(UPDATE)
      Host.note('nothing', nothing)
      Host.note('texts', texts)
      Host.note('named', named)
      Host.note('failed', failed)
      Host.note('no_tree', Host.status_texts.dup)
      Host.note('boxes', Host.messageboxes.map(&:first))
    RUBY
    assert_equal ['Carvex: nothing to update: no operand is picked'], result.notes['nothing']
    texts = result.notes['texts']
    assert_equal texts.uniq.size, texts.size, "no text twice: #{texts.inspect}"
    assert_equal 'Carvex: done; the result of "Tree - 0" is empty: no operand is picked', texts.last
    tree_name = 'Tree - ' + result.notes['named'][0][/\d+\z/].to_s
    assert_equal [tree_name, tree_name], result.notes['named'], 'an emptied tree name falls back to its default'
    assert_includes result.notes['failed'], '"B\\0\\nx" is not solid'
    assert_equal ['Carvex: nothing to update: there is no tree'], result.notes['no_tree']
    assert_includes result.notes['boxes'], 'Error: selection is not a solid group or component instance.'
    assert_match(/^Carvex: the pick for "Operand #\d+" of "Tree - \d+" is refused: the selection is not a solid/,
                 result.log_file)
  end
end
