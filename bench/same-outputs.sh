#!/usr/bin/env bash
# Runs every case of the shared harness's cases.tsv with two builds of the benchmark driver and
# compares the written meshes byte for byte (cmp), for changes that must not alter any result.
#
#   bench/same-outputs.sh BEFORE_DRIVER AFTER_DRIVER [CASE_REGEX]
#
# Environment: PEERS_DIR (scratch copy of the harness, default carvex-peers in the temporary
# folder; copied and given its meshes when missing), HARNESS (the harness, default
# ../shared/bench next to the repository), OUT (where the outputs go, default a new temporary
# folder). Prints one line per case; exits with 1 when an output differs or a run fails.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
BEFORE=$1
AFTER=$2
PATTERN=${3:-.}
PEERS_DIR=${PEERS_DIR:-${TMPDIR:-/tmp}/carvex-peers}
HARNESS=${HARNESS:-$ROOT/../shared/bench}
OUT=${OUT:-$(mktemp -d)}
[[ -d $PEERS_DIR ]] || cp -r "$HARNESS" "$PEERS_DIR"
[[ -f $PEERS_DIR/meshes/expected.tsv ]] || (cd "$PEERS_DIR/js" && node gen-meshes.mjs ../meshes >/dev/null)
mkdir -p "$OUT/before" "$OUT/after"
failed=0
while IFS=$'\t' read -r name op series inputs; do
  [[ -z $name || $name == \#* || ! $name =~ $PATTERN ]] && continue
  files=()
  for n in $inputs; do
    if [[ $n == *'*' ]]; then
      for f in $(ls "$PEERS_DIR/meshes/${n%\*}"*.off | sort); do files+=("$f"); done
    else
      files+=("$PEERS_DIR/meshes/$n.off")
    fi
  done
  verdict=same
  for side in before after; do
    driver=$BEFORE
    [[ $side == after ]] && driver=$AFTER
    if ! "$driver" "$op" "$OUT/$side/$name.off" "${files[@]}" >"$OUT/$side/$name.log" 2>&1; then
      verdict="failed ($side, see $OUT/$side/$name.log)"
    fi
  done
  if [[ $verdict == same ]] && ! cmp -s "$OUT/before/$name.off" "$OUT/after/$name.off"; then verdict=DIFFERENT; fi
  [[ $verdict == same ]] || failed=1
  printf '%s\t%s\n' "$name" "$verdict"
done <"$PEERS_DIR/cases.tsv"
echo "outputs in $OUT"
exit $failed
