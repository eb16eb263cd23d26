#!/usr/bin/env bash
# Installs what is needed, builds everything, and runs the main job: the host stand-in loads the
# extension under a virtual display (xvfb-run), runs its loop for a few seconds and quits, as the
# modeller would. Then it shows that the extension started: its folders, its log file, its
# settings file and the functions of its Ruby module; and that a model's tree is updated into a
# result group, saved with the model and back after reopening in a new host process.
#
#   scripts/run-main.sh [SECONDS]     (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-3}

scripts/install-deps.sh
scripts/build.sh

module=$(ls "$root"/build/extension/CarvexLite_*.so 2>/dev/null | head -n 1)
if [ -z "$module" ]; then
  echo "run-main: the extension module was not built (build/extension/CarvexLite_*.so)" >&2
  exit 1
fi

# A home folder of its own, so that the run leaves the user's documents alone.
home=$(mktemp -d /tmp/carvex-main-XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config"

script="$home/show.rb"
cat > "$script" <<'RUBY'
m = CarvexLite
puts "Ruby module #{m}: #{m.singleton_methods(false).sort.map { |f| "#{f}/#{m.method(f).arity}" }.join(', ')}"
puts "Ruby classes: #{m.constants.sort.join(', ')}"
puts "initAPI('run-main', nil) -> #{m.initAPI('run-main', nil).inspect}; version -> #{m.version.inspect}"
Host.run_loop(seconds: Float(ENV.fetch('RUN_SECONDS', '3')))
puts "host loop ran for #{ENV.fetch(%q(RUN_SECONDS), %q(3))} s (its 0.1 s timer calls CarvexLite.onTimer)"
RUBY

echo "== host stand-in with $(basename "$module")"
HOME="$home" XDG_CONFIG_HOME="$home/config" RUN_SECONDS="$seconds" NO_AT_BRIDGE=1 \
  xvfb-run -a ruby host/run.rb "$module" --script "$script" --seconds 0

folder="$home/CarvexLite"
echo "== the extension's folder in the documents folder"
(cd "$home" && find CarvexLite | sort)
echo "== log file (CarvexLite/tmp/CarvexLite.log)"
cat "$folder/tmp/CarvexLite.log"
echo "== settings file (CarvexLite/settings/settings.bin, written at quit)"
od -A d -t x1 "$folder/settings/settings.bin"

# A model with two bound solids: the window is switched on with "run", the automatic update
# writes the tree's result group in one undo step; the model is saved and reopened in a later
# host process, where its stored tree and bindings update the same result group again.
save="$home/save.rb"
cat > "$save" <<'RUBY'
def box(entities, lo, hi)
  x0, y0, z0 = lo
  x1, y1, z1 = hi
  [[[x0, y0, z0], [x0, y1, z0], [x1, y1, z0], [x1, y0, z0]], [[x0, y0, z1], [x1, y0, z1], [x1, y1, z1], [x0, y1, z1]],
   [[x0, y0, z0], [x1, y0, z0], [x1, y0, z1], [x0, y0, z1]], [[x0, y1, z0], [x0, y1, z1], [x1, y1, z1], [x1, y1, z0]],
   [[x0, y0, z0], [x0, y0, z1], [x0, y1, z1], [x0, y1, z0]], [[x1, y0, z0], [x1, y1, z0], [x1, y1, z1], [x1, y0, z1]]]
    .each { |p| entities.add_face(p) }
end
model = Host.new_model
[[[0, 0, 0], [2, 2, 2], 2], [[1, 1, 1], [3, 3, 3], 3]].each do |lo, hi, id|
  group = model.entities.add_group
  box(group.entities, lo, hi)
  group.set_attribute('CarvexSketchup', 'TreeDataIDs', [id])
end
CarvexLite.run
Host.run_loop(seconds: 0.5)
result = model.entities.find { |e| e.get_attribute('CarvexSketchup', 'GenerationID') }
puts "update: operations #{model.operations.inspect}, status \"#{Sketchup.status_text}\""
puts "result group \"#{result&.name}\" with #{result ? result.entities.count : 0} entities"
Host.save_active_model(File.join(Dir.home, 'model.skp'))
puts "saved #{model.path}, dictionary \"Carvex\": #{model.attribute_dictionary('Carvex').to_h.keys.join(', ')}"
RUBY
reopen="$home/reopen.rb"
cat > "$reopen" <<'RUBY'
model = Host.open_model(File.join(Dir.home, 'model.skp'))
CarvexLite.run
Host.run_loop(seconds: 0.5)
groups = model.entities.select { |e| e.get_attribute('CarvexSketchup', 'GenerationID') }
puts "reopened #{model.path}: #{groups.size} result group, operations #{model.operations.inspect}"
exit 1 unless groups.size == 1 && model.operations == [['Boolean operation', :commit]]
RUBY
echo "== a model updated and saved, then reopened in a new host process"
HOME="$home" XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1 \
  xvfb-run -a ruby -rdigest host/run.rb "$module" --script "$save" --seconds 0 --quiet
HOME="$home" XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1 \
  xvfb-run -a ruby -rdigest host/run.rb "$module" --script "$reopen" --seconds 0 --quiet
