# The controller's walks over the model in the host: an update finds the bound solids and the
# result groups without reading faces or edges and reads no face of an operand that did not
# change, the scan of an update reads a definition once however many instances place it, the
# decision on a copy of a bound solid reads only the bound elements, a solid bound in a model
# without a stored project tells the controller of edits inside it, and an operand nested
# thousands of groups deep is read.
#
# The work is bounded by counting the host calls that the stand-in records, never by time.

require_relative 'test_helper'

class ModelScanTest < E2E::Test
  PRELUDE = E2E::BOX + <<~RUBY
    M = CarvexLite
    W = M::WindowTest
    def results(model)
      model.entities.select { |e| e.is_a?(Sketchup::Group) && !e.get_attribute('CarvexSketchup', 'GenerationID').nil? }
    end
    # The sizes of the result groups' boxes (the writer places a result beside its operands).
    def extent(model)
      results(model).map { |g| b = g.bounds; [b.width, b.height, b.depth].map { |v| v.round(6) } }
    end
    # The host calls that the block makes the extension do.
    def host_calls
      before = Host.calls.size
      yield
      Host.calls.size - before
    end
    # A definition with a unit box at x, y, z = 0; each level above holds two instances of the
    # one below, the second moved along x past the first. Answers the top definition.
    def nested_definition(model, depth)
      definition = model.definitions.add('level 0')
      box(definition.entities, [0, 0, 0], [1, 1, 1])
      depth.times do |level|
        upper = model.definitions.add("level \#{level + 1}")
        upper.entities.add_instance(definition)
        upper.entities.add_instance(definition, Geom::Transformation.translation([2**(level + 1), 0, 0]))
        definition = upper
      end
      definition
    end
    # Loose faces at the model's top level, away from the solids: n x n squares of two triangles.
    def loose_grid(model, n)
      mesh = Geom::PolygonMesh.new
      n.times do |i|
        n.times do |j|
          q = [[i, j], [i + 1, j], [i + 1, j + 1], [i, j + 1]].map { |x, y| mesh.add_point([x * 0.1, y * 0.1 + 10, 0]) }
          mesh.add_polygon(q[0], q[1], q[2])
          mesh.add_polygon(q[0], q[2], q[3])
        end
      end
      model.entities.fill_from_mesh(mesh)
    end
    # The calls the block makes the extension do, by method name.
    def calls_by_method
      before = Host.calls.size
      yield
      Host.calls.drop(before).map { |_, method, _| method.to_s }.tally
    end
  RUBY

  def run_ext(script, **options) = run_checked(PRELUDE + script, **options)

  # The scan finds the bound groups, and the writer the result groups, through the model's
  # definitions, without reading faces or edges, and an operand that did not change is not read
  # again: an Update with nothing changed, and the automatic update after the other operand
  # moved, make no more host calls when the unchanged operand has 20 172 triangles (and loose
  # faces at the top level 3 362) than when it has 2 028 (and 338), and read no face of it. The
  # result is the unit box inside it (an intersection), so that only the sizes differ.
  def test_updates_read_no_face_of_an_unchanged_operand_however_large
    result = run_ext(<<~RUBY, timeout: 240)
      # The x range of each result group in the model.
      along_x = ->(model) { results(model).map { |g| [g.bounds.min.x.round(6), g.bounds.max.x.round(6)] } }
      runs = [13, 41].map do |n|
        model = Host.new_model
        large = fine_solid(model, [0, 0, 0], [4, 4, 4], n, [2])
        small = solid(model, [1, 1, 1], [2, 2, 2], [3])
        loose_grid(model, n)
        M.run
        W.answer_edit({ 'operation' => 'intersection' })
        W.select([1])
        W.click_tool(MODIFY)
        M.onTimer
        first = [extent(model), along_x.call(model)]
        unchanged = calls_by_method { W.click_tool(UPDATE) }
        Host.move(small, Geom::Transformation.translation([0.5, 0, 0]))
        moved = calls_by_method { M.onTimer }
        M.run
        [large.entities.grep(Sketchup::Face).size, first, [extent(model), along_x.call(model)],
         Host.status_texts.last, unchanged, moved]
      end
      Host.note('runs', runs)
    RUBY
    (faces_few, *few), (faces_many, *many) = result.notes['runs']
    assert_equal [2028, 20_172], [faces_few, faces_many]
    # The unit box, placed beside the operands by its size (1.3 along x), moved by 0.5.
    assert_equal [[[[1, 1, 1]], [[2.3, 3.3]]], [[[1, 1, 1]], [[2.8, 3.8]]], 'Carvex: done'], few.first(3)
    assert_equal few.first(3), many.first(3)
    (few_unchanged, few_moved), (many_unchanged, many_moved) = few.last(2), many.last(2)
    assert_nil many_unchanged['mesh'], 'an Update with nothing changed reads no face'
    assert_equal 6, many_moved['mesh'], 'only the moved box is read again'
    { 'an Update with nothing changed' => [few_unchanged, many_unchanged],
      'the automatic update after a move' => [few_moved, many_moved] }.each do |what, (few_calls, many_calls)|
      assert_operator many_calls.values.sum, :<=, few_calls.values.sum,
                      "host calls of #{what}: #{few_calls} with 2 028 triangles, #{many_calls} with 20 172"
    end
  end

  # Two levels of nesting more multiply the instance paths by four; the update's host calls grow
  # by what two more definitions hold. A bound operand made of nested instances is still read
  # with every instance in its place.
  def test_an_update_reads_a_definition_once_however_many_instances_place_it
    result = run_ext(<<~RUBY)
      counts = [8, 10].map do |depth|
        model = Host.new_model
        solid(model, [0, 0, 0], [2, 2, 2], [2])
        b = solid(model, [1, 1, 1], [3, 3, 3], [3])
        model.entities.add_instance(nested_definition(model, depth), Geom::Transformation.translation([0, 10, 0]))
        M.run
        M.onTimer
        Host.move(b, Geom::Transformation.translation([0.5, 0, 0]))
        calls = host_calls { M.onTimer }
        M.run
        [calls, extent(model), Host.status_texts.last]
      end
      Host.note('updates', counts)
      model = Host.new_model
      nested = model.entities.add_instance(nested_definition(model, 3), Geom::Transformation.translation([0, 0, 5]))
      nested.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
      solid(model, [0, 0, 0], [1, 1, 1], [3])
      M.run
      M.onTimer
      Host.note('nested_operand', [extent(model), Host.status_texts.last])
    RUBY
    (shallow, shallow_extent, shallow_text), (deep, deep_extent, deep_text) = result.notes['updates']
    assert_equal [[3.5, 3, 3]], shallow_extent
    assert_equal [[3.5, 3, 3]], deep_extent
    assert_equal ['Carvex: done'] * 2, [shallow_text, deep_text]
    assert_operator deep - shallow, :<=, 60, "host calls of one update: #{shallow} at depth 8, #{deep} at depth 10"
    # Eight unit boxes two apart along x, lifted by 5, united with the unit box at the origin.
    assert_equal [[[15, 1, 6]], 'Carvex: done'], result.notes['nested_operand']
  end

  # The copy is told from a solid that comes back by the elements that this model bound, not by a
  # walk over everything the model holds.
  def test_a_copy_of_a_bound_solid_costs_the_same_among_few_or_many_other_groups
    result = run_ext(<<~RUBY)
      ids = ->(e) { e.get_attribute('CarvexSketchup', 'TreeDataIDs') }
      copies = [10, 300].map do |others|
        model = Host.new_model
        a = solid(model, [0, 0, 0], [2, 2, 2], [2])
        solid(model, [1, 1, 1], [3, 3, 3], [3])
        others.times { |i| box(model.entities.add_group.entities, [2 * i, 10, 0], [2 * i + 1, 11, 1]) }
        M.run
        M.onTimer
        M.run
        copy = nil
        calls = host_calls { copy = Host.copy(a, Geom::Transformation.translation([0, -5, 0])) }
        [calls, ids.call(a), ids.call(copy)]
      end
      Host.note('copies', copies)
    RUBY
    (few, *few_ids), (many, *many_ids) = result.notes['copies']
    assert_equal [[2], nil], few_ids, 'the copy arrives unbound, the original keeps its binding'
    assert_equal [[2], nil], many_ids
    assert_equal few, many, 'host calls of one copy among 10 and among 300 other groups'
  end

  # The model holds no stored project (another tool removed it): its solids' bindings bind the
  # default tree's operands, and the update observes them as a pick would.
  def test_edits_inside_an_operand_bound_without_a_stored_project_reach_the_update
    result = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], [2])
      solid(model, [1, 1, 1], [3, 3, 3], [3])
      M.run
      Host.run_loop(seconds: 0.3)
      first = extent(model)
      # The user replaces the operand's content with a longer box.
      a.entities.grep(Sketchup::Face).each { |f| Host.erase(f) }
      box(a.entities, [0, 0, 0], [6, 2, 2]).each { |f| Host.fire_entity_added(a.entities, f) }
      Host.run_loop(seconds: 0.3)
      automatic = extent(model)
      W.click_tool(UPDATE)
      Host.note('extents', [first, automatic, extent(model), Host.status_texts.last])
    RUBY
    first, automatic, pressed, text = result.notes['extents']
    assert_equal [[3, 3, 3]], first
    assert_equal [[6, 3, 3]], automatic, 'the automatic update follows the new content'
    assert_equal [[6, 3, 3]], pressed
    assert_equal 'Carvex: done', text
  end

  # An operand whose box sits 3 000 groups deep, each group moved a little along x, in a host
  # process with Ruby's usual stack.
  DEEP = <<~RUBY
    model = Host.new_model
    outer = model.entities.add_group
    inner = outer
    2999.times { inner = inner.entities.add_group.tap { |g| g.transformation = Geom::Transformation.translation([0.001, 0, 0]) } }
    box(inner.entities, [0, 0, 0], [2, 2, 2])
    outer.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
    solid(model, [1, 1, 1], [3, 3, 3], [3])
    M.run
    M.onTimer
    Host.note('deep', [extent(model), Host.status_texts.last])
  RUBY

  def test_an_operand_three_thousand_groups_deep_is_read
    result = run_ext(DEEP)
    (box_extent,), text = result.notes['deep']
    assert_equal 'Carvex: done', text
    assert_equal [3.999, 3, 3], box_extent, 'every level places the box'
  end
end
