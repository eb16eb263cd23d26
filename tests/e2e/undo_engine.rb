# Runs a sequence of user actions in the host on a model opened fresh from a template, with the
# automatic update on or off, and takes down what the user would see after each action; compares
# a run with the automatic update on against the same actions with it off followed by one Update
# (the oracle). Loaded inside the host stand-in by tests/e2e/undo_property_test.rb and
# undo_steps_test.rb.
#
# The template (UndoEngine.build_template): four named solids, A = [0,2]^3 (bound to operand 2),
# B = [1,3]^3 (operand 3), a slab under them (operand 7) and a spare bar (unbound), each painted
# with a material of its own; tree 0 unites A and B, tree 4 unites tree 0's result group
# (operand 6) with the slab; both results written.
# Every solid and result group of the template carries a mark of the test's own ("A", "B", "Slab",
# "Spare", "R0", "R4"), which copies and pastes keep: actions name their element by that mark
# (the first element with it, in the model's order) or by a number (the element at that place
# among all marked ones, counted round), so that an action finds the same element in both runs.
# Groups the product writes carry no mark.
#
# Cut, Copy and Edit > Copy in the model take solids only: a copy of a result group keeps what the
# group showed when it was copied, which with the automatic update off is an older result by
# design, and a second paste of a cut one is such a copy. Erase and Move take result groups too.
#
# An action is a JSON array, [kind, *parameters]:
#   ["move", element, direction]      the host's Move of the element by DIRECTIONS[direction]
#   ["erase" | "cut" | "copy", element] Erase, Cut, Copy (a copy placed 3 above) as host steps
#   ["paste"]                         Paste of the clipboard into the model, as a host step
#   ["clip", "this" | "other", element] Edit > Copy in this model or the other one (no step)
#   ["remove", node]                  Remove in the window, the question answered Yes
#   ["drag", node, node]              a node dragged onto another in the window
#   ["edit", node, values]            Edit Element with values: {"operation" => kind} (operations),
#                                     {"active" => bool} (trees, operations), {"name" => text} (trees)
#   ["pick", node, element]           the operand's Edit starts the pick tool, which picks the element
#   ["switch", element or nil, action or nil] the user switches to the other model (Edit > Copy of
#                                     the element there when given) and back, does the action (with
#                                     the model's window hidden, as it is after the switch), and
#                                     shows the window again
#   ["undo"], ["redo"]                Edit > Undo, Edit > Redo
#   ["other_solid", name, lo, hi, attributes] a script adds a marked box solid to the other model
# A node is a number (the node at that place among the candidates the action takes, counted round)
# or "#<id>". An action whose element or node does not exist does nothing ("skipped").

require_relative '../../scripts/session_helpers'
require_relative '../../scripts/model_measures'
require 'json'

