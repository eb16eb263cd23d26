#!/usr/bin/env bash
# Times two builds of the benchmark driver on cases of the shared harness's cases.tsv, run in
# turn (before, after, before, ...) so that a drifting machine weighs on both alike, and prints a
# Markdown table of the median "op" time (the Boolean alone, as the driver prints it) and the
# median peak RSS (MB, /usr/bin/time) of each.
#
#   bench/before-after.sh BEFORE_DRIVER AFTER_DRIVER RUNS CASE...
#
# Environment: PEERS_DIR (scratch copy of the harness with its meshes, default carvex-peers in
# the temporary folder).
set -euo pipefail
BEFORE=$1
AFTER=$2
RUNS=$3
shift 3
PEERS_DIR=${PEERS_DIR:-${TMPDIR:-/tmp}/carvex-peers}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "| case | before op | after op | before peak MB | after peak MB |"
echo "| --- | ---: | ---: | ---: | ---: |"
for name in "$@"; do
  line=$(awk -F'\t' -v n="$name" '$1 == n' "$PEERS_DIR/cases.tsv")
  [[ -n $line ]] || { echo "no case $name" >&2; exit 2; }
  op=$(cut -f2 <<<"$line")
  files=()
  for n in $(cut -f4 <<<"$line"); do
    if [[ $n == *'*' ]]; then
      for f in $(ls "$PEERS_DIR/meshes/${n%\*}"*.off | sort); do files+=("$f"); done
    else
      files+=("$PEERS_DIR/meshes/$n.off")
    fi
  done
  declare -a op_b=() op_a=() mb_b=() mb_a=()
  for _ in $(seq "$RUNS"); do
    for side in before after; do
      driver=$BEFORE
      [[ $side == after ]] && driver=$AFTER
      /usr/bin/time -f 'peak %M' -o "$OUT/time" "$driver" "$op" "$OUT/out.off" "${files[@]}" >"$OUT/log" 2>&1
      t=$(grep -o 'op=[0-9.e-]*' "$OUT/log" | cut -d= -f2)
      m=$(awk '/^peak/ {printf "%.0f", $2 / 1024}' "$OUT/time")
      if [[ $side == before ]]; then op_b+=("$t"); mb_b+=("$m"); else op_a+=("$t"); mb_a+=("$m"); fi
    done
  done
  printf '| %s | %.3f | %.3f | %s | %s |\n' "$name" "$(median "${op_b[@]}")" "$(median "${op_a[@]}")" \
    "$(median "${mb_b[@]}")" "$(median "${mb_a[@]}")"
done
