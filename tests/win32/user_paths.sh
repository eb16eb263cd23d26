#!/usr/bin/env bash
# A Windows user whose name is not ASCII, under wine on the display that
# scripts/run-windows-tests.sh set up. Wine takes the user from USER: its profile is
# C:\users\<name>, its documents folder C:\users\<name>\Documents. The name is "Zoë Ødegård 山田"
# run on to 231 characters, so that the documents folder has 250 (the system's answer for it holds
# at most 259) and the extension's files in it lie beyond MAX_PATH (260). Wine takes USER from the
# first process of a wine server's session, and every process that joins the session while it
# runs is that user too, so the test has a wine prefix of its own (scripts/wine-prefix.sh): in the
# stage's prefix it would be the user of the other tests running beside it. The deployment
# folder is linked into a plugins folder whose path is not ASCII either, C:\users\pl-Zoë Ødegård
# 山田\Plugins, with services.conf copied and one line more, which the extension's log names when
# it has read the file.
#
# The Ruby for Windows runs the host stand-in twice (tests/win32/user_paths.rb), which loads the
# 2014 line's loader from that plugins folder in test mode: the first start makes the extension's
# folder and writes its log, the automatic update is switched off, and quit saves settings.bin; the
# second start reads the setting back.
#   user_paths.sh RUBY_EXE PLUGINS OUTPUT_FOLDER
set -euo pipefail
ruby_exe=$1
plugins=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
started=$(date +%s)
rm -rf "$out"
mkdir -p "$out"

. "$root/scripts/wine-prefix.sh"
trap wine_prefix_cleanup EXIT
wine_prefix_start x11  # its wineboot ends its session: the user's processes start the next one
name="Zoë Ødegård 山田"
user=$name
while [ "${#user}" -lt 231 ]; do user="$user Projekte"; done
user=${user:0:231}
profile=$WINEPREFIX/drive_c/users/$user
user_plugins=$WINEPREFIX/drive_c/users/pl-$name/Plugins
mkdir -p "$profile/Documents" "$user_plugins"
for file in "$plugins"/*; do
  [ "$(basename "$file")" = services.conf ] || ln -s "$file" "$user_plugins/"
done
{ cat "$plugins/services.conf"; echo 'user_paths_check = 1'; } >"$user_plugins/services.conf"

echo "== user_paths: the user \"$user\""
for phase in first second; do
  echo "== user_paths: start $phase"
  USER=$user USER_PATHS_PLUGINS="C:\\users\\pl-$name\\Plugins" USER_PATHS_PHASE=$phase CARVEX_TEST_MODE=1 \
    timeout --kill-after=10 300 \
    wine "$ruby_exe" "$root/host/run.rb" --script "$here/user_paths.rb" --seconds 0 --quiet \
    2>"$out/$phase-stderr.txt" | tee "$out/$phase.txt" || {
      echo "user_paths: start $phase failed:" >&2
      cat "$out/$phase-stderr.txt" >&2
      exit 1
    }
done
echo "== user_paths: passed in $(( $(date +%s) - started )) s"
