#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR SECONDS: writes the seed corpus, then runs every fuzz_* target
# for SECONDS each. A crash fails the script; its input is kept in BUILD_DIR/fuzz-artifacts.
set -euo pipefail
build=$1
seconds=$2
corpus=$build/corpus
artifacts=$build/fuzz-artifacts
# Undefined behaviour stops the run like a crash does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
if [ -x "$build/tests/make_corpus" ]; then
  "$build/tests/make_corpus" "$corpus"
fi
# The image readers start from the committed fixture images.
images=$(dirname "$0")/../tests/ci/images
for kind in bmp png; do
  mkdir -p "$corpus/$kind"
  cp "$images"/*."$kind" "$corpus/$kind/"
done
status=0
for f in "$build"/tests/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  dir=$corpus/${name#fuzz_}
  log=$artifacts/$name.log
  mkdir -p "$dir"
  echo "-- $name for ${seconds}s"
  if "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$name-" "$dir" >"$log" 2>&1; then
    tail -n 3 "$log"
  else
    tail -n 60 "$log"
    echo "$name failed (log: $log)"
    status=1
  fi
done
exit $status
