#!/usr/bin/env bash
# Real failures inside the running Windows library, under wine in the wine prefix and on the
# display that scripts/run-windows-tests.sh set up: the Ruby for Windows runs the host stand-in
# with the 2014 line's loader and tests/win32/crash_in_host.rb, against the test FTP and HTTP
# servers (tests/support) on 127.0.0.1, named by a services file of the test's own. One host
# process per case, since a crash report runs once per process (test mode: the host's message
# box, answered OK):
#   exception              a C++ exception escapes "run" (after an update that failed inside the
#                          product and a host's Ruby error in "picked", neither a crash): the dump is
#                          uploaded into the product's FTP folder and the report page told its name
#   fault, port closed     a fault in "run" with nothing listening on the upload port: nothing
#                          stored, the page told of a crash without a file, the log says why
#   fault, no services     a fault in "run" with the services file unreadable: no upload host, no
#                          report page; the log says why
#   empty_dump             a fault in "picked" whose dump is emptied while the user is asked:
#                          nothing stored, the page told without a file, the log says why
#   no_temp                a fault in "run" with a temporary folder that is not there: no dump,
#                          nobody asked, the log says why with the system's reason
# The temporary folder has a name that is not ASCII and a path longer than MAX_PATH. The Ruby
# sessions check what the user sees and that a dump not sent stays where the user was told it is.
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
touch "$work/http.txt"

fail() {
  echo "crash_in_host: $*" >&2
  exit 1
}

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
  fail "the $name server did not start: $(cat "$work/$name.err")"
}
start_server ftp /usr/bin/python3 "$root/tests/support/ftp_server.py" --root "$work/ftp" --user carvex \
  --password 'pw-7f3a'
ftp_port=$port
start_server http /usr/bin/python3 "$root/tests/support/http_server.py" --record "$work/http.txt"
http_port=$port
closed_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# services <upload port>: the services file of a case.
services() {
  cat >"$work/services.conf" <<CONF
service_host = 127.0.0.1:$http_port
crash_upload_host = 127.0.0.1:$1
crash_upload_user = carvex
crash_upload_password = pw-7f3a
CONF
  echo "$work/services.conf"
}

# run_case <case> <services file>: one host process; the requests to the report page it made
# land in $reports, the extension's log in $log.
run_case() {
  local before
  before=$(grep -c '^GET /crash_report.php' "$work/http.txt" || true)
  echo "crash_in_host: case $1"
  CARVEX_SERVICES_CONF=$2 CARVEX_TEST_MODE=1 CRASH_OUT=$out CRASH_CASE=$1 \
    timeout --kill-after=10 300 wine "$ruby_exe" "$root/host/run.rb" "$loader" \
    --script "$here/crash_in_host.rb" --seconds 0 --quiet
  reports=$(grep '^GET /crash_report.php' "$work/http.txt" | tail -n +$((before + 1)))
  log=$(find "${WINEPREFIX:-$HOME/.wine}" -name CarvexLite.log -print0 | xargs -0 -r cat)
}

dumps_on_server() { find "$work/ftp" -name '*.dmp'; }

run_case exception "$(services "$ftp_port")"
dumps=$(dumps_on_server)
[ "$(echo "$dumps" | grep -c .)" = 1 ] || fail "expected one dump on the FTP server, found: $dumps"
case "$dumps" in
  "$work/ftp/CarvexLiteSketchUp/CarvexLiteSketchUp-"????-????-????-????.dmp) ;;
  *) fail "the dump is not where the product puts it: $dumps" ;;
esac
[ "$(head -c 4 "$dumps")" = MDMP ] || fail "$dumps is no minidump"
name=$(basename "$dumps")
echo "$reports" | grep -q "^GET /crash_report.php?df=$name&pn=Carvex&pv=Lite&ha=SketchUp&mid=[^ ]\+ HTTP" ||
  fail "no report request for $name; the HTTP server saw: $reports"
[ "$(echo "$reports" | grep -c .)" = 1 ] || fail "more than one report request: $reports"
echo "crash_in_host: one dump uploaded ($name, $(stat -c %s "$dumps") bytes), the report page told"
rm -f "$dumps"

# check_not_sent <case> <why in the log> <report requests expected>
check_not_sent() {
  local kept
  kept=$(tr -d '\r' <"$out/$1.txt")  # the session writes text lines, CRLF on Windows
  [ -z "$(dumps_on_server)" ] || fail "$1: a dump reached the server: $(dumps_on_server)"
  [ "$(echo "$reports" | grep -c .)" = "$3" ] || fail "$1: expected $3 report request(s), the server saw: $reports"
  if [ "$3" = 1 ]; then
    echo "$reports" | grep -q "^GET /crash_report.php?df=&pn=Carvex&pv=Lite&ha=SketchUp&mid=[^ ]\+ HTTP" ||
      fail "$1: the report request names a file: $reports"
  fi
  echo "$log" | grep -F "crash report failed: not sent: $2" | grep -qF "; the dump is kept in " ||
    fail "$1: the log does not say why: $log"
  echo "$log" | grep -F "crash report failed: not sent: $2" | grep -qF "$kept" ||
    fail "$1: the log does not name the dump $kept: $log"
  ! echo "$log" | grep -qF 'pw-7f3a' || fail "$1: the password reached the log"
  echo "crash_in_host: $1: not sent ($2), the dump $kept kept and named"
}

run_case fault "$(services "$closed_port")"
check_not_sent fault "cannot connect to the upload host: " 1
run_case fault "$work/no such folder/services.conf"
check_not_sent fault "no upload host is configured" 0
run_case empty_dump "$(services "$ftp_port")"
check_not_sent empty_dump "the dump is empty" 1
run_case no_temp "$(services "$ftp_port")"
missing=$(tr -d '\r' <"$out/no_temp.txt")
[ -z "$(dumps_on_server)" ] && [ -z "$reports" ] || fail "no_temp: a report without a dump: $reports"
echo "$log" | grep -F "crash dump failed: not written: cannot create $missing\CarvexLiteSketchUp-" |
  grep -q '\.dmp: .' || fail "no_temp: the log does not say why there is no dump: $log"
echo "crash_in_host: no_temp: no dump in $missing, the log says why"
