# Identifiers of tree nodes across saving and reopening a model, and a stored project that cannot
# be read. The trees are built through the main window's toolbar (the window's test seam, on in
# test mode), operands picked in the view with the pick tool.
#
# A tree deleted before saving leaves its result group (tagged with the tree's id) and its
# operands' ids on the solids; after reopening, new nodes must take none of those ids, or the next
# update would write a new tree's result into the kept group.

require_relative 'test_helper'

class ReopenIdsTest < E2E::Test
  PRELUDE = E2E::BOX + <<~RUBY
    require #{File.join(E2E::ROOT, 'scripts', 'model_measures.rb').inspect}
    M = CarvexLite
    W = M::WindowTest
    def solid(model, lo, hi, name)
      group = model.entities.add_group
      box(group.entities, lo, hi)
      group.name = name
      group
    end
    # A tree of one operation over the two solids, built with the toolbar; answers its ids.
    def build_tree(a, b)
      tree = add(TREE)
      op = add(OPERATION, tree)
      left = add(OPERAND, op)
      right = add(OPERAND, op)
      pick(left, a)
      pick(right, b)
      [tree, op, left, right]
    end
    def results(model)
      model.entities.select { |e| e.is_a?(Sketchup::Group) && e.get_attribute('CarvexSketchup', 'GenerationID') }
                    .to_h { |g| [g.get_attribute('CarvexSketchup', 'GenerationID'), [g.name, g.entities.grep(Sketchup::Face).sum(&:area).round(6)]] }
    end
    def ids_in_model(model)
      model.entities.flat_map do |e|
        next [] unless e.is_a?(Sketchup::Group)

        [e.get_attribute('CarvexSketchup', 'GenerationID'), *e.get_attribute('CarvexSketchup', 'TreeDataIDs')].compact
      end.uniq.sort
    end
  RUBY

  def run_ext(script, **options) = run_checked(PRELUDE + script, **options)

  def test_new_nodes_after_reopening_take_no_id_of_a_kept_result_group_or_a_binding
    first = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], 'A')
      b = solid(model, [1, 1, 1], [3, 3, 3], 'B')
      M.run
      pick(2, a)
      pick(3, b)
      gone = build_tree(a, b)
      click(UPDATE)
      kept = results(model)
      W.select([gone.first])
      click(REMOVE)
      Host.note('gone', gone)
      Host.note('kept', kept)
      Host.note('items', item_ids(W.items))
      Host.note('ids', ids_in_model(model))
      model.save(File.join(Dir.home, 'model.json'))
    RUBY
    gone = first.notes['gone']
    assert_equal [0, 1, 2, 3], first.notes['items'], 'the second tree is deleted'
    assert_equal [0, gone.first], first.notes['kept'].keys.map(&:to_i).sort,
                 'its result group stays in the model'
    assert_includes first.notes['ids'], gone.last, "its operands' ids stay on the solids"

    second = run_ext(<<~RUBY, home_files: { 'model.json' => first.file('model.json') })
      model = Host.open_model(File.join(Dir.home, 'model.json'))
      M.run
      a = model.entities.find { |e| e.name == 'A' }
      c = solid(model, [-1, -1, -1], [0.5, 0.5, 0.5], 'C')
      Host.note('ids', ids_in_model(model))
      Host.note('new', build_tree(a, c))
      click(UPDATE)
      Host.note('results', results(model))
    RUBY
    found = first.notes['ids'] | second.notes['ids']
    new_ids = second.notes['new']
    assert_operator new_ids.min, :>, found.max, "new nodes #{new_ids} take none of the ids #{found}"
    kept = first.notes['kept'][gone.first.to_s]
    assert_equal kept, second.notes['results'][gone.first.to_s], 'the kept result group is left as it was'
    assert_includes second.notes['results'].keys, new_ids.first.to_s, 'the new tree writes a group of its own'
  end

  # A stored project with a tree count that no project can hold.
  UNREADABLE = <<~RUBY
    require 'zlib'
    def store_unreadable_project(model, project = [1, 0x7fffffff].pack('l<l<'))
      stream = Zlib::Deflate.deflate(project)
      words = (0..stream.bytesize / 3).map do |i|
        b = stream.byteslice(i * 3, 3).to_s.bytes + [0, 0, 0]
        b[0] | (b[1] << 8) | (b[2] << 16)
      end
      { 'serialization_v' => 2, 'buffer_size' => project.bytesize, 'compressed_size' => stream.bytesize,
        '0' => [stream.bytesize] + words }.each { |k, v| model.set_attribute('Carvex', k, v) }
    end
  RUBY

  def test_an_unreadable_project_keeps_its_bindings_until_the_user_adds_a_tree
    first = run_ext(UNREADABLE + <<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], 'A')
      b = solid(model, [1, 1, 1], [3, 3, 3], 'B')
      a.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
      b.set_attribute('CarvexSketchup', 'TreeDataIDs', [3, 12])
      store_unreadable_project(model)
      stored = model.attribute_dictionary('Carvex').to_h
      M.run
      Host.run_loop(seconds: 0.4)
      click(UPDATE)
      Host.note('items', item_ids(W.items))
      Host.note('bindings', [a, b].map { |e| e.get_attribute('CarvexSketchup', 'TreeDataIDs') })
      Host.note('updates', model.operations.count { |name, _| name == 'Boolean operation' })
      model.save(File.join(Dir.home, 'kept.json'))
      Host.note('kept', model.attribute_dictionary('Carvex').to_h == stored)
      add(TREE)
      model.save(File.join(Dir.home, 'changed.json'))
      Host.note('changed', model.attribute_dictionary('Carvex').to_h != stored)
    RUBY
    assert_equal [[2], [3, 12]], first.notes['bindings'], 'the unread nodes keep their solids'
    assert_operator first.notes['items'].min, :>, 12, 'the default project takes no id of the unread one'
    assert_equal 0, first.notes['updates'], 'nothing is bound to the default project'
    assert first.notes['kept'], 'the unread project is stored again as it was'
    assert first.notes['changed'], 'a new tree replaces it'
    assert_match(/The stored project cannot be read/, first.log_file)

    second = run_ext(<<~RUBY, home_files: { 'changed.json' => first.file('changed.json') })
      Host.open_model(File.join(Dir.home, 'changed.json'))
      M.run
      Host.note('trees', W.items.size)
    RUBY
    assert_equal 2, second.notes['trees'], 'the project with the new tree is read back'
    refute_match(/cannot be read/, second.log_file)
  end

  # Stored trees that cannot be read, whether the blob itself is damaged or the project in it:
  # the operands' ids on the solids and the result group of the user's tree stay as they are.
  DAMAGED = UNREADABLE + <<~RUBY
    def store_damaged_blob(model)
      store_unreadable_project(model)
      model.set_attribute('Carvex', 'serialization_v', 99) # a form no build writes
    end
  RUBY

  def test_stored_trees_that_cannot_be_read_bind_nothing_and_no_result_group_is_written_into
    result = run_ext(DAMAGED + <<~RUBY)
      outcomes = %w[store_damaged_blob store_unreadable_project].map do |damage|
        model = Host.new_model
        a = solid(model, [0, 0, 0], [2, 2, 2], 'A')
        b = solid(model, [1, 1, 1], [3, 3, 3], 'B')
        a.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
        b.set_attribute('CarvexSketchup', 'TreeDataIDs', [3])
        # The user's earlier result of tree 0, kept beside its operands.
        mine = model.entities.add_group
        box(mine.entities, [0, 0, 0], [1, 1, 2])
        mine.name = 'Difference'
        mine.set_attribute('CarvexSketchup', 'GenerationID', 0)
        send(damage, model)
        stored = model.attribute_dictionary('Carvex').to_h
        before = results(model)
        Host.status_texts.clear
        M.run
        texts = Host.status_texts.dup
        click(UPDATE)
        Host.run_loop(seconds: 0.3)
        items = item_ids(W.items)
        bindings = [a, b].map { |e| e.get_attribute('CarvexSketchup', 'TreeDataIDs') }
        model.save(File.join(Dir.home, "\#{damage}.json"))
        kept = model.attribute_dictionary('Carvex').to_h == stored
        # A pick binds the stand-in project to a solid: the user has moved on.
        pick(items[2], a)
        model.save(File.join(Dir.home, "\#{damage}.json"))
        [damage, items, bindings, results(model) == before, model.operations.count { |name, _| name == 'Boolean operation' },
         texts, kept, model.attribute_dictionary('Carvex').to_h != stored]
      end
      Host.note('outcomes', outcomes)
    RUBY
    text = 'Carvex: the stored trees could not be read and are kept'
    result.notes['outcomes'].each do |damage, items, bindings, untouched, updates, texts, kept, replaced|
      assert_operator items.min, :>, 3, "#{damage}: new ids start past every id in the model"
      assert_equal [[2], [3]], bindings, "#{damage}: the unread ids stay on the solids"
      assert untouched, "#{damage}: the user's result group is not written into"
      assert_equal 0, updates, "#{damage}: nothing is bound until the user picks"
      assert_includes texts, text, damage
      assert kept, "#{damage}: the stored trees are kept"
      assert replaced, "#{damage}: after a pick the project is stored in their place"
    end
    assert_equal 2, result.log_file.scan(text).size
  end

  # A stored project damaged part way: the tree read whole before the damage is kept as it was
  # read, with its ids, its bindings and its result group; new ids start past every id read,
  # those of the damaged part included; the stored project is stored again as it was until the
  # user moves on. A node id given twice is such damage too.
  def test_trees_read_before_the_damage_are_kept_with_their_ids_and_solids
    result = run_ext(UNREADABLE + <<~RUBY)
      def record(kind, id, children = []) = [1, kind, id, 0, children.size].pack('l<*') + children.join
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], 'A')
      b = solid(model, [1, 1, 1], [3, 3, 3], 'B')
      a.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
      b.set_attribute('CarvexSketchup', 'TreeDataIDs', [3])
      mine = model.entities.add_group
      box(mine.entities, [0, 0, 0], [1, 1, 2])
      mine.set_attribute('CarvexSketchup', 'GenerationID', 0)
      # Tree 0 with one operation over three operands, then a tree whose operand repeats id 3
      # after an operation with id 8.
      tree = record(0, 0, [record(1, 1, [record(2, 2), record(2, 3), record(2, 4)])])
      damaged = record(0, 5, [record(1, 8, [record(2, 3)])])
      store_unreadable_project(model, [1, 2].pack('l<l<') + tree + damaged)
      stored = model.attribute_dictionary('Carvex').to_h
      before = results(model)
      Host.status_texts.clear
      M.run
      Host.note('texts', Host.status_texts.dup)
      Host.note('items', W.items.map { |id, _, _, children| [id, item_ids(children)] })
      click(UPDATE)
      Host.run_loop(seconds: 0.3)
      Host.note('bindings', [a, b].map { |e| e.get_attribute('CarvexSketchup', 'TreeDataIDs') })
      Host.note('written', [results(model) == before, mine.valid? && volume(mine.entities).round(6)])
      Host.note('updates', model.operations.count { |name, _| name == 'Boolean operation' })
      model.save(File.join(Dir.home, 'kept.json'))
      Host.note('kept', model.attribute_dictionary('Carvex').to_h == stored)
      pick(item_ids(W.items)[2], a)
      model.save(File.join(Dir.home, 'changed.json'))
      Host.note('replaced', model.attribute_dictionary('Carvex').to_h != stored)
      Host.note('new', add(TREE))
    RUBY
    items = result.notes['items']
    assert_equal [[0, [1, 2, 3, 4]]], items, 'the tree read before the damage keeps its ids; no default tree'
    assert_equal [[2], [3]], result.notes['bindings'], 'its solids stay bound'
    # Its records hold no parameters: the tree is inactive, and its group is left as it is.
    assert_equal [true, 2.0], result.notes['written'], 'its result group stays its own'
    assert_equal 1, result.notes['updates']
    assert_operator result.notes['new'], :>, 8, 'new ids start past every id read, the damaged part\'s too'
    assert_includes result.notes['texts'], 'Carvex: the stored trees could not be read and are kept'
    assert result.notes['kept'], 'the stored project is stored again as it was'
    assert result.notes['replaced'], 'after a pick the project is stored in its place'
    assert_match(/^1 tree read before the damage kept$/, result.log_file)
  end

  # Ids on groups and instances that would leave the registry no id to hand out are no ids it
  # gave: they are logged and ignored, and the user still makes new trees.
  def test_ids_past_the_last_one_the_registry_continues_from_are_ignored
    result = run_ext(<<~RUBY)
      model = Host.new_model
      a = solid(model, [0, 0, 0], [2, 2, 2], 'A')
      a.set_attribute('CarvexSketchup', 'TreeDataIDs', [2, 2_147_483_646, 2**40])
      odd = solid(model, [5, 5, 5], [6, 6, 6], 'odd')
      odd.set_attribute('CarvexSketchup', 'GenerationID', 2_147_483_647)
      M.onTimer
      model.save(File.join(Dir.home, 'model.json'))
      Host.open_model(File.join(Dir.home, 'model.json'))
      M.run
      before = item_ids(W.items)
      Host.note('new', [add(TREE), add(TREE)])
      Host.note('before', before)
      Host.note('boxes', Host.messageboxes.size)
    RUBY
    first, second = result.notes['new']
    assert_equal result.notes['before'].max + 1, first, 'the counter is where the stored project left it'
    assert_equal first + 1, second
    assert_equal 0, result.notes['boxes']
    assert_match(/3 ids on groups and instances are ignored: .* \(the largest is 1099511627776\)/,
                 result.log_file)
  end
end
