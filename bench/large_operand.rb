# Times the updates of a model whose operand is large: a box cut into 12 n^2 triangles (BENCH_N,
# default 41: 20 172 triangles, one face each) united with a small box over one of its corners.
# The first update computes and writes the result (about as many triangles as the operand); an
# Update with nothing changed; then the small box moves and the automatic update rewrites the
# result (the result group is cleared and filled again). Each is split into the extension's
# share and the stand-in's (the time inside the extension's calls into the host, as the test seam
# counts it), and the stand-in's methods that took the most of its share are named
# (Host.time_api). Ruby's garbage collection runs in either share, wherever objects are made: each
# step starts after a full collection, and the collector's time in the step is printed as well. Run inside the host stand-in, from a test build in test mode:
#
#   CARVEX_TEST_MODE=1 xvfb-run -a ruby host/run.rb \
#       build/extension/CarvexLite_2014_linux_x64_1_0_2.so --seconds 0 --script bench/large_operand.rb
#
# BENCH_N=129 makes 199 692 triangles; BENCH_REWRITE=0 leaves out the move and the rewrite.

M = CarvexLite
W = M::WindowTest

require_relative '../scripts/session_helpers'

N = Integer(ENV.fetch('BENCH_N', '41'))

def seconds
  start = Process.clock_gettime(Process::CLOCK_MONOTONIC)
  yield
  Process.clock_gettime(Process::CLOCK_MONOTONIC) - start
end

# Prints the step's seconds split into the extension's and the stand-in's, and the stand-in's
# methods that took the most of its time.
def step(what)
  Host.calls.clear # kept, the record of calls would slow the garbage collector down
  GC.start
  by_method = Host.api_seconds_by_method
  host = W.host_call_seconds
  gc = GC.stat(:time)
  took = seconds { yield }
  api = W.host_call_seconds - host
  gc = (GC.stat(:time) - gc) / 1000.0
  top = Host.api_seconds_by_method.map { |name, (s, n)| [name, s - by_method.fetch(name, [0.0])[0], n - by_method.fetch(name, [0, 0])[1]] }
            .select { |_, _, n| n.positive? }.max_by(3) { |_, s, _| s }
            .map { |name, s, n| format('%s %.3f s (%d calls)', name, s, n) }.join(', ')
  puts format('%s: %.3f s (extension %.3f s, stand-in %.3f s: %s; garbage collection %.3f s in all): %s',
              what, took, took - api, api, top, gc, Sketchup.status_text)
end

Host.time_api
model = Host.new_model
large = nil
made = seconds do
  large = fine_solid(model, [0, 0, 0], [4, 4, 4], N)
  large.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
end
small = solid(model, [3, 3, 3], [5, 5, 5], [3])
puts format('operand of %d triangles made in %.1f s', large.entities.grep(Sketchup::Face).size, made)
M.run
click(AUTO_UPDATE) unless W.tools.assoc(AUTO_UPDATE)[2] # the settings may have it off
W.time_host_calls(true)
step('first update (automatic)') { M.onTimer }
step('Update with nothing changed') { click(UPDATE) }
unless ENV['BENCH_REWRITE'] == '0'
  Host.move(small, Geom::Transformation.translation([0.25, 0, 0]))
  step('automatic update after a move (the result rewritten)') { M.onTimer }
  result = model.entities.find { |e| e.is_a?(Sketchup::Group) && e.get_attribute('CarvexSketchup', 'GenerationID') }
  entities = result.entities.to_a.size
  took = seconds { Host.quietly { result.entities.clear! } }
  puts format('the stand-in clears the result group (%d entities) in %.3f s', entities, took)
end
