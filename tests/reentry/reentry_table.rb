# Re-entries into a running update: the cases that tests/reentry/reentry_test.cpp runs in the host
# stand-in, with the whole extension started inside the test process.
#
# A case: a model opened from a template (boxes bound to tree 0's operands, tree 0 written and
# current), its window shown, the automatic update on (started by the timer) or off (started by the
# Update tool), one Update to fill what the extension keeps between updates, then operand B moved
# so that the next update has work to do. A hook (Host.on_call) waits at one of the host calls an
# update makes (the re-entry point); the update is started; from inside that call the hook
# delivers one action (a user's or the host's). Then everything settles: the update returns, the
# toolkit's queue and a few timer ticks run. The checks: the re-entry point was reached, no host
# operation is left open, the host caught no error and the log names no failed entry, the action
# took effect, every shown result group holds what its tree gives for the current operands (worked
# out here from the boxes: see Oracle) and the status text tells the truth.
#
# Templates: tree 0 = difference(A, B, D) over operands 2, 3 and `ids[:d]`; C lies apart (what a
# pick binds). The second template adds a tree that unites tree 0's result group (its operand
# `ids[:r]`) with a slab S under it (operand `ids[:s]`).

require_relative '../../scripts/session_helpers'
require_relative '../../scripts/model_measures'

