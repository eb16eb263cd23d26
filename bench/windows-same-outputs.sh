#!/usr/bin/env bash
# The exact Boolean of the Windows build against the Linux build's: the benchmark driver of each
# (the Windows one under wine, in the wine prefix the caller set up) on the same inputs, the written
# meshes compared byte for byte by bench/same-outputs.sh.
#
#   bench/windows-same-outputs.sh LINUX_DRIVER WINDOWS_DRIVER.exe [CASE_REGEX]
#
# With PEERS_DIR naming a copy of the shared harness (bench/same-outputs.sh), its cases; without it,
# small cases made here by bench/small_cases.rb: two spheres (union, intersection, difference),
# a cube with a turned cube, and eight overlapping turned cubes.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
LINUX=$1
WINDOWS=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
PATTERN=${3:-.}
work=$(mktemp -d "${TMPDIR:-/tmp}/carvex-win-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -z "${PEERS_DIR:-}" ]; then
  export PEERS_DIR=$work/cases
  ruby "$HERE/small_cases.rb" "$PEERS_DIR"
fi
# The Windows driver as the harness calls a driver: a program that takes OP OUT IN...
cat >"$work/windows-driver" <<SH
#!/bin/sh
WINE_RUN_SECONDS=\${WINE_RUN_SECONDS:-600} exec "$HERE/../scripts/wine-run.sh" "$WINDOWS" "\$@"
SH
chmod +x "$work/windows-driver"
OUT=$work/out "$HERE/same-outputs.sh" "$LINUX" "$work/windows-driver" "$PATTERN"
