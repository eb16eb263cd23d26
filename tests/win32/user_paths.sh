#!/usr/bin/env bash
# A Windows user whose name is not ASCII ("Zoë Ødegård 山田"), under wine in the wine prefix and on
# the display that scripts/run-windows-tests.sh set up: the documents folder in that user's profile,
# 250 characters long (the extension's files in it lie beyond MAX_PATH), named in the registry's User
# Shell Folders; the deployment folder linked into the profile's plugins folder. The Ruby for Windows
# runs the host stand-in twice (tests/win32/user_paths.rb), which loads the 2014 line's loader from
# that copy in test mode: the first start makes the extension's folder, writes its log, reads the
# copy's services.conf (one line more than delivered, which the log names) and, after the automatic
# update is switched off, quit saves settings.bin; the second start reads the setting back. The
# registry's documents folder is put back as wine has it when the script ends.
#   user_paths.sh RUBY_EXE PLUGINS OUTPUT_FOLDER
set -euo pipefail
ruby_exe=$1
plugins=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
started=$(date +%s)
mkdir -p "$out"
restore() {
  timeout 60 wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v Personal /t REG_EXPAND_SZ /d '%USERPROFILE%\Documents' /f >/dev/null 2>&1 || true
}
trap restore EXIT

echo "== user_paths: a user whose name is not ASCII, a documents folder beyond 240 characters"
timeout 120 wine "$ruby_exe" "$here/user_paths.rb" prepare >"$out/prepare.txt" 2>"$out/prepare-stderr.txt" || {
  cat "$out/prepare.txt" "$out/prepare-stderr.txt" >&2
  exit 1
}
grep -v '^plugins folder: ' "$out/prepare.txt"
# The deployment in the plugins folder the session made (C:\ is the prefix's drive_c): its files
# linked, services.conf copied with one line more, which the extension's log names when it reads it.
windows_plugins=$(sed -n 's/^plugins folder: //p' "$out/prepare.txt" | tr -d '\r')
unix_plugins=$WINEPREFIX/drive_c/$(printf '%s' "${windows_plugins#C:\\}" | tr '\\' /)
[ -d "$unix_plugins" ] || { echo "user_paths: no folder $unix_plugins" >&2; exit 1; }
for file in "$plugins"/*; do
  [ "$(basename "$file")" = services.conf ] || ln -s "$file" "$unix_plugins/"
done
{ cat "$plugins/services.conf"; echo 'user_paths_check = 1'; } >"$unix_plugins/services.conf"
echo "   plugins folder $windows_plugins"
echo "== user_paths: prepared at $(( $(date +%s) - started )) s"
for phase in first second; do
  echo "== user_paths: start $phase at $(( $(date +%s) - started )) s"
  USER_PATHS_PHASE=$phase CARVEX_TEST_MODE=1 timeout --kill-after=10 300 \
    wine "$ruby_exe" "$root/host/run.rb" --script "$here/user_paths.rb" --seconds 0 --quiet \
    2>"$out/$phase-stderr.txt" | tee "$out/$phase.txt" || {
      echo "user_paths: start $phase failed:" >&2
      cat "$out/$phase-stderr.txt" >&2
      exit 1
    }
done
echo "== user_paths: passed in $(( $(date +%s) - started )) s"
