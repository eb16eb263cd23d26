#!/usr/bin/env bash
# The main job on Windows, as scripts/run-main.sh runs it on Linux (which runs this after its own):
#   1. the Windows deliverables (scripts/build-windows.sh: the dependencies from Debian's source
#      packages, kept in their prefix, then the cross build and the deployment folder
#      build-win/deployment/Plugins);
#   2. under wine in a fresh wine prefix, on a virtual display (Xvfb, wine's X11 driver, so the
#      windows are real): the Ruby for Windows (ruby.exe, built from Debian's ruby3.1) runs the
#      host stand-in, which requires the loader of the 2014 line from the plugins folder; the
#      loader points the DLL search directory at the x64 folder, loads the extension library and
#      calls its entry. The same with the 2017 line's loader and library: they load and answer.
#   3. the main job's two sessions (scripts/main_job.rb) through the 2014 loader, in test mode.
#      The stand-in takes the UI thread's messages as a Win32 message loop does and, where the
#      system would call the foreground-idle hook (wine never does), runs it through the
#      library's test seam (WindowTest.foreground_idle).
# What the job leaves is in build/main-job/windows/ (the result groups as OBJ files, model.json,
# the model pictures, the log), with the screenshot of the Windows window beside the Linux one as
# build/main-job/main-window-windows.png. Where the Linux job's OBJ files are there, the Windows
# ones must equal them byte for byte.
#
#   scripts/run-windows-main.sh [SECONDS]     (how long the first host session runs its loop)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-3}
build=${CARVEX_WINDOWS_BUILD:-build-win}

if [ "${CARVEX_ON_DISPLAY:-}" != 1 ]; then
  for tool in x86_64-w64-mingw32-g++-posix wine wineserver xvfb-run; do
    command -v "$tool" >/dev/null 2>&1 || {
      echo "run-windows-main: $tool is not installed (scripts/install-deps.sh installs it as root)" >&2
      exit 1
    }
  done
  scripts/build-windows.sh
  CARVEX_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

prefix=$(scripts/build-windows-deps.sh 2>/dev/null | tail -n 1)
ruby_exe=$prefix/ruby/bin/ruby.exe
plugins=$root/$build/deployment/Plugins
. scripts/wine-prefix.sh
trap wine_prefix_cleanup EXIT
wine_prefix_start x11
export NO_AT_BRIDGE=1

# host.rb, at most SECONDS seconds more than the sessions need; output and errors as they come.
host() {
  timeout --kill-after=10 "${WINE_MAIN_SECONDS:-900}" wine "$ruby_exe" host/run.rb "$@"
}

echo "== Ruby for Windows: $(wine "$ruby_exe" -e 'print RUBY_PLATFORM, " ", RUBY_VERSION' 2>/dev/null)" \
  "($ruby_exe)"
echo "== plugins folder $plugins"
(cd "$plugins" && ls -1 | sed 's/^/   /' && echo "   x64: $(cd x64 && ls *.dll | tr '\n' ' ')")

# Without the loader the library does not load: what it imports lies only in the x64 folder.
script=$WINEPREFIX/direct.rb
cat >"$script" <<'RUBY'
begin
  require ARGV.fetch(0)
  puts 'loaded without the loader: the x64 folder is not the only place its DLLs are found'
  exit 1
rescue LoadError => e
  puts "without the loader: LoadError (#{e.message.lines.first.strip})"
end
RUBY
wine "$ruby_exe" "$script" "$plugins/CarvexLite_2014_win_x64_1_0_2.so" 2>/dev/null

# Each line's loader loads its library, which starts and answers.
script=$WINEPREFIX/show.rb
cat >"$script" <<'RUBY'
m = CarvexLite
puts "  Ruby module #{m}: #{m.singleton_methods(false).size} module functions"
puts "  initAPI('run-windows-main', nil) -> #{m.initAPI('run-windows-main', nil).inspect}; version -> #{m.version.inspect}"
Host.run_loop(seconds: Float(ENV.fetch('RUN_SECONDS', '3')))
puts "  host loop ran for #{ENV.fetch('RUN_SECONDS', '3')} s (its 0.1 s timer calls CarvexLite.onTimer)"
RUBY
for line in 2014 2017; do
  loader=$plugins/CarvexLiteLoader_${line}_win_x64_1_0_2.so
  echo "== host stand-in with $(basename "$loader")"
  RUN_SECONDS=$seconds host "$loader" --script "$script" --seconds 0 2>&1 | sed 's/^/  /'
done

folder=$(wine "$ruby_exe" -I host -e 'require "host"; print Host.documents_folder' 2>/dev/null)/CarvexLite
echo "== the extension's folder in the documents folder ($folder)"
wine "$ruby_exe" -e 'Dir.glob(File.join(ARGV[0], "**", "*")).sort.each { |f| puts "   #{f}" }' "$folder" 2>/dev/null

# The model's sessions: built and saved in one host process, reopened in another.
out=$root/build/main-job/windows
rm -rf "$out"
mkdir -p "$out"
setup=$WINEPREFIX/idle.rb
cat >"$setup" <<'RUBY'
# Where the system would call the foreground-idle hook of the UI thread, the library's test seam
# calls it; the count of the event pump's passes is kept for the report.
Host.on_idle do
  seam = defined?(CarvexLite::WindowTest) && CarvexLite::WindowTest
  $pump_passes = seam.foreground_idle if seam && seam.respond_to?(:foreground_idle)
end
at_exit { puts "  event pump: #{$pump_passes || 0} passes run by the foreground-idle hook" }
RUBY
for phase in build reopen; do
  if [ "$phase" = build ]; then
    echo "== session 1 on Windows: trees built in the main window, updated, exported and saved"
  else
    echo "== session 2 on Windows: the saved model reopened in a new host process"
  fi
  CARVEX_TEST_MODE=1 MAIN_JOB_PHASE="$phase" MAIN_JOB_OUT="$out" MAIN_JOB_SCREENSHOT="Z:$(command -v import)" \
    host "$plugins/CarvexLiteLoader_2014_win_x64_1_0_2.so" --setup "$setup" --script scripts/main_job.rb \
    --seconds 0 --quiet 2>"$out/$phase-stderr.txt" || {
      echo "run-windows-main: session $phase failed:" >&2
      cat "$out/$phase-stderr.txt" >&2
      exit 1
    }
done
wine "$ruby_exe" -e 'print File.read(ARGV[0])' "$folder/tmp/CarvexLite.log" >"$out/CarvexLite.log" 2>/dev/null || true
if [ -f "$out/main-window.png" ]; then
  mv "$out/main-window.png" "$root/build/main-job/main-window-windows.png"
fi

# The results equal the Linux build's, where its main job has run (scripts/run-main.sh) or the
# end-to-end test of it (scripts/run-tests.sh).
linux=$root/build/main-job
if ! ls "$linux"/*.obj >/dev/null 2>&1; then
  linux=$root/build/extension/main-job-test
fi
compared=0
for obj in "$out"/*.obj; do
  [ -f "$linux/$(basename "$obj")" ] || continue
  if cmp -s "$obj" "$linux/$(basename "$obj")"; then
    echo "== $(basename "$obj"): the same bytes as the Linux build's"
    compared=$((compared + 1))
  else
    echo "run-windows-main: $(basename "$obj") differs from the Linux build's" >&2
    exit 1
  fi
done
[ "$compared" -gt 0 ] || echo "== (no OBJ files of the Linux main job to compare with in $linux)"
echo "== output in $out"
(cd "$out" && ls -l | tail -n +2)