module UndoEngine
  MARK = 'UndoEngine'
  ENGINE = 'CarvexSketchup'
  DIRECTIONS = [[1, 0, 0], [0, 1, 0], [0, 0, -1], [-1, 0, 0], [0.5, 0.5, 0]].freeze
  COPY_OFFSET = [0, 0, 3].freeze
  TREES = [0, 4].freeze
  OPERATIONS = [1, 5].freeze
  OPERANDS = [2, 3, 6, 7].freeze
  OK_BUTTON = 5100
  RESULT_MARKS = %w[R0 R4].freeze

  SOLIDS = [
    ['A', [0, 0, 0], [2, 2, 2], [2], [200, 60, 60]],
    ['B', [1, 1, 1], [3, 3, 3], [3], [60, 60, 200]],
    ['Slab', [-1, -1, -1], [4, 4, 0.5], nil, [128, 128, 128]],
    ['Spare', [5, 0, 0], [7, 1, 1], nil, [60, 160, 60]]
  ].freeze

  module_function

  def extension = CarvexLite
  def window = CarvexLite::WindowTest

  def mark(e) = e.get_attribute(MARK, 'mark')
  def tag(e, key) = e.get_attribute(ENGINE, key)
  def groups(model) = model.entities.to_a.select { |e| e.is_a?(Sketchup::Group) || e.is_a?(Sketchup::ComponentInstance) }

  # The template, saved to `path`; the host is left without the model. `materials`: whether the
  # solids are painted (each with a material of its own name).
  def build_template(path, materials: true)
    model = Host.new_model
    extension.onTimer
    made = SOLIDS.to_h do |name, lo, hi, ids, color|
      group = solid(model, lo, hi, ids)
      group.name = name
      if materials
        group.material = model.materials.add(name)
        group.material.color = color
      end
      group.set_attribute(MARK, 'mark', name)
      [name, group]
    end
    extension.run unless window.shown
    click(WindowTools::UPDATE)
    r0 = result_group(model, 0)
    tree = add(WindowTools::TREE)
    operation = add(WindowTools::OPERATION, tree)
    operands = [add(WindowTools::OPERAND, operation), add(WindowTools::OPERAND, operation)]
    raise "unexpected ids #{[tree, operation, *operands]}" unless [tree, operation, *operands] == [4, 5, 6, 7]

    pick(6, r0)
    pick(7, made['Slab'])
    click(WindowTools::UPDATE)
    { 'R0' => 0, 'R4' => 4 }.each do |name, id|
      group = result_group(model, id) or raise "tree #{id} wrote no result"
      group.set_attribute(MARK, 'mark', name)
    end
    raise "making the template raised: #{Host.errors.map(&:message).join('; ')}" unless Host.errors.empty?

    model.save(path)
    Host.close_model(model)
    path
  end

  def result_group(model, id) = groups(model).find { |g| tag(g, 'GenerationID') == id }

  # ---- One run ----

  class Run
    attr_reader :model, :other

    # Whether the automatic update is on, as last set (nil: not known yet).
    @auto_setting = nil
    class << self
      attr_accessor :auto_setting
    end

    # `other`: whether the other model is opened too (before the model, from the same template).
    def initialize(template, auto:, other: true)
      @template = template
      @auto = auto
      @with_other = other
    end

    def start
      Host.clear_clipboard
      set_auto(@auto)
      Host.errors.clear # an earlier run's were taken down with its state
      @raised = []
      @inactive = [] # trees made inactive in Edit Element
      @other = Host.open_model(@template) if @with_other
      @model = Host.open_model(@template)
      show_window
      self
    end

    # The automatic update's setting (one for every model) is set in a model of its own: turning
    # it on runs an Update.
    def set_auto(on)
      return if Run.auto_setting == on

      scratch = Host.new_model
      UndoEngine.extension.onTimer
      checked = UndoEngine.window.tools.assoc(WindowTools::AUTO_UPDATE)[2]
      click(WindowTools::AUTO_UPDATE) if checked != on
      Host.close_model(scratch)
      Run.auto_setting = on
    end

    def show_window
      UndoEngine.extension.onTimer
      UndoEngine.extension.run unless UndoEngine.window.shown
      settle
    end

    # The host's timer ticks (with the automatic update on, the update runs in them).
    def settle
      2.times { UndoEngine.extension.onTimer }
    end

    def finish
      [@model, @other].each { |m| Host.close_model(m) if m&.valid? }
      Host.calls.clear # a long session would keep every call
      Host.status_texts.clear
      Host.messageboxes.clear
      Host::NativeEvents.pump # lets the toolkit delete the dropped windows
    end

    # ---- Actions ----

    # Performs one action; answers what the user saw it answer (a step name, whether a dialog or
    # pick ended well, "skipped", ...).
    # An action that raises (a step of the window's test seam that finds no window, say) counts
    # as an error of the run.
    def perform(action)
      kind, *args = action
      answer = begin
        send("do_#{kind}", *args)
      rescue StandardError => e
        @raised << "#{action.to_json} raised #{e.class}: #{e.message} (#{e.backtrace&.first})"
        'raised'
      end
      settle
      answer
    end

    def marked(model = @model) = UndoEngine.groups(model).select { |g| UndoEngine.mark(g) }

    # The element an action names. `solids`: only solids, no result group of the template nor a
    # copy of one.
    def element(ref, model = @model, solids: false)
      candidates = marked(model)
      candidates = candidates.reject { |g| RESULT_MARKS.include?(UndoEngine.mark(g)) } if solids
      return nil if candidates.empty?

      ref.is_a?(String) ? candidates.find { |g| UndoEngine.mark(g) == ref } : candidates[ref % candidates.size]
    end

    # An element as the answers name it: its mark, and which of the elements with that mark it
    # is when there are several ("A 2").
    def label(element, model = @model)
      mark = UndoEngine.mark(element)
      same = marked(model).select { |g| UndoEngine.mark(g) == mark }
      same.size > 1 ? "#{mark} #{same.index(element) + 1}" : mark
    end

    def node_ids = item_ids(UndoEngine.window.items)

    def node(ref, kinds)
      present = node_ids
      return (present.include?(ref[1..].to_i) ? ref[1..].to_i : nil) if ref.is_a?(String)

      candidates = kinds.nil? ? present : present & kinds
      candidates.empty? ? nil : candidates[ref % candidates.size]
    end

    def shape(items = UndoEngine.window.items)
      items.map { |id, _, _, children| children.empty? ? id.to_s : "#{id}(#{shape(children)})" }.join(' ')
    end

    def do_move(ref, direction)
      target = element(ref) or return 'skipped'
      said = "moved #{label(target)} by #{DIRECTIONS.fetch(direction)}"
      Host.move(target, Geom::Transformation.translation(DIRECTIONS.fetch(direction)) * target.transformation,
                step: 'Move')
      said
    end

    def do_erase(ref)
      target = element(ref) or return 'skipped'
      said = "erased #{label(target)}"
      Host.erase(target, step: 'Erase')
      said
    end

    def do_cut(ref)
      target = element(ref, solids: true) or return 'skipped'
      said = "cut #{label(target)}"
      Host.cut(target, step: 'Cut')
      said
    end

    def do_copy(ref)
      target = element(ref, solids: true) or return 'skipped'
      said = "copied #{label(target)}"
      Host.copy(target, Geom::Transformation.translation(COPY_OFFSET) * target.transformation, step: 'Copy')
      said
    end

    def do_paste
      "pasted #{UndoEngine.mark(Host.paste(@model, step: 'Paste'))}"
    rescue ArgumentError
      'nothing to paste'
    end

    def do_clip(where, ref)
      target = (where == 'other' ? element(ref, @other) : element(ref, solids: true)) or return 'skipped'
      Host.copy_to_clipboard(target)
      "copied #{label(target, where == 'other' ? @other : @model)} of #{where == 'other' ? 'the other' : 'this'} model to the clipboard"
    end

    def do_remove(ref)
      id = node(ref, nil) or return 'skipped'
      window = UndoEngine.window
      window.select([id])
      click(WindowTools::REMOVE)
      "removed #{id}: #{shape}"
    end

    def do_drag(from_ref, to_ref)
      from = node(from_ref, nil)
      to = node(to_ref, nil)
      return 'skipped' unless from && to

      "dragged #{from} onto #{to}: #{UndoEngine.window.drag(from, to) ? 'started' : 'not started'}, #{shape}"
    end

    def do_edit(ref, values)
      kinds = if values.key?('operation') then OPERATIONS
              elsif values.key?('name') then TREES
              else TREES + OPERATIONS
              end
      id = node(ref, kinds) or return 'skipped'
      window = UndoEngine.window
      window.answer_edit(values)
      window.select([id])
      click(WindowTools::MODIFY)
      _, _, button, problem = window.last_edit
      return "dialog: #{window.last_edit.inspect}" unless button == OK_BUTTON && problem.empty?

      if TREES.include?(id) && values.key?('active')
        values['active'] ? @inactive.delete(id) : (@inactive |= [id])
      end
      "edited #{id}: #{values.to_json}"
    end

    def do_pick(ref, element_ref)
      id = node(ref, OPERANDS) or return 'skipped'
      target = element(element_ref) or return 'skipped'
      boxes = Host.messageboxes.size
      pick(id, target)
      @model.select_tool(nil) unless @model.selected_tool.nil? # the user leaves a refused pick
      "#{Host.messageboxes.size > boxes ? 'refused' : 'picked'} #{label(target)} for #{id}"
    end

    # Back in the model the window is hidden (the model's object is made anew): the action
    # `after` (when given) runs before the user shows it again.
    def do_switch(ref, after = nil)
      Host.activate_model(@other)
      UndoEngine.extension.onTimer
      if ref
        target = element(ref, @other)
        Host.copy_to_clipboard(target) if target
      end
      Host.activate_model(@model)
      UndoEngine.extension.onTimer
      kind, *args = after
      answer = after && send("do_#{kind}", *args)
      show_window
      ['switched', answer]
    end

    def do_undo = Host.undo(@model)
    def do_redo = Host.redo(@model)

    def do_other_solid(name, lo, hi, attributes)
      group = solid(@other, lo, hi)
      group.name = name
      group.set_attribute(MARK, 'mark', name)
      attributes.each { |key, value| group.set_attribute(ENGINE, key, value) }
      'made'
    end

    # ---- What the user sees ----

    # The undo and redo lists (step names) and the trees' shape.
    def lists
      { 'undo' => @model.undo_steps.map(&:first), 'redo' => @model.redo_steps.map(&:first), 'trees' => shape }
    end

    # The operands (every group that is no result group), the result groups, and what must hold
    # after every action: no host operation open, no error, no solid bound to a node that is gone.
    # Only trees that are there and active write their results: the group of any other tag keeps
    # what it held when its tree last wrote it, which depends on when updates ran; of such a group
    # only what the user's steps decide counts.
    #
    # What one Update cannot decide is history, and left out: a result group of a tree that writes
    # nothing (no longer there, or inactive) holds what its tree last wrote, or is there at all only
    # because its tree once wrote it; a tree that takes such a group's result (directly or through
    # other trees) makes its own from that history. An emptied result group shows what no group
    # shows: nothing.
    def state
      Host.quietly do
        nodes = node_ids
        writing = UndoEngine.window.items.map(&:first) - @inactive
        all_groups = UndoEngine.groups(@model)
        history = history_trees(all_groups, writing)
        writing -= history
        operands, results = all_groups.partition { |g| UndoEngine.tag(g, 'GenerationID').nil? }
        results = results.select do |g|
          tag = UndoEngine.tag(g, 'GenerationID')
          (writing.include?(tag) || history.include?(tag)) && !faces(g.entities).empty?
        end
        dangling = (operands + results).filter_map do |g|
          ids = UndoEngine.tag(g, 'TreeDataIDs')
          gone = ids.is_a?(Array) ? ids.select { |i| i.is_a?(Integer) && !nodes.include?(i) } : []
          [UndoEngine.mark(g), gone] unless gone.empty?
        end
        { 'operands' => operands.map { |g| operand(g) }.sort_by(&:to_json),
          'results' => results.map { |g| result(g, writing) }.sort_by(&:to_json),
          'open' => @model.open_operations.dup,
          'dangling' => dangling,
          'errors' => Host.errors.map { |e| "#{e.class}: #{e.message}" } + @raised }
      end
    end

    # The trees whose results are made from history: those that take the result of a tree that
    # writes nothing, and those that take theirs.
    def history_trees(all_groups, writing)
      tree_of = {}
      UndoEngine.window.items.each { |id, _, _, children| ([id] + item_ids(children)).each { |n| tree_of[n] = id } }
      feeds = all_groups.flat_map do |g|
        source = UndoEngine.tag(g, 'GenerationID')
        ids = UndoEngine.tag(g, 'TreeDataIDs')
        next [] if source.nil? || !ids.is_a?(Array)

        ids.filter_map { |id| tree_of[id] && [source, tree_of[id]] }
      end
      history = []
      loop do
        more = feeds.filter_map { |source, fed| fed if (!writing.include?(source) || history.include?(source)) && !history.include?(fed) }.uniq
        break if more.empty?

        history.concat(more)
      end
      history
    end

    def operand(g)
      { 'mark' => UndoEngine.mark(g), 'name' => g.name, 'ids' => UndoEngine.tag(g, 'TreeDataIDs'),
        'place' => g.transformation.to_a.map { |v| v.round(6) },
        'faces' => faces(g.entities).size, 'volume' => volume(g.entities).round(6),
        'material' => g.material&.name }
    end

    # The faces under the entities, nested groups included (a result group holds one group per
    # material), with the material each shows (its own, or that of the group around it).
    def faces(entities, material = nil)
      entities.flat_map do |e|
        case e
        when Sketchup::Face then [[e, e.material&.name || material]]
        when Sketchup::Group then faces(e.entities, e.material&.name || material)
        else []
        end
      end
    end

    # A result group's content in its own coordinates (where the result's solids lie). The place
    # of a group the product made depends on the result it first held: with the automatic update
    # that is an earlier result than one Update writes, so only the place of a group of the
    # template (or a copy of one) counts.
    def result(g, writing)
      tag = UndoEngine.tag(g, 'GenerationID')
      mark = UndoEngine.mark(g)
      placed = { 'tag' => tag, 'mark' => mark, 'ids' => UndoEngine.tag(g, 'TreeDataIDs'),
                 'place' => mark && g.transformation.to_a.map { |v| v.round(6) } }
      return placed.merge('written' => false) unless writing.include?(tag)

      faces = faces(g.entities, g.material&.name)
      bounds = g.bounds
      origin = g.transformation.origin.to_a
      content = bounds.empty? ? [] : [bounds.min.to_a, bounds.max.to_a].flat_map { |p| p.zip(origin).map { |v, o| (v - o).round(6) } }
      placed.merge('name' => g.name, 'volume' => volume([g]).round(6), 'faces' => faces.size, 'content' => content,
                   'materials' => faces.map(&:last).uniq.compact.sort)
    end
  end

  # ---- Runs and their comparison ----

  # Whether the actions need the other model.
  def other?(actions)
    actions.any? { |kind, *args| %w[switch other_solid].include?(kind) || (kind == 'clip' && args[0] == 'other') }
  end

  # The run with the automatic update on: after the opening and after each action, the answer,
  # the lists and the state.
  def run_on(template, actions)
    run = Run.new(template, auto: true, other: other?(actions))
    run.start
    observations = [{ 'answer' => nil }.merge(run.lists).merge(run.state)]
    actions.each do |action|
      answer = run.perform(action)
      observations << { 'answer' => answer }.merge(run.lists).merge(run.state)
    end
    observations
  ensure
    run&.finish
  end

  # The first `count` actions with the automatic update off, then one Update: the answer of the
  # last action and the lists before the Update, the state after it.
  def run_off(template, actions, count)
    run = Run.new(template, auto: false, other: other?(actions))
    run.start
    answer = nil
    actions.first(count).each { |action| answer = run.perform(action) }
    seen = { 'answer' => answer }.merge(run.lists)
    Host.status_texts.clear
    click(WindowTools::UPDATE)
    seen.merge(run.state).merge('failed' => Host.status_texts.grep(/fail/).uniq,
                                'nothing' => Host.status_texts.any? { |t| t.start_with?('Carvex: nothing to update') })
  ensure
    run&.finish
  end

  # Where the automatic update's run differs from the oracle: { key => [on, off] }, and what
  # must hold in either run. When the oracle's Update failed, a tree that failed wrote nothing:
  # then only what the user's steps decide of result groups counts.
  def differences(on, off)
    # An Update with nothing bound writes nothing: what the result groups hold then is history.
    if off['nothing']
      on, off = [on, off].map { |seen| seen.merge('results' => []) }
    end
    unless off['failed'].empty?
      on, off = [on, off].map { |seen| seen.merge('results' => seen['results'].map { |r| r.slice('tag', 'mark', 'ids', 'place') }.sort_by(&:to_json)) }
    end
    keys = %w[answer undo redo trees operands results]
    diffs = keys.reject { |k| on[k] == off[k] }.to_h { |k| [k, [on[k], off[k]]] }
    { 'on' => on, 'off' => off }.each do |run, seen|
      %w[open dangling errors].each do |k|
        diffs["#{k} (#{run})"] = seen[k] unless seen[k].empty?
      end
    end
    diffs
  end

  # Compares after every action, up to the first difference. Answers { "step" => index of the
  # action (0: the opened model, 1: after the first action; nil: none differs), "differences",
  # "seconds" }; with `all` every prefix is run and the answer holds the observations of both
  # runs ("on", "off") after every action.
  def check(template, actions, all: false)
    started = Host.clock
    on = run_on(template, actions)
    offs = []
    step = nil
    (0..actions.size).each do |count|
      offs << run_off(template, actions, count)
      next if step || differences(on[count], offs.last).empty?

      step = count
      break unless all
    end
    found = step && differences(on[step], offs[step])
    { 'step' => step, 'differences' => found, 'described' => found && describe(found),
      'answers' => on.drop(1).map { |seen| seen['answer'] },
      'seconds' => (Host.clock - started).round(3) }.merge(all ? { 'on' => on, 'off' => offs } : {})
  end

  # The differences as lines of text: of the operands and result groups those that only one run
  # has. The answer, the lists and the trees of the run with the update off are those before its
  # Update.
  def describe(found)
    found.flat_map do |key, value|
      next ["#{key}: #{value.to_json}"] if key.include?('(')

      on, off = value
      if %w[operands results].include?(key)
        ["#{key} only with the automatic update on: #{(on - off).to_json}",
         "#{key} only with it off, then Update:    #{(off - on).to_json}"]
      else
        ["#{key} with the automatic update on: #{on.to_json}", "#{key} with it off:                  #{off.to_json}"]
      end
    end
  end
end
