#!/usr/bin/env bash
# The progress lines of scripts/build-windows-deps.sh while its packages build: the time since the
# build started against the time a whole build took when measured, and for each package under way
# the objects compiled so far in its build tree against the number a whole build of it compiles,
# and how long it has been running. A package under way is one whose <package>.running file lies
# in the work folder (from its start to its end) and names a process that is still there (the one
# that builds it); its objects are the files *.o in <work>/<package>.
#
#   scripts/windows-deps-progress.sh WORK START                  one line now
#   scripts/windows-deps-progress.sh WORK START PID SECONDS      a line every SECONDS seconds for
#                                                                as long as PID and WORK are there
# START is the build's start in seconds since the epoch. Nothing here writes to WORK.
set -u

# Measured on a whole build (Debian 12's source packages, the build's options): the objects each
# package's build tree holds at its end, and the time of the whole build on 2 cores.
declare -A objects=([zlib]=15 [libpng1.6]=30 [gmp]=540 [mpfr4]=257 [libffi]=8
                    [wxwidgets3.2]=497 [boost1.74]=8 [ruby3.1]=208)
whole_seconds=2310
whole_cores=2

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

report() {
  local work=$1 start=$2 now
  now=$(date +%s)
  local line
  line="windows-deps: $(clock $((now - start))) so far (a whole build took $(clock $whole_seconds) on $whole_cores cores)"
  local f p n total since owner parts=()
  for f in "$work"/*.running; do
    [ -e "$f" ] || continue
    p=$(basename "$f" .running)
    since=$(stat -c %Y "$f" 2>/dev/null) || continue
    owner=$(cat "$f" 2>/dev/null)
    if ! [[ $owner =~ ^[0-9]+$ ]] || ! kill -0 "$owner" 2>/dev/null; then
      continue
    fi
    n=$(find "$work/$p" -name '*.o' -printf . 2>/dev/null | wc -c)
    total=${objects[$p]:-0}
    if [ "$total" -gt 0 ] && [ "$n" -le "$total" ]; then
      parts+=("$p $((n * 100 / total))% ($n of $total objects, running $(clock $((now - since))))")
    else
      parts+=("$p ($n objects, running $(clock $((now - since))))")
    fi
  done
  if [ ${#parts[@]} -gt 0 ]; then
    local joined
    joined=$(printf '%s; ' "${parts[@]}")
    line="$line: ${joined%; }"
  fi
  echo "$line"
}

if [ $# = 2 ]; then
  report "$1" "$2"
  exit 0
fi
[ $# = 4 ] || {
  echo "usage: $0 WORK START [PID SECONDS]" >&2
  exit 2
}
work=$1 start=$2 pid=$3 every=$4
next=$(($(date +%s) + every))
# A check each second, so that the lines stop at once when the build ends, however it ends.
while kill -0 "$pid" 2>/dev/null && [ -d "$work" ]; do
  if [ "$(date +%s)" -ge "$next" ]; then
    report "$work" "$start"
    next=$((next + every))
  fi
  sleep 1
done
exit 0
