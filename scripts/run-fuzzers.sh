#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR SECONDS: writes the seed corpus, then runs every fuzz_* target
# for SECONDS each. A crash fails the script.
set -euo pipefail
build=$1
seconds=$2
corpus=$build/corpus
rm -rf "$corpus"
mkdir -p "$corpus"
if [ -x "$build/tests/make_corpus" ]; then
  "$build/tests/make_corpus" "$corpus"
fi
for f in "$build"/tests/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  dir=$corpus/${name#fuzz_}
  mkdir -p "$dir"
  echo "-- $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$dir" 2>&1 | tail -n 3
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "$name failed"; exit 1; }
done
