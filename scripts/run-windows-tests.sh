#!/usr/bin/env bash
# The Windows part of the tests: cross-builds the Win32 code with mingw-w64 (the loaders, the crash
# guard with its minidump, the host-window glue,
# the Windows text conversion and their test programs) and runs the programs under wine, in a fresh
# wine prefix in a temporary folder that is removed afterwards.
#   scripts/run-windows-tests.sh [build-folder]      (default build-win)
# Where the cross compiler or wine is missing it says so and skips.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
started=$(date +%s)

for tool in x86_64-w64-mingw32-g++ wine wineserver; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "== windows: SKIPPED, not run: $tool is not installed (scripts/install-deps.sh installs it as root)"
    exit 0
  fi
done

cmake -S . -B "$build" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$build" -j"$(nproc)"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/carvex-wine.XXXXXX")
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
# No crash debugger, and no offer to install Mono or Gecko while the prefix is made.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

timeout 120 wine wineboot --init >/dev/null 2>&1
# No window system: the null graphics driver.
timeout 30 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
timeout 30 wineserver -w

(cd "$build" && ctest --output-on-failure -j"$(nproc)" -L win32)
echo "== windows: passed in $(( $(date +%s) - started )) s"
