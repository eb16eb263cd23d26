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
# One target per core at a time: each runs single-threaded for its SECONDS.
run_one() {
  f=$1
  name=$(basename "$f")
  dir=$corpus/${name#fuzz_}
  log=$artifacts/$name.log
  mkdir -p "$dir"
  # Each target's lines are printed in one piece, so parallel runs do not interleave.
  if "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$name-" "$dir" >"$log" 2>&1; then
    printf -- '-- %s for %ss\n%s\n' "$name" "$seconds" "$(tail -n 3 "$log")"
  else
    printf -- '-- %s for %ss\n%s\n%s failed (log: %s)\n' "$name" "$seconds" \
      "$(tail -n 60 "$log")" "$name" "$log"
    return 1
  fi
}
export -f run_one
export corpus artifacts seconds
targets=()
for f in "$build"/tests/fuzz_*; do
  [ -x "$f" ] && targets+=("$f")
done
[ ${#targets[@]} -gt 0 ] || exit 0
printf '%s\0' "${targets[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'run_one "$1"' _
