#!/usr/bin/env bash
# Installs what is needed, builds everything, and runs the main job in the host stand-in under a
# virtual display (xvfb-run):
#   1. the extension starts: its Ruby module, its folder, log and settings files;
#   2. a model of three painted solids (one imported from resources/meshes/prism.obj) gets two
#      trees, built with the main window's toolbar, operands picked in the view, a tree and an
#      operation edited in "Edit Element"; one update writes the result groups, which are exported
#      as OBJ files; one result group is moved beside the other, the model is drawn into a
#      picture, a screenshot of the window is taken and the model saved (scripts/main_job.rb);
#   3. the saved model is reopened in a new host process: trees, bindings and result groups are
#      back, an update writes into the same groups, and the model's picture comes out the same.
# The window is driven through its test seam, so the library is a test build
# (-DCARVEX_TEST_SEAMS=ON) run in test mode (CARVEX_TEST_MODE=1: message boxes go to the host's UI
# module). What the job leaves is in build/main-job/: model.png (the solids and the result groups
# from one oblique viewpoint) and model-session2.png (the same after reopening), model.json, the
# result groups as OBJ files, main-window.png and the log.
#   4. the same on Windows (scripts/run-windows-main.sh): the Windows deliverables cross-built (their
#      dependencies from Debian's source packages the first time on a machine), the stand-in run by
#      the Ruby for Windows under wine with the 2014 line's loader, the two sessions again; the OBJ
#      files must equal those of step 2-3, the Windows window's screenshot is main-window-windows.png
#      beside main-window.png, the rest in build/main-job/windows/. CARVEX_WINDOWS_FULL=0 leaves
#      it out.
#
#   scripts/run-main.sh [SECONDS]     (how long the first host session runs its loop; default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-3}

scripts/install-deps.sh
scripts/build.sh -DCARVEX_TEST_SEAMS=ON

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
  xvfb-run -a ruby host/run.rb "$module" --script "$script" --seconds 0 --quiet

folder="$home/CarvexLite"
echo "== the extension's folder in the documents folder"
(cd "$home" && find CarvexLite | sort)
echo "== log file (CarvexLite/tmp/CarvexLite.log)"
cat "$folder/tmp/CarvexLite.log"
echo "== settings file: CarvexLite/settings/settings.bin, $(stat -c %s "$folder/settings/settings.bin") bytes, written at quit"

# The model's sessions: built and saved in one host process, reopened in another.
out="$root/build/main-job"
rm -rf "$out"
mkdir -p "$out"
for phase in build reopen; do
  if [ "$phase" = build ]; then
    echo "== session 1: trees built in the main window, updated, exported and saved"
  else
    echo "== session 2: the saved model reopened in a new host process"
  fi
  HOME="$home" XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1 CARVEX_TEST_MODE=1 \
    MAIN_JOB_PHASE="$phase" MAIN_JOB_OUT="$out" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    ruby host/run.rb "$module" --script scripts/main_job.rb --seconds 0 --quiet 2>"$out/$phase-stderr.txt" || {
      echo "run-main: session $phase failed:" >&2
      cat "$out/$phase-stderr.txt" >&2
      exit 1
    }
done
cp "$folder/tmp/CarvexLite.log" "$out/CarvexLite.log"  # the log of the last session
echo "== output in $out"
(cd "$out" && ls -l | tail -n +2)

if [ "${CARVEX_WINDOWS_FULL:-1}" != 0 ]; then
  echo "== the main job on Windows (scripts/run-windows-main.sh)"
  scripts/run-windows-main.sh "$seconds"
fi
