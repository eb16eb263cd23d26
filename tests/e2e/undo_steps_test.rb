# The user's undo steps with the automatic update on, and elements pasted from another model: one
# row per fault, each a fixed sequence of actions (tests/e2e/undo_engine.rb: the actions and the
# template they start from) run with the automatic update on, compared after every action with the
# same actions with it off followed by one Update, and checked for what the user must see.
#
# The template: tree 0 = A ∪ B (A = [0,2]^3 bound to operand 2, B = [1,3]^3 to operand 3, volume
# 15), tree 4 = tree 0's result group (operand 6) ∪ a slab (operand 7); a spare bar bound to none.
# Its solids are not painted here: each row shows the one fault it is about.

require_relative 'test_helper'

class UndoStepsTest < E2E::Test
  ENGINE = File.join(__dir__, 'undo_engine.rb')

  # [name, actions, { step => check }]: a check gets what the user saw after that action (the
  # answer of the action, the undo and redo lists, the operands and result groups) and answers
  # nil when it holds, or what is wrong.
  ROWS = [
    ['an operand moved, then Edit Element: Undo takes back the move alone and Redo brings it back',
     [['move', 'Spare', 0], ['edit', '#1', { 'operation' => 'difference' }], ['undo'], ['redo']],
     { 3 => ->(s) { shows(s, answer: 'Move', undo: [], redo: ['Move']) },
       4 => ->(s) { shows(s, answer: 'Move', undo: ['Move'], redo: []) || place(s, 'Spare', [1, 0, 0]) }}],
    ['a Copy step, then an operation changed: Undo takes back the copy and Redo brings it back',
     [['copy', 'A'], ['edit', '#1', { 'operation' => 'intersection' }], ['undo'], ['redo']],
     { 3 => ->(s) { shows(s, answer: 'Copy', undo: [], redo: ['Copy']) || count(s, 'A', 1) },
       4 => ->(s) { shows(s, answer: 'Copy', undo: ['Copy'], redo: []) || count(s, 'A', 2) }}],
    ['an unrelated Erase, then a pick: Undo takes back the pick alone, the next Undo the Erase',
     [['erase', 'Spare'], ['pick', '#3', 'A'], ['undo'], ['undo']],
     { 2 => ->(s) { ids(s, 'A', [2, 3]) || ids(s, 'B', []) },
       3 => ->(s) { count(s, 'Spare', 0) || ids(s, 'A', [2]) || ids(s, 'B', [3]) },
       4 => ->(s) { shows(s, answer: 'Erase') || count(s, 'Spare', 1) }}],
    ['the result group erased, an operand moved: Undo and Redo of the move, then of the erase',
     [['erase', 'R4'], ['move', 'B', 0], ['undo'], ['redo'], ['undo'], ['undo'], ['redo']],
     { 3 => ->(s) { shows(s, answer: 'Move', undo: ['Erase'], redo: ['Move']) },
       4 => ->(s) { shows(s, answer: 'Move', undo: %w[Erase Move], redo: []) },
       6 => ->(s) { shows(s, answer: 'Erase', undo: [], redo: %w[Move Erase]) || result(s, 4, mark: 'R4') },
       7 => ->(s) { shows(s, answer: 'Erase', undo: ['Erase'], redo: ['Move']) || result(s, 4, mark: nil) }}],
    ['Remove of a bound operand, then Undo: the user\'s step is undone and nothing is bound to the removed node',
     [['move', 'Spare', 0], ['remove', '#3'], ['undo'], ['redo']],
     { 3 => ->(s) { shows(s, answer: 'Move', undo: [], redo: ['Move']) || ids(s, 'B', []) },
       4 => ->(s) { shows(s, answer: 'Move', undo: ['Move'], redo: []) || ids(s, 'B', []) }}],
    ['after switching models, Undo of an erased operand brings it back bound',
     [['erase', 'A'], ['switch', nil, ['undo']]],
     { 2 => ->(s) { shows(s, answer: ['switched', 'Erase']) || ids(s, 'A', [2]) || result(s, 0, volume: 15) }}],
    ['after switching models, Undo of an erased result group brings it back tagged',
     [['erase', 'R4'], ['switch', nil, ['undo']]],
     { 2 => ->(s) { shows(s, answer: ['switched', 'Erase']) || result(s, 4, mark: 'R4') }}],
    ['a bar tagged 0 and a plate bound to [2], pasted from another model with the same ids, ' \
     'after the result group and the solid of operand 2 were erased: both arrive untagged and unbound',
     [['other_solid', 'Bar', [10, 0, 0], [15, 1, 1], { 'GenerationID' => 0 }],
      ['other_solid', 'Plate', [10, 3, 0], [14, 5, 0.5], { 'TreeDataIDs' => [2] }],
      ['erase', 'R0'], ['erase', 'A'],
      ['clip', 'other', 'Bar'], ['paste'], ['clip', 'other', 'Plate'], ['paste']],
     { 8 => lambda do |s|
       ids(s, 'Bar', nil) || ids(s, 'Plate', nil) || count(s, 'Bar', 1) ||
         operand_value(s, 'Bar', 'volume', 5.0) || operand_value(s, 'Bar', 'faces', 6) ||
         result(s, 0, mark: nil)
     end }],
    ['a cut and paste within the model keeps the binding',
     [['cut', 'A'], ['paste']],
     { 2 => ->(s) { shows(s, answer: 'pasted A', undo: %w[Cut Paste]) || ids(s, 'A', [2]) || result(s, 0, volume: 15) }}]
  ].freeze

  # ---- Checks: nil when they hold ----

  def self.shows(seen, **wanted)
    wrong = wanted.reject { |key, value| seen[key.to_s] == value }
    wrong.empty? ? nil : wrong.map { |key, value| "#{key} #{seen[key.to_s].inspect}, expected #{value.inspect}" }.join('; ')
  end

  def self.operands(seen, mark) = seen['operands'].select { |o| o['mark'] == mark }

  def self.count(seen, mark, wanted)
    found = operands(seen, mark).size
    found == wanted ? nil : "#{found} solids #{mark}, expected #{wanted}"
  end

  # Every solid with the mark is bound to exactly `wanted` (nil or [] both: bound to nothing).
  def self.ids(seen, mark, wanted)
    found = operands(seen, mark).map { |o| o['ids'] }
    return "no solid #{mark}" if found.empty?

    plain = ->(ids) { ids.nil? || ids == [] ? [] : ids }
    found.all? { |ids| plain.call(ids) == plain.call(wanted) } ? nil : "#{mark} bound to #{found.inspect}, expected #{wanted.inspect}"
  end

  def self.place(seen, mark, origin)
    found = operands(seen, mark).map { |o| o['place'][12, 3] }
    found == [origin.map(&:to_f)] ? nil : "#{mark} at #{found.inspect}, expected #{origin.inspect}"
  end

  def self.operand_value(seen, mark, key, wanted)
    found = operands(seen, mark).map { |o| o[key] }
    found == [wanted] ? nil : "#{mark} #{key} #{found.inspect}, expected #{wanted.inspect}"
  end

  # Exactly one result group tagged `tag`, with the mark (nil: a group the product wrote) and the
  # volume when given.
  def self.result(seen, tag, **wanted)
    found = seen['results'].select { |r| r['tag'] == tag }
    return "#{found.size} result groups tagged #{tag}: #{found.map { |r| r['mark'] }.inspect}" unless found.size == 1

    wrong = wanted.reject { |key, value| key == :volume ? (found[0]['volume'] - value).abs < 1e-6 : found[0][key.to_s] == value }
    wrong.empty? ? nil : "result #{tag}: #{wrong.keys.map { |k| "#{k} #{found[0][k.to_s].inspect}" }.join(', ')}, expected #{wanted}"
  end

  SCRIPT = <<~RUBY
    require #{ENGINE.inspect}
    template = UndoEngine.build_template(File.join(Dir.home, 'template.json'), materials: false)
    rows = JSON.parse(File.read(File.join(Dir.home, 'rows.json')))
    Host.note('rows', rows.map { |actions| UndoEngine.check(template, actions, all: true) })
  RUBY

  def test_undo_steps_and_pastes_with_the_automatic_update_on_are_the_users
    result = run_in_test_mode(SCRIPT, home_files: { 'rows.json' => JSON.generate(ROWS.map { |_, actions, _| actions }) },
                                      timeout: 120)
    assert result.success?, result.describe
    problems = ROWS.zip(result.notes.fetch('rows')).flat_map do |(name, actions, checks), outcome|
      found = []
      if outcome['step']
        found << "differs from the oracle after step #{outcome['step']} " \
                 "#{outcome['step'].zero? ? '(opened)' : actions[outcome['step'] - 1].to_json}:\n      " \
                 "#{outcome['described'].join("\n      ")}"
      end
      checks.each do |step, check|
        { 'on' => 'with the automatic update on', 'off' => 'with it off, then Update' }.each do |run, how|
          wrong = check.call(outcome[run][step])
          found << "after step #{step} #{actions[step - 1].to_json} #{how}: #{wrong}" if wrong
        end
      end
      found.map { |text| "#{name}\n    #{text}" }
    end
    assert_empty problems, problems.join("\n")
  end
end
