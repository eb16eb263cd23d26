#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test:
#  1. the extension libraries, warnings as errors, with the test seams that the Ruby end-to-end
#     tests drive the library through, and the tests that need an uninstrumented build: the Ruby
#     end-to-end tests (the system's ruby cannot load an instrumented library) and the exact
#     Boolean's;
#  2. the Windows deliverables cross-built with mingw-w64 (their dependencies from Debian's source
#     packages, built once per machine into a prefix outside the work tree), their test programs
#     and the Windows main job under wine, the exact Boolean's outputs compared with the Linux
#     build's (scripts/run-windows-tests.sh);
#  3. every GoogleTest program: the parameter model, the framework, the product core, the exact
#     Boolean, the product against the host stand-in, the natively built Windows additions (the
#     crash upload, the crash guard's flow, the window glue), the widget library's window
#     programs and the product's (on virtual displays), and the whole extension started in a test
#     process with a table of actions delivered from inside a running update, under
#     AddressSanitizer and UBSan (the embedded interpreter included);
#  4. the threads (the exact Boolean's two-thread paths, the usage logger's worker, the HTTP
#     client) under ThreadSanitizer;
#  5. the libFuzzer targets for a bounded time each, seeded from maps and projects the tests write.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# Each stage's heading carries the time the previous one took.
stage_start=$SECONDS
stage() {
  if [ -n "${stage_name:-}" ]; then
    echo "== $stage_name: $((SECONDS - stage_start)) s"
  fi
  stage_name=$1
  stage_start=$SECONDS
  echo "== $1"
}

stage "build and test"
cmake -S . -B build -G Ninja -DCARVEX_WERROR=ON -DCARVEX_TEST_SEAMS=ON >/dev/null
cmake --build build -j"$jobs" --target plain_tests
(cd build && ctest --output-on-failure -j"$jobs" -L '^(e2e|host|exact|scripts)$')

stage "windows"
scripts/run-windows-tests.sh

stage "address sanitizer and UBSan"
# With the test seams: test_reentry drives the product's window through them.
cmake -S . -B build-asan -G Ninja -DCARVEX_SANITIZE=ON -DCARVEX_TEST_SEAMS=ON >/dev/null
cmake --build build-asan -j"$jobs" --target test_ci test_framework test_extension test_exact test_integration \
  test_windows test_controls test_panels test_product_gui test_reentry
(cd build-asan && ctest --output-on-failure -j"$jobs" \
  -L '^(ci|framework|extension|exact|integration|windows|controls|panels|product_gui|reentry)$')

stage "thread sanitizer"
cmake -S . -B build-tsan -G Ninja -DCARVEX_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target test_exact test_threads
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
build-tsan/tests/test_exact
build-tsan/tests/test_threads

stage "fuzzing"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCARVEX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers
scripts/run-fuzzers.sh build-fuzz "${FUZZ_SECONDS:-30}"
stage "all tests passed"
