#!/usr/bin/env bash
# The Windows stage of the tests (scripts/run-tests.sh runs it):
#   1. the cross build in build-win/ (scripts/build-windows.sh): the Windows dependencies from
#      Debian's source packages, built once into their prefix outside the work tree (the first run
#      on a machine takes long, later runs find the prefix), then both host lines' extension
#      libraries and loaders, the deployment folder, the Win32 test programs and the test programs
#      without toolkit windows;
#   2. under wine, in a fresh wine prefix in a temporary folder that is removed afterwards, on a
#      virtual display (Xvfb, wine's X11 driver): the Win32 programs (label win32: the loaders of
#      both host lines, the Windows text conversion, the crash guard with its minidump, the
#      host-window glue on real windows, the widget library's Windows build) and the test programs
#      (label wine: the parameter model, the framework's serialisation and files, its file routes
#      in folders not named in ASCII and beyond MAX_PATH, the exact Boolean, the product's trees
#      and solver, a real fault in the running library with its upload to test servers, and the
#      running library started twice by a user whose name is not ASCII, with a documents folder
#      of 250 characters, in a wine prefix of its own: tests/win32/user_paths.sh);
#   3. the exact Boolean's benchmark driver under wine against the Linux build's
#      (build/bench/carvex_bool_bench, when scripts/run-tests.sh has built it): the written meshes
#      byte for byte the same on small cases (bench/windows-same-outputs.sh);
#   4. the Windows main job (scripts/run-windows-main.sh).
# CARVEX_WINDOWS_FULL=0 leaves the dependencies out: only the Win32 code that needs none of them is
# cross-built, and its programs (label win32) run under wine without a window system.
# Where the cross compiler or wine is missing it says so and skips.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CARVEX_WINDOWS_BUILD:-build-win}
started=$(date +%s)

if [ "${CARVEX_ON_DISPLAY:-}" != 1 ]; then
  for tool in x86_64-w64-mingw32-g++-posix wine wineserver xvfb-run; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "== windows: SKIPPED, not run: $tool is not installed (scripts/install-deps.sh installs it as root)"
      exit 0
    fi
  done
  if [ "${CARVEX_WINDOWS_FULL:-1}" = 0 ]; then
    # Without the Windows dependencies: the Win32 code and its test programs only, under wine
    # without a window system.
    cmake -S . -B "$build" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCARVEX_WINDOWS_DEPS= >/dev/null
    cmake --build "$build" -j"$(nproc)"
    . scripts/wine-prefix.sh
    trap wine_prefix_cleanup EXIT
    wine_prefix_start null
    (cd "$build" && ctest --output-on-failure -j"$(nproc)" -L '^win32$')
    echo "== windows: the Win32 code passed in $(( $(date +%s) - started )) s" \
         "(without CARVEX_WINDOWS_FULL=0: the whole Windows build with its dependencies)"
    exit 0
  fi
  scripts/build-windows.sh
  echo "== windows: built in $(( $(date +%s) - started )) s"
  CARVEX_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
  scripts/run-windows-main.sh
  echo "== windows: passed in $(( $(date +%s) - started )) s"
  exit 0
fi

. scripts/wine-prefix.sh
trap wine_prefix_cleanup EXIT
wine_prefix_start x11
(cd "$build" && ctest --output-on-failure -j"$(nproc)" -L '^(win32|wine)$')
if [ -x build/bench/carvex_bool_bench ]; then
  # The Windows driver finds GMP, MPFR and the toolchain's run time where the cross build says.
  WINEPATH=$(cat "$build/wine-path")
  export WINEPATH
  bench/windows-same-outputs.sh build/bench/carvex_bool_bench "$build/bench/carvex_bool_bench.exe"
else
  echo "== exact Boolean against the Linux build: no build/bench/carvex_bool_bench, not compared"
fi
