# An operand whose faces all point inwards (a closed solid drawn inside out) takes part in the
# update: the Boolean takes it reversed and says so in the extension's log, not on standard error.
# The control: the same model with the operand drawn the right way round gives the same volume.

require_relative 'test_helper'

class ReversedOperandTest < E2E::Test
  SCRIPT = E2E::BOX + <<~RUBY
    require #{File.join(E2E::ROOT, 'scripts', 'model_measures.rb').inspect}
    def solid(model, lo, hi, id, inward)
      group = model.entities.add_group
      box(group.entities, lo, hi, inward: inward)
      group.set_attribute('CarvexSketchup', 'TreeDataIDs', [id])
    end
    model = Host.new_model
    solid(model, [0, 0, 0], [2, 2, 2], 2, false)
    solid(model, [1, 1, 1], [3, 3, 3], 3, INWARD)
    CarvexLite.run
    Host.run_loop(seconds: 0.5)
    result = model.entities.find { |e| e.get_attribute('CarvexSketchup', 'GenerationID') }
    Host.note('volume', result && volume(result.entities).round(9))
    Host.note('operations', model.operations)
  RUBY

  def test_an_inside_out_operand_is_taken_reversed_and_the_log_says_so
    results = [true, false].to_h { |inward| [inward, run_checked("INWARD = #{inward}\n#{SCRIPT}")] }
    # The automatic update opens no undo operation.
    results.each_value { |r| assert_empty r.notes['operations'] }
    assert_in_delta 15.0, results[false].notes['volume'], 1e-9, 'control: the union of the boxes'
    assert_in_delta 15.0, results[true].notes['volume'], 1e-9, 'the inside-out box counts as a solid'
    notice = /operand 2: its faces all point inwards/
    assert_match notice, results[true].log_file
    refute_match notice, results[true].stderr
    refute_match notice, results[false].log_file
  end
end
