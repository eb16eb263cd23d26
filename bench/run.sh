#!/usr/bin/env bash
# Builds the exact Boolean's benchmark driver and runs it next to the peer Booleans of the
# shared harness (copied to a scratch folder, since the harness writes next to itself).
#
#   bench/run.sh [run-peers.sh options]       e.g. bench/run.sh --cases '^sph10k' --runs 3
#
# Environment: BUILD (build folder, default build-exact in the repository), PEERS_DIR (scratch
# copy of the harness, default carvex-peers in the temporary folder), HARNESS (the harness,
# default ../shared/bench next to the repository).
# The harness's JS peers need `npm ci` in $PEERS_DIR/js once (run-peers.sh --install as root).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
BUILD=${BUILD:-$ROOT/build-exact}
PEERS_DIR=${PEERS_DIR:-${TMPDIR:-/tmp}/carvex-peers}
HARNESS=${HARNESS:-$ROOT/../shared/bench}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target carvex_bool_bench -j4
[[ -d $PEERS_DIR ]] || cp -r "$HARNESS" "$PEERS_DIR"
[[ -d $PEERS_DIR/js/node_modules ]] || (cd "$PEERS_DIR/js" && npm ci)
cd "$PEERS_DIR"
exec ./run-peers.sh --peer "carvex|exact|off|$BUILD/bench/carvex_bool_bench {op} {out} {in}" "$@"
