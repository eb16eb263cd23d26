#!/usr/bin/env bash
# Installs what is needed, builds everything, and runs the main job: the host stand-in loads the
# extension under a virtual display (xvfb-run), runs its loop for a few seconds and quits, as the
# modeller would. Then it shows that the extension started: its folders, its log file, its
# settings file and the functions of its Ruby module; and that a model saved with its data blob
# and reopened in a new host process gets the same blob back.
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

# A model opened, saved and reopened in a later host process with its data blob intact. Until the
# product's controller arrives, each model's object keeps its blob as plain bytes, which the
# minimal product's probe (CarvexLiteProbe) sets and shows.
save="$home/save.rb"
cat > "$save" <<'RUBY'
model = Host.new_model
CarvexLite.onTimer
blob = (0..255).to_a.pack('C*') * 64 + 'the end'
CarvexLiteProbe.set_data(blob)
Host.save_active_model(File.join(Dir.home, 'model.skp'))
dict = model.attribute_dictionary('Carvex').to_h
puts "saved #{model.path}: blob of #{blob.bytesize} bytes, dictionary \"Carvex\": " +
     dict.map { |k, v| v.is_a?(Array) ? "#{k} => [#{v.size} integers]" : "#{k} => #{v}" }.join(', ')
File.write(File.join(Dir.home, 'blob.sha256'), Digest::SHA256.hexdigest(blob))
RUBY
reopen="$home/reopen.rb"
cat > "$reopen" <<'RUBY'
model = Host.open_model(File.join(Dir.home, 'model.skp'))
CarvexLite.onTimer
blob = CarvexLiteProbe.data.to_s
same = Digest::SHA256.hexdigest(blob) == File.read(File.join(Dir.home, 'blob.sha256'))
puts "reopened #{model.path}: blob of #{blob.bytesize} bytes handed back, #{same ? 'identical to the saved one' : 'DIFFERENT from the saved one'}"
exit 1 unless same
RUBY
echo "== a model saved with its blob, then reopened in a new host process"
HOME="$home" XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1 \
  xvfb-run -a ruby -rdigest host/run.rb "$module" --script "$save" --seconds 0 --quiet
HOME="$home" XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1 \
  xvfb-run -a ruby -rdigest host/run.rb "$module" --script "$reopen" --seconds 0 --quiet
