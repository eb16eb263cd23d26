#!/usr/bin/env bash
# A real fault inside "run", then inside "picked", of the running Windows library, under wine in
# the wine prefix and on the display that scripts/run-windows-tests.sh set up: the Ruby for Windows
# runs the host stand-in with the 2014 line's loader and tests/win32/crash_in_host.rb, against the
# test FTP and HTTP servers (tests/support) on 127.0.0.1, named by a services file of its own.
# The first fault asks the user (test mode: the host's message box, answered OK), writes the
# minidump, uploads it over FTP with the progress dialog and reports it to the report page; the
# second fault is swallowed. Checked here: the dump in the FTP folder of the product, the report
# request, and (in the Ruby session) the results and the host's window enabled again.
#   crash_in_host.sh RUBY_EXE LOADER OUTPUT_FOLDER
set -euo pipefail
ruby_exe=$1
loader=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/carvex-crash.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ftp" "$out"

# start_server <name> <command...>: runs a test server, answers its port in $port.
start_server() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do
    port=$(awk '/^PORT /{print $2; exit}' "$work/$name.out")
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "crash_in_host: the $name server did not start: $(cat "$work/$name.err")" >&2
  exit 1
}
start_server ftp /usr/bin/python3 "$root/tests/support/ftp_server.py" --root "$work/ftp" --user carvex \
  --password 'pw-7f3a'
ftp_port=$port
start_server http /usr/bin/python3 "$root/tests/support/http_server.py" --record "$work/http.txt"
http_port=$port
cat >"$work/services.conf" <<CONF
service_host = 127.0.0.1:$http_port
crash_upload_host = 127.0.0.1:$ftp_port
crash_upload_user = carvex
crash_upload_password = pw-7f3a
CONF

CARVEX_SERVICES_CONF=$work/services.conf CARVEX_TEST_MODE=1 CRASH_OUT=$out \
  timeout --kill-after=10 300 wine "$ruby_exe" "$root/host/run.rb" "$loader" \
  --script "$here/crash_in_host.rb" --seconds 0 --quiet

dumps=$(find "$work/ftp" -name '*.dmp')
[ "$(echo "$dumps" | grep -c .)" = 1 ] || { echo "crash_in_host: expected one dump on the FTP server, found: $dumps" >&2; exit 1; }
case "$dumps" in
  "$work/ftp/CarvexLiteSketchUp/CarvexLiteSketchUp-"????-????-????-????.dmp) ;;
  *) echo "crash_in_host: the dump is not where the product puts it: $dumps" >&2; exit 1 ;;
esac
[ "$(head -c 4 "$dumps")" = MDMP ] || { echo "crash_in_host: $dumps is no minidump" >&2; exit 1; }
name=$(basename "$dumps")
grep -q "^GET /crash_report.php?df=$name&pn=Carvex&pv=Lite&ha=SketchUp&mid=[^ ]\+ HTTP" "$work/http.txt" || {
  echo "crash_in_host: no report request for $name; the HTTP server saw:" >&2
  cat "$work/http.txt" >&2
  exit 1
}
echo "crash_in_host: one dump uploaded ($name, $(stat -c %s "$dumps") bytes), the report page told"
