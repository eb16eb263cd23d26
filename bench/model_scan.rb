# Times the controller's work on models whose shape made it slow: one update of a model that
# holds a definition nested DEPTH levels deep with two instances of the one below on each level,
# one copy of a bound solid in a model of 2 000 unrelated groups, and one update of a model
# whose operand lies 3 000 groups deep. Run inside the host stand-in:
#
#   xvfb-run -a ruby host/run.rb build/extension/CarvexLite_2014_linux_x64_1_0_2.so \
#       --seconds 0 --script bench/model_scan.rb
#
# BENCH_DEPTHS (default "10 14 16"), BENCH_GROUPS (2000), BENCH_COPIES (10) and BENCH_NESTING
# (3000) change the sizes. Prints one line per case with the seconds it took.

M = CarvexLite

require_relative '../scripts/session_helpers'

def seconds
  start = Process.clock_gettime(Process::CLOCK_MONOTONIC)
  yield
  Process.clock_gettime(Process::CLOCK_MONOTONIC) - start
end

# One update after the operand `moved` moved: the timer finds the solver out of date.
def timed_update(moved)
  Host.move(moved, Geom::Transformation.translation([0.25, 0, 0]))
  seconds { M.onTimer }
end

def status
  Host.status_texts.last.to_s
end

ENV.fetch('BENCH_DEPTHS', '10 14 16').split.map(&:to_i).each do |depth|
  model = Host.new_model
  solid(model, [0, 0, 0], [2, 2, 2], [2])
  b = solid(model, [1, 1, 1], [3, 3, 3], [3])
  definition = model.definitions.add('level 0')
  box(definition.entities, [10, 0, 0], [11, 1, 1])
  depth.times do |level|
    upper = model.definitions.add("level #{level + 1}")
    upper.entities.add_instance(definition)
    upper.entities.add_instance(definition, Geom::Transformation.translation([0, 0, 2]))
    definition = upper
  end
  model.entities.add_instance(definition)
  M.run
  M.onTimer
  printf("nested instances, depth %2d: one update %.3f s (%s)\n", depth, timed_update(b), status)
  M.run
end

model = Host.new_model
a = solid(model, [0, 0, 0], [2, 2, 2], [2])
solid(model, [1, 1, 1], [3, 3, 3], [3])
groups = Integer(ENV.fetch('BENCH_GROUPS', '2000'))
groups.times { |i| box(model.entities.add_group.entities, [i * 2, 10, 0], [i * 2 + 1, 11, 1]) }
M.run
M.onTimer
M.run
copies = Integer(ENV.fetch('BENCH_COPIES', '10'))
took = seconds { copies.times { |i| Host.copy(a, Geom::Transformation.translation([0, -3 * (i + 1), 0])) } }
printf("copy of a bound solid among %d groups: %.4f s per copy\n", groups, took / copies)

nesting = Integer(ENV.fetch('BENCH_NESTING', '3000'))
model = Host.new_model
outer = model.entities.add_group
inner = outer
(nesting - 1).times { inner = inner.entities.add_group }
box(inner.entities, [0, 0, 0], [2, 2, 2])
outer.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
b = solid(model, [1, 1, 1], [3, 3, 3], [3])
M.run
M.onTimer
printf("operand %d groups deep: one update %.3f s (%s)\n", nesting, timed_update(b), status)
M.run
