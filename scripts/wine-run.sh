#!/usr/bin/env bash
# Runs one Windows program under wine, bounded in time. The prefix and the wine settings come from
# scripts/run-windows-tests.sh (WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES).
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run: WINEPREFIX is not set; run the Windows tests through scripts/run-windows-tests.sh" >&2
  exit 1
fi
exec timeout --kill-after=5 "${WINE_RUN_SECONDS:-60}" wine "$@"
