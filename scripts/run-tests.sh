#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test:
#  1. the full build and all registered tests (GoogleTest and the Ruby end-to-end tests);
#  2. the Win32 code cross-built with mingw-w64 and run under wine (scripts/run-windows-tests.sh);
#  3. the readers of untrusted bytes again under AddressSanitizer and UBSan;
#  4. the libFuzzer targets for a bounded time each, seeded from maps and projects the tests write.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== build and test"
scripts/build.sh
(cd build && ctest --output-on-failure -j"$jobs")

echo "== windows"
scripts/run-windows-tests.sh

echo "== sanitizers"
cmake -S . -B build-asan -G Ninja -DCARVEX_SANITIZE=ON -DCARVEX_WITH_CGAL=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target test_ci test_framework
(cd build-asan && ctest --output-on-failure -j"$jobs" -L '^(ci|framework)$')

echo "== fuzzing"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCARVEX_FUZZ=ON -DCARVEX_WITH_CGAL=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers
scripts/run-fuzzers.sh build-fuzz "${FUZZ_SECONDS:-30}"
echo "== all tests passed"
