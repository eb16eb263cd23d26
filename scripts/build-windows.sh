#!/usr/bin/env bash
# The Windows cross build in build-win/ (CARVEX_WINDOWS_BUILD): the Windows dependencies first
# (scripts/build-windows-deps.sh, seconds when their prefix is present), then, with mingw-w64,
# the extension libraries and loaders of both host lines, the deployment folder
# (build-win/deployment/Plugins), the Win32 test programs and the test programs without windows;
# warnings as errors, with the test seams (the Windows main job and the tests drive the library
# through them). Extra arguments name the targets to build (default: all).
#   scripts/build-windows.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CARVEX_WINDOWS_BUILD:-build-win}
prefix=$(scripts/build-windows-deps.sh | tail -n 1)
cmake -S . -B "$build" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCARVEX_WINDOWS_DEPS="$prefix" -DCARVEX_WERROR=ON -DCARVEX_TEST_SEAMS=ON >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"${CARVEX_JOBS:-$(nproc)}" "${targets[@]}"
