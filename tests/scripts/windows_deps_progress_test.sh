#!/usr/bin/env bash
# The progress lines of the Windows dependencies' build (scripts/windows-deps-progress.sh) over a
# fake work folder: which packages a line names, how far each is, the times, and that the lines
# stop when the build ends.
set -u
here=$(cd "$(dirname "$0")" && pwd)
progress=$here/../../scripts/windows-deps-progress.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A process that has ended: the builder of a package whose chain failed.
true &
gone=$!
wait $gone

# running PACKAGE SECONDS_AGO OBJECTS [BUILDER]: a package under way for that long, with that many
# objects spread over its build tree (beside files that are no objects), built by this process or
# by BUILDER.
running() {
  local w=$tmp/work p=$1 ago=$2 n=$3 i
  mkdir -p "$w/$p/src/.libs" "$w/$p/build"
  for ((i = 0; i < n; i++)); do
    if ((i % 2)); then touch "$w/$p/src/.libs/f$i.o"; else touch "$w/$p/build/f$i.o"; fi
  done
  touch "$w/$p/src/a.lo" "$w/$p/src/a.c" "$w/$p/build/lib.a"
  echo "${4:-$$}" >"$w/$p.running"
  touch -d "@$(($(date +%s) - ago))" "$w/$p.running"
}

# Each case: its packages, then the line it must print (an extended regular expression; the
# seconds may have moved on by one while the case ran).
cases=(
  "nothing under way||^windows-deps: 12:3[45] so far \(a whole build took [0-9]+:[0-9]{2} on [0-9]+ cores\)$"
  "a package with a known total|boost1.74 65 4|: boost1.74 50% \(4 of 8 objects, running 1:0[56]\)$"
  "more objects than the total|boost1.74 5 9|: boost1.74 \(9 objects, running 0:0[56]\)$"
  "a package with no total|somelib 10 3|: somelib \(3 objects, running 0:1[01]\)$"
  "configure still running|boost1.74 40 0|: boost1.74 0% \(0 of 8 objects, running 0:4[01]\)$"
  "two under way|boost1.74 61 2;somelib 125 7|: boost1.74 25% \(2 of 8 objects, running 1:0[12]\); somelib \(7 objects, running 2:0[56]\)$"
  "one whose builder has gone|boost1.74 61 2 $gone;somelib 125 7|so far \(a whole build took [^)]*\): somelib \(7 objects, running 2:0[56]\)$"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name packages pattern <<<"$c"
  rm -rf "$tmp/work"
  mkdir -p "$tmp/work"
  # A finished package and its tree are never named.
  touch "$tmp/work/zlib.done" "$tmp/work/zlib.log"
  mkdir -p "$tmp/work/zlib" && touch "$tmp/work/zlib/x.o"
  IFS=';' read -ra list <<<"$packages"
  for p in "${list[@]}"; do
    read -r package ago n builder <<<"$p"
    running "$package" "$ago" "$n" ${builder:+"$builder"}
  done
  line=$("$progress" "$tmp/work" $(($(date +%s) - 754)))
  [[ $line =~ $pattern ]] || fail "$name: '$line' does not match '$pattern'"
  [[ $line == *zlib* ]] && fail "$name: a finished package is named: '$line'"
  [[ $line =~ ^windows-deps:\ 12:3[45]\ so\ far ]] || fail "$name: no time so far: '$line'"
done

# Every SECONDS seconds while the build's process lives; the lines stop when it ends, and when
# its work folder goes.
rm -rf "$tmp/work" && mkdir -p "$tmp/work"
running boost1.74 0 3
for end in process folder; do
  sleep 60 &
  build=$!
  "$progress" "$tmp/work" "$(date +%s)" $build 1 >"$tmp/lines" 2>&1 &
  reporter=$!
  sleep 3.5
  case $end in
    process) kill $build ;;
    folder) mv "$tmp/work" "$tmp/work.gone" ;;
  esac
  for ((i = 0; i < 50; i++)); do
    kill -0 $reporter 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $reporter 2>/dev/null; then
    fail "the lines go on after the build's $end is gone"
    kill $reporter
  fi
  kill $build 2>/dev/null
  wait 2>/dev/null
  [ -d "$tmp/work.gone" ] && mv "$tmp/work.gone" "$tmp/work"
  n=$(grep -c '^windows-deps: .*boost1.74 37% (3 of 8 objects, running ' "$tmp/lines")
  [ "$n" -ge 2 ] || fail "a line every second ($end): $(cat "$tmp/lines")"
done

if [ $failures = 0 ]; then
  echo "all progress cases passed"
  exit 0
fi
exit 1
