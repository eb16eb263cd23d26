# Times what a user waits for in a model of TREES trees, each a plate minus HOLES holes of SIDES
# sides (5, 7 and 24: 40 operands): the first Update, which computes and writes every tree, an
# Update with nothing changed, and then MOVES moves of one hole each (turn by turn in another
# tree, each an undo step "Move") with the automatic update on: the time the move blocks the
# host and of it the extension's callbacks, and the automatic update that follows (the timer's
# call), split into the extension's share and the stand-in's: the time inside the extension's
# calls into the host, as the extension's test seam counts it (WindowTest.host_call_seconds).
# Run inside the host stand-in, from a test build in test mode:
#
#   CARVEX_TEST_MODE=1 xvfb-run -a ruby host/run.rb \
#       build/extension/CarvexLite_2014_linux_x64_1_0_2.so --seconds 0 --script bench/interactive_move.rb
#
# BENCH_TREES, BENCH_HOLES, BENCH_SIDES and BENCH_MOVES change the sizes. Prints one line per
# step, then the medians of the moves. BENCH_STAND_IN=1 also times the stand-in's methods
# (Host.time_api, which slows the stand-in a little) and prints those that took the most of its
# time in the moves; BENCH_CALLS=1 prints the host calls of the last automatic update by method.

M = CarvexLite
W = M::WindowTest

require_relative '../scripts/session_helpers'

TREES = Integer(ENV.fetch('BENCH_TREES', '5'))
HOLES = Integer(ENV.fetch('BENCH_HOLES', '7'))
SIDES = Integer(ENV.fetch('BENCH_SIDES', '24'))
MOVES = Integer(ENV.fetch('BENCH_MOVES', '10'))

# A prism of `sides` sides around the vertical axis through (cx, cy), from z0 to z1, its faces
# turned outwards.
def prism(entities, cx, cy, radius, z0, z1, sides)
  ring = (0...sides).map do |i|
    angle = 2 * Math::PI * i / sides
    [cx + radius * Math.cos(angle), cy + radius * Math.sin(angle)]
  end
  entities.add_face(ring.reverse.map { |x, y| [x, y, z0] })
  entities.add_face(ring.map { |x, y| [x, y, z1] })
  sides.times do |i|
    (x0, y0), (x1, y1) = ring[i], ring[(i + 1) % sides]
    entities.add_face([x0, y0, z0], [x1, y1, z0], [x1, y1, z1], [x0, y0, z1])
  end
end

def seconds
  start = Process.clock_gettime(Process::CLOCK_MONOTONIC)
  yield
  Process.clock_gettime(Process::CLOCK_MONOTONIC) - start
end

# Seconds of the block, and of them those inside the host's API; host calls recorded. The record
# of earlier calls is dropped first (kept, it would grow by thousands of calls a step and make the
# garbage collector slower with every step), and the block starts after a full collection.
def split
  Host.calls.clear
  GC.start
  host = W.host_call_seconds
  took = seconds { yield }
  [took, W.host_call_seconds - host, Host.calls.size]
end

# The host calls of the last block given to `split`, by class and method, most first.
def calls_by_method
  Host.calls.group_by { |receiver, method, _| "#{receiver.is_a?(Module) ? receiver.name : receiver.class.name}##{method}" }
      .map { |name, calls| [name, calls.size] }.sort_by { |_, n| -n }.map { |name, n| "#{name} #{n}" }.join(', ')
end

def median(values) = values.sort[values.size / 2]

# The seconds the extension's entities observer callbacks took (what a move waits for besides the
# host's own work).
module CallbackTime
  class << self
    attr_accessor :seconds
  end
  self.seconds = 0.0

  %i[onElementAdded onElementModified onElementRemoved].each do |name|
    define_method(name) do |*args|
      start = Process.clock_gettime(Process::CLOCK_MONOTONIC)
      begin
        super(*args)
      ensure
        CallbackTime.seconds += Process.clock_gettime(Process::CLOCK_MONOTONIC) - start
      end
    end
  end
end
M::EntitiesObserver.prepend(CallbackTime)

# The seconds and calls of each recorded method of the stand-in in the block, added to `spent`.
def stand_in_methods(spent)
  before = Host.api_seconds_by_method
  yield.tap do
    Host.api_seconds_by_method.each do |name, (s, n)|
      was_s, was_n = before.fetch(name, [0.0, 0])
      spent[name] = [spent[name][0] + s - was_s, spent[name][1] + n - was_n] if n > was_n
    end
  end
end