module Reentry
  M = CarvexLite
  W = CarvexLite::WindowTest
  TAGS = 'CarvexSketchup'
  OPERATIONS = ['union', 'intersection', 'difference', 'symmetric difference'].freeze
  EXTRACTING = 'Carvex: extracting scene information'
  PROGRESS = 'Carvex: computing boolean operations:'
  GENERATING = 'Carvex: generating output geometry'
  EPSILON = 1e-6

  BOXES = {
    'A' => [[0, 0, 0], [4, 2, 2]],
    'B' => [[1, -1, 1], [2, 3, 3]],
    'D' => [[2.5, -1, 1], [3.5, 3, 3]],
    'C' => [[6, 0, 0], [7, 1, 1]]
  }.freeze
  # What gives the update its work: B moved up, out of A in part.
  B_MOVE = [0, 0, 0.5].freeze

  class << self
    attr_reader :ids, :templates, :folder, :project_dictionary
  end

  def self.translation(vector) = Geom::Transformation.translation(vector)

  # `element`'s placement moved by `vector`.
  def self.moved(element, vector) = translation(vector) * element.transformation

  def self.log_path = File.join(Host.documents_folder, 'CarvexLite', 'tmp', 'CarvexLite.log')

  def self.last_status = Host.status_texts.reverse.find { |t| t.to_s.start_with?('Carvex:') }

  def self.result_groups(model, tree)
    model.entities.select { |e| e.is_a?(Sketchup::Group) && e.get_attribute(TAGS, 'GenerationID') == tree }
  end

  # Builds the two templates through the window, as a user would, and saves them in `folder`.
  def self.setup(folder, project_dictionary)
    @folder = folder
    @project_dictionary = project_dictionary
    model = Host.new_model
    solids = BOXES.to_h do |name, (lo, hi)|
      group = solid(model, lo, hi, { 'A' => [2], 'B' => [3] }[name])
      group.name = name
      [name, group]
    end
    M.run
    d = add(OPERAND, 1)
    pick(d, solids['D'])
    edit(1, 'operation' => 'difference')
    click(UPDATE)
    raise "the first template's update did not end well: #{last_status}" unless last_status == 'Carvex: done'

    one = File.join(folder, 'one-tree.model')
    model.save(one)

    tree = add(TREE)
    operation = add(OPERATION, tree)
    r = add(OPERAND, operation)
    s = add(OPERAND, operation)
    result = result_groups(model, 0).first
    pick(r, result)
    low = result.bounds.min
    slab = solid(model, [low.x, low.y, low.z - 1], [low.x + 2, low.y + 2, low.z])
    slab.name = 'S'
    pick(s, slab)
    click(UPDATE)
    raise "the second template's update did not end well: #{last_status}" unless last_status == 'Carvex: done'

    two = File.join(folder, 'two-trees.model')
    model.save(two)
    other = Sketchup::Model.new
    Host.quietly { box(other.entities.add_group.entities, [0, 0, 0], [1, 1, 1]) }
    Host::ModelFile.write(other, File.join(folder, 'other.model'))
    @ids = { tree: 0, operation: 1, a: 2, b: 3, d: d, tree2: tree, operation2: operation, r: r, s: s }
    @templates = { one: one, two: two }
    true
  end

  # ---- Re-entry points: where in the update the action arrives ----
  #
  # [owner, method, options of Host.on_call]; `prepare` readies the model so that the update
  # makes that call. Operand reads are told from the scan's by the status text the update shows
  # before it extracts.
  extracting = -> { (t = Host.status_texts.last.to_s) == EXTRACTING || t.start_with?(PROGRESS) }
  inside_operand = ->(entities, _) { entities.parent.is_a?(Sketchup::ComponentDefinition) && extracting.call }
  status = ->(text) { ->(_, args) { args.first.to_s.start_with?(text) } }
  POINTS = {
    'scan' => { what: "the model's list of definitions read while the model is scanned",
                hook: [Sketchup::DefinitionList, :at, {}] },
    'start_operation' => { what: 'right after Model#start_operation',
                           hook: [Sketchup::Model, :start_operation, { after: true }] },
    'status_extracting' => { what: "the status text \"#{EXTRACTING}\"",
                             hook: [Sketchup.singleton_class, :status_text=, { after: true, matching: status.call(EXTRACTING) }] },
    'operand_count' => { what: "Entities#count of an operand's entities while operands are read",
                         hook: [Sketchup::Entities, :count, { matching: inside_operand }] },
    'operand_at' => { what: "the 3rd Entities#at in an operand's entities while operands are read",
                      hook: [Sketchup::Entities, :at, { nth: 3, matching: inside_operand }] },
    'face_mesh' => { what: 'Face#mesh of the first face read',
                     hook: [Sketchup::Face, :mesh, {}] },
    'progress_cached' => { what: 'the progress text of a node whose result was kept (the 2nd progress text)',
                           hook: [Sketchup.singleton_class, :status_text=, { nth: 2, after: true, matching: status.call(PROGRESS) }] },
    'status_generating' => { what: "the status text \"#{GENERATING}\"",
                             hook: [Sketchup.singleton_class, :status_text=, { after: true, matching: status.call(GENERATING) }] },
    'clear' => { what: "Entities#clear! of a result group's entities",
                 hook: [Sketchup::Entities, :clear!, {}] },
    'add_group' => { what: 'Entities#add_group for a new result group (the user erased the old one)',
                     hook: [Sketchup::Entities, :add_group, {}],
                     prepare: ->(c) { Host.erase(result_groups(c.model, 0).first, step: 'Erase') } },
    'fill_from_mesh' => { what: 'right after Entities#fill_from_mesh',
                          hook: [Sketchup::Entities, :fill_from_mesh, { after: true }] },
    'set_attribute' => { what: "right after Group#set_attribute on a result group",
                         hook: [Sketchup::Group, :set_attribute,
                                { after: true, matching: ->(group, _) { !group.get_attribute(TAGS, 'GenerationID').nil? } }] },
    'status_done' => { what: 'the status text "Carvex: done"',
                       hook: [Sketchup.singleton_class, :status_text=, { after: true, matching: status.call('Carvex: done') }] },
    'commit' => { what: 'Model#commit_operation, before it runs',
                  hook: [Sketchup::Model, :commit_operation, {}] },
    'committed' => { what: 'right after Model#commit_operation',
                     hook: [Sketchup::Model, :commit_operation, { after: true }] }
  }.freeze

  # ---- Actions: what arrives from inside the call ----
  #
  # run: delivers it (its value is kept as `answer`); prepare: before the update starts; after:
  # once things settled (back to the case's model after a model switch); check: its own effect,
  # answers a problem text, a list of them or nil; template: :two for the second template;
  # results: false where the case's model cannot be looked at any more; child: runs in a process
  # of its own (the extension does not start again after it).
  place = ->(c, id, expected) do
    element = c.bound(id).first
    where = element&.bounds&.min&.to_a&.map { |v| v.round(6) }
    where == expected.map { |v| v.round(6) } ? nil : "the element of operand #{id} lies at #{where.inspect}, not #{expected.inspect}"
  end
  at = ->(name, offset) { BOXES.fetch(name)[0].zip(offset).map(&:sum) }
  back_to_case_model = ->(c) { c.return_to_case_model }
  solid_records = lambda do |records|
    records.select { |r| r['type'] == 'Group' && !r.dig('attributes', TAGS)&.key?('GenerationID') }
           .map { |r| [r['name'], r['transformation'].map { |v| v.round(6) }, r['entities'].size] }.sort
  end
  same_solids = lambda do |c, records, what|
    now = solid_records.call(Host::ModelFile::Writer.new(c.model).entities(c.model.entities))
    now == solid_records.call(records) ? nil : "the solids are not as #{what}: #{now.inspect}"
  end
  children = ->(id) { item(W.items, id)&.[](3)&.map(&:first) }
  pick_mode = lambda do |c|
    W.select([Reentry.ids[:b]])
    click(MODIFY)
  end
  picked_c = lambda do |c|
    problems = []
    problems << 'C is not bound to the picked operand' unless Array(c.solid('C')&.get_attribute(TAGS, 'TreeDataIDs')).include?(Reentry.ids[:b])
    problems << 'B is still bound to the picked operand' if Array(c.solid('B')&.get_attribute(TAGS, 'TreeDataIDs')).include?(Reentry.ids[:b])
    problems
  end
  edge_points = [[0.5, 0.5, 0.5], [1, 1, 1]]
  # An operand for the update to read when B is gone before it starts.
  move_d = ->(c) { Host.move(c.solid('D'), moved(c.solid('D'), [0, 0, 0.25])) }
  loose_edges = ->(c) { c.solid('A')&.entities&.grep(Sketchup::Edge)&.count { |e| e.faces.empty? } }

  ACTIONS = {
    'move' => { what: 'Host.move of operand A (step "Move")',
                run: ->(c) { Host.move(c.solid('A'), moved(c.solid('A'), [0, 0.5, 0]), step: 'Move') },
                check: ->(c) { place.call(c, ids[:a], at.call('A', [0, 0.5, 0])) } },
    'move_no_step' => { what: 'Host.move of operand A (no step)',
                        run: ->(c) { Host.move(c.solid('A'), moved(c.solid('A'), [0, 0.5, 0])) },
                        check: ->(c) { place.call(c, ids[:a], at.call('A', [0, 0.5, 0])) } },
    'erase' => { what: 'Host.erase of operand A (step "Erase")',
                 run: ->(c) { Host.erase(c.solid('A'), step: 'Erase') },
                 check: ->(c) { c.solid('A') || !c.bound(ids[:a]).empty? ? 'the erased solid is back' : nil } },
    'erase_no_step' => { what: 'Host.erase of operand A (no step)',
                         run: ->(c) { Host.erase(c.solid('A')) },
                         check: ->(c) { c.solid('A') || !c.bound(ids[:a]).empty? ? 'the erased solid is back' : nil } },
    'copy' => { what: 'Host.copy of operand A (step "Copy")',
                run: ->(c) { Host.copy(c.solid('A'), moved(c.solid('A'), [0, 0, 10]), step: 'Copy') },
                check: lambda { |c|
                  copy = c.answer
                  next 'the copy is gone' unless copy.is_a?(Sketchup::Group) && copy.valid?
                  next 'the copy is bound' if Array(copy.get_attribute(TAGS, 'TreeDataIDs')).include?(ids[:a])

                  place.call(c, ids[:a], at.call('A', [0, 0, 0]))
                } },
    'copy_no_step' => { what: 'Host.copy of operand A (no step)',
                        run: ->(c) { Host.copy(c.solid('A'), moved(c.solid('A'), [0, 0, 10])) },
                        check: lambda { |c|
                          copy = c.answer
                          next 'the copy is gone' unless copy.is_a?(Sketchup::Group) && copy.valid?
                          next 'the copy is bound' if Array(copy.get_attribute(TAGS, 'TreeDataIDs')).include?(ids[:a])

                          place.call(c, ids[:a], at.call('A', [0, 0, 0]))
                        } },
    'cut' => { what: 'Host.cut of operand B (step "Cut")',
               run: ->(c) { Host.cut(c.solid('B'), step: 'Cut') },
               check: ->(c) { c.solid('B') || !c.bound(ids[:b]).empty? ? 'the cut solid is back' : nil } },
    'cut_no_step' => { what: 'Host.cut of operand B (no step)',
                       run: ->(c) { Host.cut(c.solid('B')) },
                       check: ->(c) { c.solid('B') || !c.bound(ids[:b]).empty? ? 'the cut solid is back' : nil } },
    'paste' => { what: 'Host.paste of operand B, cut before the update (step "Paste")',
                 prepare: ->(c) { Host.cut(c.solid('B'), step: 'Cut'); move_d.call(c) },
                 run: ->(c) { Host.paste(c.model, step: 'Paste') },
                 check: ->(c) { place.call(c, ids[:b], at.call('B', B_MOVE)) } },
    'paste_no_step' => { what: 'Host.paste of operand B, cut before the update (no step)',
                         prepare: ->(c) { Host.cut(c.solid('B')); move_d.call(c) },
                         run: ->(c) { Host.paste(c.model) },
                         check: ->(c) { place.call(c, ids[:b], at.call('B', B_MOVE)) } },
    'modified' => { what: 'onElementModified of operand A (nothing changed)',
                    run: ->(c) { Host.fire_entity_modified(c.model.entities, c.solid('A')) } },
    'face_painted' => { what: 'a face inside operand A painted (onElementModified inside it)',
                        prepare: ->(c) { c.note = c.model.materials.add('Red') },
                        run: ->(c) { Host.paint(c.solid('A').entities.grep(Sketchup::Face).first, c.note) },
                        check: lambda { |c|
                          painted = c.solid('A')&.entities&.grep(Sketchup::Face)&.count { |f| f.material.equal?(c.note) }
                          painted == 1 ? nil : "#{painted.inspect} faces of A are painted, not 1"
                        } },
    'edge_added' => { what: 'an edge added inside operand A (onElementAdded inside it)',
                      run: lambda { |c|
                        entities = c.solid('A').entities
                        edge = entities.add_line(*edge_points)
                        Host.fire_entity_added(entities, edge)
                        edge
                      },
                      check: ->(c) { loose_edges.call(c) == 1 ? nil : "A holds #{loose_edges.call(c).inspect} loose edges, not 1" } },
    'edge_erased' => { what: 'an edge inside operand A erased (onElementRemoved inside it)',
                       prepare: ->(c) { c.note = c.solid('A').entities.add_line(*edge_points) },
                       run: ->(c) { Host.erase(c.note) },
                       check: ->(c) { loose_edges.call(c).zero? ? nil : "A holds #{loose_edges.call(c).inspect} loose edges, not 0" } },
    'face_erased' => { what: 'a face of operand B erased (B no longer solid)',
                       run: ->(c) { Host.erase(c.solid('B').entities.grep(Sketchup::Face).first, step: 'Erase') },
                       check: ->(c) { (n = c.solid('B')&.entities&.grep(Sketchup::Face)&.size) == 5 ? nil : "B holds #{n.inspect} faces, not 5" } },
    'undo' => { what: 'Host.undo',
                run: ->(c) { [Host.undo(c.model), c.model.redo_steps.last] },
                check: lambda { |c|
                  name, step = c.answer
                  name ? same_solids.call(c, step[1], "before the undone step #{name.inspect}") : 'there was nothing to undo'
                } },
    'redo' => { what: 'Host.redo of a move of A, undone before the update',
                prepare: lambda { |c|
                  Host.move(c.solid('A'), moved(c.solid('A'), [0, 0.5, 0]), step: 'Move A')
                  Host.undo(c.model)
                },
                run: lambda { |c|
                  before = Host::ModelFile::Writer.new(c.model).entities(c.model.entities)
                  [Host.redo(c.model), c.model.undo_steps.last, before]
                },
                check: lambda { |c|
                  name, step, before = c.answer
                  name ? same_solids.call(c, step[2], "after the redone step #{name.inspect}") : same_solids.call(c, before, 'when Redo found nothing to redo')
                } },
    'new_model' => { what: 'Host.new_model',
                     run: ->(c) { c.other = Host.new_model },
                     after: back_to_case_model,
                     check: ->(c) { c.elsewhere == [true, 1] ? nil : "the new model and its window: #{c.elsewhere.inspect}" } },
    'open_model' => { what: 'Host.open_model of another model',
                      run: ->(c) { c.other = Host.open_model(File.join(Reentry.folder, 'other.model')) },
                      after: back_to_case_model,
                      check: ->(c) { c.elsewhere == [true, 1] ? nil : "the opened model and its window: #{c.elsewhere.inspect}" } },
    'close_model' => { what: "Host.close_model of the update's model",
                       run: ->(c) { Host.close_model(c.model) },
                       results: false,
                       after: lambda { |c|
                         c.elsewhere = [c.model.valid?, Host.active_model.nil?]
                         Host.new_model
                         M.run
                         c.elsewhere << W.items.size
                       },
                       check: ->(c) { c.elsewhere == [false, true, 1] ? nil : "after the close (valid, none active, a new model's trees): #{c.elsewhere.inspect}" } },
    'switch_model' => { what: 'Host.activate_model of another open model',
                        other_model: true,
                        run: ->(c) { Host.activate_model(c.other) },
                        after: back_to_case_model,
                        check: ->(c) { c.elsewhere == [true, 1] ? nil : "the other model and its window: #{c.elsewhere.inspect}" } },
    'timer' => { what: 'the timer (module function onTimer)',
                 run: ->(_) { M.onTimer } },
    'tool_tree' => { what: 'the Tree tool',
                     run: ->(_) { [W.items.size, W.click_tool(TREE)] },
                     check: ->(c) { W.items.size == c.answer[0] + 1 ? nil : "#{W.items.size} trees after the Tree tool (#{c.answer.inspect})" } },
    'tool_operation' => { what: 'the Operation tool on operation 1',
                          run: ->(_) { W.select([1]); [children.call(1).size, W.click_tool(OPERATION)] },
                          check: ->(c) { children.call(1).size == c.answer[0] + 1 ? nil : "operation 1 holds #{children.call(1).inspect} (#{c.answer.inspect})" } },
    'tool_operand' => { what: 'the Operand tool on operation 1',
                        run: ->(_) { W.select([1]); [children.call(1).size, W.click_tool(OPERAND)] },
                        check: ->(c) { children.call(1).size == c.answer[0] + 1 ? nil : "operation 1 holds #{children.call(1).inspect} (#{c.answer.inspect})" } },
    'tool_remove' => { what: 'the Remove tool on operand B, answered Yes',
                       run: lambda { |_|
                         W.select([ids[:b]])
                         Host.messagebox_answers << IDYES
                         W.click_tool(REMOVE)
                       },
                       check: ->(_) { children.call(1)&.include?(ids[:b]) ? "operand #{ids[:b]} is still there" : nil } },
    'delete_key' => { what: 'the Delete key on operand B, answered Yes',
                      run: lambda { |_|
                        W.select([ids[:b]])
                        Host.messagebox_answers << IDYES
                        W.key(127)
                      },
                      check: ->(_) { children.call(1)&.include?(ids[:b]) ? "operand #{ids[:b]} is still there" : nil } },
    'tool_edit' => { what: 'Edit Element on operation 1 (the Modify tool), answered "union"',
                     run: lambda { |_|
                       W.answer_edit('operation' => 'union')
                       W.select([1])
                       W.click_tool(MODIFY)
                     },
                     check: lambda { |_|
                       label = item(W.items, 1)&.[](1)
                       label == 'union' && W.last_edit&.[](2) == 5100 ? nil : "operation 1 shows #{label.inspect} after #{W.last_edit.inspect}"
                     } },
    'rename' => { what: 'tree 0 renamed in the tree',
                  run: ->(_) { W.rename(0, 'Renamed') },
                  check: lambda { |c|
                    label = item(W.items, 0)&.[](1)
                    names = result_groups(c.model, 0).map(&:name)
                    label == 'Renamed' && names == ['Renamed'] ? nil : "tree 0 shows #{label.inspect}, its result group is named #{names.inspect}"
                  } },
    'tool_update' => { what: 'the Update tool',
                       run: ->(_) { W.click_tool(UPDATE) } },
    'tool_auto' => { what: 'the Auto update tool',
                     run: ->(_) { [W.tools.assoc(AUTO_UPDATE)[2], W.click_tool(AUTO_UPDATE)] },
                     check: ->(c) { W.tools.assoc(AUTO_UPDATE)[2] == !c.answer[0] ? nil : "the toggle did not change (#{c.answer.inspect})" } },
    'drag' => { what: 'operand A dragged onto operand D',
                run: ->(_) { W.drag(ids[:a], ids[:d]) },
                check: lambda { |c|
                  order = children.call(1)
                  order == [ids[:b], ids[:d], ids[:a]] ? nil : "operation 1 holds #{order.inspect} after the drag (#{c.answer.inspect})"
                } },
    'pick_tool' => { what: "the pick tool's click on C (operand B was being edited)",
                     prepare: pick_mode,
                     run: lambda { |c|
                       Host.place_for_pick(c.solid('C'), 50, 50)
                       Host.click(50, 50)
                     },
                     check: picked_c },
    'picked' => { what: 'CarvexLite.picked(C) (operand B was being edited)',
                  prepare: pick_mode,
                  run: ->(c) { M.picked(c.solid('C')) },
                  check: picked_c },
    'save' => { what: 'model.save',
                run: ->(c) { c.model.save(File.join(Reentry.folder, 'saved.model')) },
                check: lambda { |c|
                  path = File.join(Reentry.folder, 'saved.model')
                  stored = File.file?(path) && JSON.parse(File.read(path)).dig('attributes', Reentry.project_dictionary)
                  File.delete(path) if File.file?(path)
                  stored.is_a?(Hash) && !stored.empty? ? nil : 'the saved file holds no project'
                } },
    'quit' => { what: 'Host.quit',
                child: true,
                results: false,
                run: ->(_) { Host.quit },
                check: lambda { |_|
                  settings = File.join(Host.documents_folder, 'CarvexLite', 'settings', 'settings.bin')
                  state = [Host.quit?, M.onTimer, File.file?(settings)]
                  state == [true, false, true] ? nil : "after the quit (quit, onTimer, settings written): #{state.inspect}"
                } },
    'move_result' => { what: "Host.move of tree 0's result group (the second tree's operand)",
                       template: :two,
                       prepare: ->(c) { c.note = c.result(0).transformation.origin.to_a },
                       run: ->(c) { Host.move(c.result(0), moved(c.result(0), [0, 0, 5])) },
                       check: lambda { |c|
                         group = c.bound(ids[:r]).first
                         origin = group&.transformation&.origin&.to_a&.map { |v| v.round(6) }
                         wanted = c.note.zip([0, 0, 5]).map { |a, b| (a + b).round(6) }
                         group&.get_attribute(TAGS, 'GenerationID') == 0 && origin == wanted ? nil : "operand #{ids[:r]} is bound to #{group.inspect} at #{origin.inspect}, not at #{wanted.inspect}"
                       } },
    'erase_result' => { what: "Host.erase of tree 0's result group (the second tree's operand)",
                        template: :two,
                        run: ->(c) { Host.erase(c.result(0), step: 'Erase') },
                        check: ->(c) { c.bound(ids[:r]).empty? ? nil : 'the erased result group is back, bound' } }
  }.freeze

  # The item of node `id` among `items` ([id, label, expanded, children]), at any depth.
  def self.item(items, id)
    items.each do |entry|
      return entry if entry[0] == id

      found = item(entry[3], id)
      return found if found
    end
    nil
  end

  # Answers the problems of one case, as texts (none: the case passed).
  def self.run_case(starter, point, action)
    Case.new(starter.to_sym, point, action).run
  end

  class Case
    attr_reader :starter, :point, :action, :problems, :model
    attr_accessor :other, :answer, :note, :elsewhere

    def initialize(starter, point_name, action_name)
      raise ArgumentError, "no starter #{starter}" unless %i[update_tool timer].include?(starter)

      @starter = starter
      @point = POINTS.fetch(point_name) { raise ArgumentError, "no re-entry point #{point_name}" }
      @action = ACTIONS.fetch(action_name) { raise ArgumentError, "no action #{action_name}" }
      @problems = []
    end

    def run
      start_fresh
      open_case_model
      @point[:prepare]&.call(self)
      @action[:prepare]&.call(self)
      hook = arm
      start
      settle
      @action[:after]&.call(self)
      check(hook)
      @problems
    rescue StandardError, ScriptError => e
      @problems << "the case stopped: #{e.class}: #{e.message} (#{e.backtrace&.first(4)&.join(' < ')})"
    ensure
      hook&.cancel
    end

    # ---- The model ----

    def solid(name)
      @model.entities.find do |e|
        e.is_a?(Sketchup::Group) && e.name == name && e.get_attribute(TAGS, 'GenerationID').nil?
      end
    end

    def result(tree) = Reentry.result_groups(@model, tree).first

    # The elements bound to node `id`.
    def bound(id)
      @model.entities.select do |e|
        (e.is_a?(Sketchup::Group) || e.is_a?(Sketchup::ComponentInstance)) &&
          Array(e.get_attribute(TAGS, 'TreeDataIDs')).include?(id)
      end
    end

    # Back to the case's model after the action made another one active: its window shown, and
    # with the automatic update off one Update.
    def return_to_case_model
      @elsewhere = [Host.active_model.equal?(@other), W.items.size]
      return unless @model.valid?

      Host.activate_model(@model)
      M.run unless W.shown
      click(UPDATE) unless @starter == :timer
      settle
    end

    private

    def start_fresh
      Host.calls.clear
      Host.status_texts.clear
      Host.messageboxes.clear
      Host.messagebox_answers.clear
      @errors_before = Host.errors.size
      @log_before = File.size?(Reentry.log_path) || 0
    end

    def open_case_model
      @other = Host.new_model if @action[:other_model]
      @model = Host.open_model(Reentry.templates.fetch(@action[:template] || @point[:template] || :one))
      (Host.models - [@model, @other]).each { |m| Host.close_model(m) }
      M.run
      raise 'the window is not shown' unless W.shown

      auto = W.tools.assoc(AUTO_UPDATE)[2]
      click(AUTO_UPDATE) if auto != (@starter == :timer)
      click(UPDATE)
      raise "the first update did not end well: #{Reentry.last_status}" unless Reentry.last_status == 'Carvex: done'

      b = solid('B')
      Host.move(b, Reentry.moved(b, B_MOVE), step: 'Move')
    end

    def arm
      owner, name, options = @point[:hook]
      Host.on_call(owner, name, **options) do
        @answer = @action[:run].call(self)
      rescue StandardError, ScriptError => e
        @problems << "the action failed: #{e.class}: #{e.message} (#{e.backtrace&.first(3)&.join(' < ')})"
      end
    end

    def start
      case @starter
      when :update_tool then @problems << 'the Update tool was disabled' unless W.click_tool(UPDATE)
      when :timer then Host.timers.advance(0.1)
      end
    end

    # The update has returned; what waits in the toolkit's queue and a few timer ticks run.
    def settle
      4.times do
        Host.timers.advance(0.1)
        ReentryTest.pump
      end
    end

    def check(hook)
      @problems << 'the re-entry point was never reached' unless hook.fired?
      ([@model, @other] + Host.models).compact.uniq.each do |m|
        @problems << "host operations left open: #{m.open_operations.inspect}" unless m.open_operations.empty?
      end
      Host.errors.drop(@errors_before).each do |e|
        @problems << "the host caught an error: #{e.class}: #{e.message} (#{e.backtrace&.first(3)&.join(' < ')})"
      end
      new_log_lines.each { |line| @problems << "the log says: #{line}" if line.include?(' failed: ') && !line.start_with?('Carvex:') }
      @problems.concat(Array(@action[:check]&.call(self)).compact) if hook.fired?
      check_results unless @action[:results] == false
    end

    def new_log_lines
      path = Reentry.log_path
      return [] unless File.file?(path)

      File.open(path, 'rb') do |f|
        f.seek(@log_before)
        f.read.to_s.force_encoding(Encoding::UTF_8).lines.map(&:chomp)
      end
    end

    # Every tree's result group against what the tree gives for the current operands, and the
    # status text against what failed.
    def check_results
      unless Host.active_model.equal?(@model)
        @problems << "the case's model is not the active one"
        return
      end
      oracle = Oracle.new(@model, W.items)
      expected = oracle.expected
      @problems.concat(oracle.problems)
      expected.each do |tree, region|
        next if region == :failed

        groups = Reentry.result_groups(@model, tree)
        @problems << "tree #{tree} has #{groups.size} result groups" if groups.size > 1
        have = groups.first && Measure.of(groups.first)
        want = Region.measure(region)
        next if want[0].zero? && (have.nil? || have[0].zero?)

        if have.nil?
          @problems << "tree #{tree} has no result group; its result has volume #{want[0].round(6)}"
        elsif !Measure.same?(have, want)
          @problems << "tree #{tree}'s result group holds volume #{have[0].round(6)} within #{have[1..].inspect}; " \
                       "its result for the current operands has volume #{want[0].round(6)} within #{want[1..].inspect}"
        end
      end
      status = Reentry.last_status
      failing = expected.select { |_, region| region == :failed }.keys
      if !failing.empty?
        @problems << "tree(s) #{failing.inspect} cannot be computed, yet the status says #{status.inspect}" unless status.to_s.include?('failed')
      elsif status.nil? || status.include?('failed') || status.start_with?(Reentry::EXTRACTING, Reentry::PROGRESS, Reentry::GENERATING)
        @problems << "every result is current, yet the status says #{status.inspect}"
      end
    end
  end

  # What each tree gives for the current operands, from the window's trees and the solids bound
  # to the operands (axis-aligned boxes, or result groups of other trees, placed by a translation):
  # a region expression, :failed (an operand is not solid) or nil (no result). The evaluation
  # follows the product's rules: an unbound operand takes no part (a placeholder), nor does an
  # operation with fewer than two operands or with placeholders only; a tree gives its first
  # child's result.
  class Oracle
    attr_reader :problems

    def initialize(model, items)
      @model = model
      @items = items
      @nodes = {}
      @memo = {}
      @problems = []
      index(items, 0)
    end

    def expected = @items.to_h { |id, *| [id, tree(id)] }

    private

    def index(items, depth)
      items.each do |id, label, _, children|
        kind = if depth.zero? then :tree
               elsif OPERATIONS.include?(label) then :operation
               else :operand
               end
        @nodes[id] = [kind, label, children.map(&:first)]
        index(children, depth + 1)
      end
    end

    def tree(id)
      return @memo[id] if @memo.key?(id)

      @memo[id] = :failed # a tree that reaches itself
      children = @nodes.fetch(id)[2]
      result = children.empty? ? nil : node(children.first)
      @memo[id] = result == :placeholder ? :empty : result
    end

    def node(id)
      kind, label, children = @nodes.fetch(id)
      return operand(id) if kind == :operand

      results = children.map { |child| node(child) }
      return :failed if results.include?(:failed)
      return :placeholder if children.size < 2 || results.all?(:placeholder)

      [:op, label, results.reject { |r| r == :placeholder }]
    end

    def operand(id)
      bound = @model.entities.select do |e|
        (e.is_a?(Sketchup::Group) || e.is_a?(Sketchup::ComponentInstance)) &&
          Array(e.get_attribute(TAGS, 'TreeDataIDs')).include?(id)
      end
      return :placeholder if bound.empty?

      @problems << "operand #{id} is bound to #{bound.size} elements" if bound.size > 1
      element = bound.first
      generation = element.get_attribute(TAGS, 'GenerationID')
      if generation && @nodes.key?(generation)
        inner = tree(generation)
        return inner if inner == :failed
        return :empty if inner.nil? || inner == :empty

        return [:shift, element.transformation.origin.to_a, inner]
      end
      return :failed unless solid?(element)

      box = element.bounds
      [:box, box.min.to_a, box.max.to_a]
    end

    def solid?(element)
      entities = element.is_a?(Sketchup::Group) ? element.entities : element.definition.entities
      entities.grep(Sketchup::Face).any? && entities.grep(Sketchup::Edge).none? { |e| e.faces.length.odd? }
    end
  end

  # Volume and bounds of a region expression, on the grid of its boxes' sides.
  module Region
    def self.boxes(expr, shift = [0, 0, 0], out = [])
      return out if expr == :empty || expr.nil?

      case expr[0]
      when :box then out << [expr[1].zip(shift).map(&:sum), expr[2].zip(shift).map(&:sum)]
      when :shift then boxes(expr[2], shift.zip(expr[1]).map(&:sum), out)
      when :op then expr[2].each { |part| boxes(part, shift, out) }
      end
      out
    end

    def self.inside?(expr, point, shift = [0, 0, 0])
      return false if expr == :empty || expr.nil?

      case expr[0]
      when :box then (0..2).all? { |k| expr[1][k] + shift[k] < point[k] && point[k] < expr[2][k] + shift[k] }
      when :shift then inside?(expr[2], point, shift.zip(expr[1]).map(&:sum))
      when :op
        parts = expr[2]
        case expr[1]
        when 'union' then parts.any? { |p| inside?(p, point, shift) }
        when 'intersection' then parts.all? { |p| inside?(p, point, shift) }
        when 'difference' then inside?(parts[0], point, shift) && parts.drop(1).none? { |p| inside?(p, point, shift) }
        when 'symmetric difference' then parts.count { |p| inside?(p, point, shift) }.odd?
        else raise ArgumentError, "unknown operation #{expr[1]}"
        end
      end
    end

    # [volume, low corner, high corner] (corners nil when empty).
    def self.measure(expr)
      all = boxes(expr)
      axes = (0..2).map { |k| all.flat_map { |lo, hi| [lo[k].round(9), hi[k].round(9)] }.uniq.sort }
      volume = 0.0
      low = nil
      high = nil
      axes[0].each_cons(2) do |x0, x1|
        axes[1].each_cons(2) do |y0, y1|
          axes[2].each_cons(2) do |z0, z1|
            next unless inside?(expr, [(x0 + x1) / 2.0, (y0 + y1) / 2.0, (z0 + z1) / 2.0])

            volume += (x1 - x0) * (y1 - y0) * (z1 - z0)
            low = [x0, y0, z0].zip(low || [x0, y0, z0]).map(&:min)
            high = [x1, y1, z1].zip(high || [x1, y1, z1]).map(&:max)
          end
        end
      end
      [volume, low, high]
    end
  end

  # Volume and bounds of what a result group holds, in its own coordinates (where the result's
  # points are the operands' model coordinates).
  module Measure
    def self.of(group)
      points = points(group.entities, Geom::Transformation.new)
      return [0.0, nil, nil] if points.empty?

      [volume(group.entities), (0..2).map { |k| points.map { |p| p[k] }.min }, (0..2).map { |k| points.map { |p| p[k] }.max }]
    end

    def self.points(entities, placed)
      entities.flat_map do |e|
        case e
        when Sketchup::Group then points(e.entities, placed * e.transformation)
        when Sketchup::Face then e.vertices.map { |v| (placed * v.position).to_a }
        else []
        end
      end
    end

    def self.same?(have, want)
      return false unless (have[0] - want[0]).abs <= EPSILON * [1.0, want[0].abs].max
      return have[1].nil? && want[1].nil? if have[1].nil? || want[1].nil?

      (have[1] + have[2]).zip(want[1] + want[2]).all? { |a, b| (a - b).abs <= EPSILON * [1.0, b.abs].max }
    end
  end
end
