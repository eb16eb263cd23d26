# The automatic update as a property: any sequence of the user's host steps (Move, Erase, Copy,
# Cut, Paste), window edits (Remove, drag and drop, Edit Element), picks, model switches, Undo
# and Redo leaves, after every action, the undo and redo lists as with the automatic update off,
# and the operands, bindings, tags and results as with it off followed by one Update.
#
# Seeded random sequences of 8 to 12 actions (tests/e2e/undo_engine.rb describes the actions and
# the template model they start from) run in a few host processes side by side; each sequence is
# run once with the automatic update on (the window shown, the host's timer ticked after every
# action) and, for every prefix of it, with the update off followed by one press of Update.
#
# A sequence of n actions runs its oracle n + 1 times: when every comparison holds, 40 sequences
# take about 50 s on 2 cores (two host processes); SEQUENCES keeps the test near a minute.
#
#   CARVEX_UNDO_SEED=<seed>        runs that one sequence (a failure names its seed)
#   CARVEX_UNDO_SEQUENCES=<count>  how many sequences (default SEQUENCES), seeds FIRST_SEED on
#   CARVEX_UNDO_WORKERS=<count>    host processes side by side (default: the cores, at most 4)

require_relative 'test_helper'
require 'etc'

class UndoPropertyTest < E2E::Test
  FIRST_SEED = 3800
  SEQUENCES = 40
  ENGINE = File.join(__dir__, 'undo_engine.rb')

  # Action kinds with their weights.
  KINDS = { 'move' => 3, 'erase' => 2, 'copy' => 1, 'cut' => 1, 'paste' => 2, 'clip' => 1, 'remove' => 1,
            'drag' => 1, 'edit' => 3, 'pick' => 2, 'switch' => 1, 'undo' => 4, 'redo' => 3 }.freeze
  OPERATION_KINDS = ['union', 'intersection', 'difference', 'symmetric difference'].freeze

  def self.sequence(seed)
    rng = Random.new(seed)
    Array.new(8 + rng.rand(5)) { action(rng) }
  end

  # After a switch the window is hidden until the user shows it again: an action done in
  # between (mostly Undo or Redo) runs without the automatic update.
  AFTER_SWITCH = { 'undo' => 3, 'redo' => 1, 'none' => 2, 'other' => 2 }.freeze

  def self.weighted(weights, rng) = weights.flat_map { |k, weight| [k] * weight }.sample(random: rng)

  def self.action(rng, switch: true)
    kind = weighted(switch ? KINDS : KINDS.reject { |k, _| k == 'switch' }, rng)
    element = -> { rng.rand(12) }
    node = -> { rng.rand(8) }
    case kind
    when 'move' then [kind, element.call, rng.rand(5)]
    when 'erase', 'copy', 'cut' then [kind, element.call]
    when 'clip' then [kind, %w[this other].sample(random: rng), element.call]
    when 'remove' then [kind, node.call]
    when 'drag' then [kind, node.call, node.call]
    when 'edit'
      values = [{ 'operation' => OPERATION_KINDS.sample(random: rng) }, { 'active' => rng.rand(2).zero? },
                { 'name' => "T#{rng.rand(100)}" }].sample(random: rng)
      [kind, node.call, values]
    when 'pick' then [kind, node.call, element.call]
    when 'switch'
      after = case (choice = weighted(AFTER_SWITCH, rng))
              when 'none' then nil
              when 'other' then action(rng, switch: false)
              else [choice]
              end
      [kind, rng.rand(2).zero? ? nil : element.call, after]
    else [kind]
    end
  end

  def seeds
    one = ENV.fetch('CARVEX_UNDO_SEED', '')
    return [Integer(one)] unless one.empty?

    count = Integer(ENV.fetch('CARVEX_UNDO_SEQUENCES', SEQUENCES.to_s))
    (FIRST_SEED...FIRST_SEED + count).to_a
  end

  def workers(jobs)
    wanted = ENV.fetch('CARVEX_UNDO_WORKERS', '')
    count = wanted.empty? ? [Etc.nprocessors, 4].min : Integer(wanted)
    count.clamp(1, jobs)
  end

  WORKER = <<~RUBY
    require #{ENGINE.inspect}
    $stdout.sync = true
    template = UndoEngine.build_template(File.join(Dir.home, 'template.json'))
    results = JSON.parse(File.read(File.join(Dir.home, 'jobs.json'))).map do |seed, actions|
      puts "seed \#{seed}"
      UndoEngine.check(template, actions).merge('seed' => seed)
    end
    Host.note('results', results)
  RUBY

  def test_automatic_update_leaves_steps_operands_and_results_as_one_update_would
    jobs = seeds.map { |seed| [seed, self.class.sequence(seed)] }
    count = workers(jobs.size)
    started = E2E.monotonic
    results = jobs.each_slice((jobs.size + count - 1) / count).map do |slice|
      Thread.new do
        run_in_test_mode(WORKER, home_files: { 'jobs.json' => JSON.generate(slice) },
                                            timeout: 60 + 8 * slice.size)
      end
    end.flat_map do |thread|
      result = thread.value
      assert result.success?, "a host process failed (the last seed it names is the one it ran)\n#{result.describe}"
      result.notes.fetch('results')
    end
    seconds = E2E.monotonic - started
    sequence_seconds = results.map { |r| r['seconds'] }
    puts format('%d sequences in %.1f s on %d host processes; per sequence %.2f s on average, %.2f s at most',
                results.size, seconds, count, sequence_seconds.sum / results.size, sequence_seconds.max)

    failed = results.select { |r| r['step'] }
    assert_empty failed, report(failed, jobs.to_h)
  end

  private

  def report(failed, sequences)
    lines = ["#{failed.size} of #{sequences.size} sequences differ from the oracle (automatic update off, then one " \
             'Update); by the action after which they first differ and what differs:']
    groups = failed.group_by { |r| [kind_at(sequences[r['seed']], r['step']), r['differences'].keys] }
                   .sort_by { |_, rs| -rs.size }
    groups.each do |(kind, keys), rs|
      lines << "  after #{kind}: #{keys.join(', ')} (#{rs.size}; seeds #{rs.map { |r| r['seed'] }.join(' ')})"
    end
    # The first sequence of each kind of difference, in full.
    groups.first(6).map { |_, rs| rs.first }.each do |r|
      actions = sequences[r['seed']]
      lines << '' << "seed #{r['seed']} (replay: CARVEX_UNDO_SEED=#{r['seed']} ctest -R e2e.undo_property):"
      actions.zip(r['answers']).each_with_index do |(action, answer), i|
        lines << format('  %2d %-40s %s%s', i + 1, action.to_json, answer.is_a?(String) ? answer : answer.to_json,
                        i + 1 == r['step'] ? '   <- differs after this' : '')
      end
      lines << '  (differs right after opening the template)' if r['step'].zero?
      lines.concat(r['described'].map { |line| "  #{line}" })
    end
    lines.join("\n")
  end

  # The kind of the action after which a sequence first differs ("switch + undo" for an Undo done
  # right after a switch).
  def kind_at(actions, step)
    return 'opening the template' if step.zero?

    kind, *, after = actions[step - 1]
    kind == 'switch' && after ? "switch + #{after[0]}" : kind
  end
end