# Those of `spent` that took the most, and the rest of the stand-in's share `host_seconds`: the
# calls that are not recorded (points, polygon meshes, Ruby's own methods).
def stand_in_top(spent, host_seconds, count = 6)
  top = spent.max_by(count) { |_, (s, _)| s }
  rest = host_seconds - spent.sum { |_, (s, _)| s }
  (top.map { |name, (s, n)| format('%s %.3f s (%d calls)', name, s, n) } +
   [format('calls not recorded %.3f s', rest)]).join(', ')
end

# A move as the user makes it (an undo step of its own): the seconds it blocks the host, and of
# them those of the extension's callbacks.
def move(element, transformation)
  callbacks = CallbackTime.seconds
  took = seconds { Host.move(element, transformation * element.transformation, step: 'Move') }
  [took, CallbackTime.seconds - callbacks]
end

Host.time_api if ENV['BENCH_STAND_IN']
model = Host.new_model
M.run
click(AUTO_UPDATE) unless W.tools.assoc(AUTO_UPDATE)[2] # the settings may have it off
W.time_host_calls(true)

# The default tree (0) has operation 1 with operands 2 and 3; the other trees are added.
operations = [1]
operands = [[2, 3]]
edit(1, { 'operation' => 'difference' })
(HOLES + 1 - 2).times { operands[0] << add(OPERAND, 1) }
(TREES - 1).times do
  tree = add(TREE)
  operation = add(OPERATION, tree)
  edit(operation, { 'operation' => 'difference' })
  operations << operation
  operands << Array.new(HOLES + 1) { add(OPERAND, operation) }
end

holes = []
operands.each_with_index do |(plate, *rest), t|
  x = 20.0 * t
  group = model.entities.add_group
  box(group.entities, [x, 0, 0], [x + 10, 10, 1])
  group.set_attribute('CarvexSketchup', 'TreeDataIDs', [plate])
  holes << rest.each_with_index.map do |id, h|
    hole = model.entities.add_group
    prism(hole.entities, x + 1.5 + (h % 4) * 2.3, 2.5 + (h / 4) * 5, 0.6, -0.5, 1.5, SIDES)
    hole.set_attribute('CarvexSketchup', 'TreeDataIDs', [id])
    hole
  end
end
faces = model.entities.sum { |g| g.entities.count { |e| e.is_a?(Sketchup::Face) } }
puts "model: #{TREES} trees of a plate minus #{HOLES} holes of #{SIDES} sides " \
     "(#{operands.flatten.size} operands, #{faces} faces)"

took, api, calls = split { click(UPDATE) }
puts format('first Update: %.3f s (extension %.3f s, stand-in %.3f s, %d host calls): %s',
            took, took - api, api, calls, Sketchup.status_text)
took, api, calls = split { click(UPDATE) }
puts format('Update with nothing changed: %.3f s (extension %.3f s, stand-in %.3f s, %d host calls): %s',
            took, took - api, api, calls, Sketchup.status_text)

spent = Hash.new([0.0, 0])
host_seconds = 0.0
rows = Array.new(MOVES) do |i|
  hole = holes[i % TREES][i % HOLES]
  blocked, callbacks = move(hole, Geom::Transformation.translation([0, (i / TREES).even? ? 0.1 : -0.1, 0]))
  took, api, calls = stand_in_methods(spent) { split { M.onTimer } }
  host_seconds += api
  raise "no automatic update: #{Sketchup.status_text}" unless Sketchup.status_text == 'Carvex: done'

  puts format('move %2d (tree %d): the move blocks %.4f s (callbacks %.4f s); automatic update %.3f s ' \
              '(extension %.3f s, stand-in %.3f s, %d host calls)',
              i + 1, i % TREES, blocked, callbacks, took, took - api, api, calls)
  [blocked, callbacks, took, took - api, api, calls]
end
blocked, callbacks, took, product, stand_in, calls = rows.transpose.map { |column| median(column) }
puts format('median of %d moves: the move blocks %.4f s (callbacks %.4f s); automatic update %.3f s ' \
            '(extension %.3f s, stand-in %.3f s, %d host calls)',
            MOVES, blocked, callbacks, took, product, stand_in, calls)
puts "the stand-in's time in the automatic updates: #{stand_in_top(spent, host_seconds)}" if ENV['BENCH_STAND_IN']
puts "host calls of the last automatic update: #{calls_by_method}" if ENV['BENCH_CALLS']

click(AUTO_UPDATE) # off again at the end of the run
off = Array.new(TREES) { |i| move(holes[i][0], Geom::Transformation.translation([0.05, 0, 0])) }
blocked, callbacks = off.transpose.map { |column| median(column) }
puts format('automatic update off: the move blocks %.4f s (callbacks %.4f s), median of %d',
            blocked, callbacks, off.size)
