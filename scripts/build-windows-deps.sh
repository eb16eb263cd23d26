#!/usr/bin/env bash
# Builds the Windows dependencies of the extension library with mingw-w64, from Debian's source
# packages only (`apt-get source` through a private deb-src list, so the system's own apt sources
# stay as they are; apt checks every file against the signed source index), into a prefix outside
# the work tree that later runs reuse:
#
#   zlib, libpng    static, for the parameter model's images, wxWidgets and Ruby's zlib
#   GMP, MPFR       DLLs (libgmp-10.dll, libmpfr-6.dll), the exact kernel's numbers
#   wxWidgets 3.2   the MSW port as DLLs: base, net, core, adv, aui (no GL: the plot's GL path is
#                   not part of the Windows deliverable; no samples, demos, docs, XRC, HTML, ...)
#   Boost.Thread    static (with the Boost.Chrono it uses on Win32), the one compiled Boost
#                   library the crash upload needs, from the
#                   source package of the Boost whose headers the native build uses
#   libffi          static, for Ruby's fiddle (the host stand-in pumps Windows messages with it)
#   Ruby 3.1        x64-mingw32, to host the library under wine: ruby.exe with the extensions the
#                   host stand-in and the main job use, no bundled gems (nothing is fetched)
#
# The header-only parts (Boost, CGAL, Eigen) come from the Debian -dev packages installed on the
# build machine: the cross build sees them through a folder that holds only those trees.
#
# The prefix is $CARVEX_WINDOWS_DEPS (default /var/cache/carvex/windows-deps)/<key>, where the key
# is a hash of the source packages' versions, the build options below and the toolchain's version;
# a run that finds its prefix complete takes a second. The versions are those of the source index
# fetched the first time (kept beside the prefixes); CARVEX_WINDOWS_DEPS_REFRESH=1 fetches the index
# again. Each dependency's licence files land in <prefix>/licenses/<package>/.
#
# While the packages build, a line every 25 seconds (so never more than 30 apart, even on a busy
# machine) says how far each one under way is (objects compiled against a whole build's) and the
# time so far against a whole build's (scripts/windows-deps-progress.sh); every line but the
# prefix goes to standard error.
#
#   scripts/build-windows-deps.sh           builds what is missing; the prefix is the last line
#   scripts/build-windows-deps.sh --prefix  names the prefix only
#   CARVEX_WINDOWS_DEPS_JOBS=N              parallel jobs (default: the number of cores)
set -euo pipefail

top=${CARVEX_WINDOWS_DEPS:-/var/cache/carvex/windows-deps}
jobs=${CARVEX_WINDOWS_DEPS_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
packages=(zlib libpng1.6 gmp mpfr4 libffi wxwidgets3.2 boost1.74 ruby3.1)

say() { echo "windows-deps: $*" >&2; }
die() { say "$*"; exit 1; }

for tool in $host-gcc-posix $host-g++-posix apt-get dpkg-source autoreconf libtoolize m4 make ruby flock; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (scripts/install-deps.sh installs it)"
done
# The header-only trees the cross build shares with the native one must match the compiled
# Boost.Thread built here.
boost_headers_version=$(dpkg-query -W -f '${Version}' libboost1.74-dev 2>/dev/null) ||
  die "libboost1.74-dev is missing (scripts/install-deps.sh installs it)"

mkdir -p "$top"
exec 9>"$top/.lock"
if ! flock -n 9; then
  say "another build of the Windows dependencies holds $top/.lock: waiting for it to end"
  flock 9
fi

# The private apt folder: a deb-src line for the system's own Debian mirror.
apt_dir=$top/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1=="deb"{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || die "no Debian mirror found in the system's apt sources"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src $mirror $codename main" >"$apt_dir/src.list.new"
cmp -s "$apt_dir/src.list.new" "$apt_dir/src.list" 2>/dev/null || {
  mv "$apt_dir/src.list.new" "$apt_dir/src.list"
  rm -f "$apt_dir/lists/"*Sources* 2>/dev/null || true
}
rm -f "$apt_dir/src.list.new"
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/src.list" -o Dir::Etc::sourceparts=- \
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
if [ "${CARVEX_WINDOWS_DEPS_REFRESH:-0}" = 1 ] || ! ls "$apt_dir/lists/"*_Sources* >/dev/null 2>&1; then
  say "fetching the source index of $codename main from $mirror"
  apt-get "${apt_opts[@]}" -qq update >&2 || die "apt-get update of the source index failed"
fi
declare -A version
for p in "${packages[@]}"; do
  v=$(apt-cache "${apt_opts[@]}" showsrc --only-source "$p" 2>/dev/null | awk '/^Version:/{print $2}' | sort -V | tail -n 1)
  [ -n "$v" ] || die "no source package $p in the index"
  version[$p]=$v
done

# The build options: every one of them is part of the key.
cflags="-O2"
zlib_opts="--static"
png_opts="--disable-shared --enable-static --disable-tools"
gmp_opts="--enable-shared --disable-static --enable-cxx"
mpfr_opts="--enable-shared --disable-static"
ffi_opts="--disable-shared --enable-static --disable-docs --disable-multi-os-directory"
wx_opts="--with-msw --enable-shared --enable-unicode --with-zlib=sys --with-libpng=sys
  --without-libjpeg --without-libtiff --without-expat --without-regex --without-opengl --without-liblzma
  --disable-xrc --disable-html --disable-richtext --disable-stc --disable-propgrid --disable-ribbon
  --disable-webview --disable-mediactrl --disable-svg --disable-debugreport --disable-sound
  --disable-precomp-headers --disable-tests"
boost_defs="-DBOOST_THREAD_BUILD_LIB=1 -DBOOST_CHRONO_STATIC_LINK=1 -DBOOST_THREAD_WIN32 -DWIN32_LEAN_AND_MEAN -DBOOST_USE_WINDOWS_H -DBOOST_ALL_NO_LIB"
ruby_exts="etc,fiddle,io/console,io/nonblock,io/wait,json,json/generator,json/parser,monitor,pathname,rbconfig/sizeof,socket,stringio,strscan,win32,zlib,digest,digest/md5,digest/sha1,digest/sha2,date,cgi/escape"
ruby_opts="--enable-shared --disable-install-doc --disable-install-rdoc --disable-install-capi
  --without-gmp --with-ext=$ruby_exts"
toolchain="$($host-gcc-posix -dumpfullversion) $(dpkg-query -W -f '${Version}' mingw-w64-x86-64-dev)"
manifest=$(
  for p in "${packages[@]}"; do echo "$p ${version[$p]}"; done
  echo "boost headers: libboost1.74-dev $boost_headers_version"
  echo "toolchain: $toolchain"
  for o in cflags zlib_opts png_opts gmp_opts mpfr_opts ffi_opts wx_opts boost_defs ruby_opts; do
    echo "$o: $(echo ${!o})"
  done
)
key=$(printf '%s\n' "$manifest" | sha256sum | cut -c1-16)
prefix=$top/$key

# --prefix: only names the prefix (built or not).
if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/.complete" ]; then
  say "present: $prefix"
  echo "$prefix"
  exit 0
fi

started=$SECONDS
started_at=$(date +%s)
work=$top/work-$key
# An interrupted build of the same key goes on after its last finished package.
if [ ! -d "$work" ]; then
  rm -rf "$prefix"
fi
say "building into $prefix with $jobs jobs (logs in $work/*.log)"
mkdir -p "$prefix" "$work" "$top/sources"
printf '%s\n' "$manifest" >"$prefix/manifest.txt"
# <package>.running marks a package under way for the progress lines and names the process that
# builds it (a chain that failed is no longer under way); an interrupted run's are stale.
rm -f "$work"/*.running

# The source packages: apt-get source into the shared download folder (once per version), then
# dpkg-source unpacks Debian's patched tree of each as its build starts.
dsc_of() { echo "$top/sources/${1}_${version[$1]#*:}.dsc"; }
for p in "${packages[@]}"; do
  if [ ! -f "$(dsc_of "$p")" ]; then
    say "fetching the source package $p ${version[$p]}"
    (cd "$top/sources" && apt-get "${apt_opts[@]}" -qq source --download-only "$p=${version[$p]}" >&2) ||
      die "apt-get source $p=${version[$p]} failed"
  fi
done
fetch() {
  rm -rf "$work/$1"
  # --no-check: apt checked every file against the signed source index when it fetched it.
  dpkg-source --no-check -x "$(dsc_of "$1")" "$work/$1" >/dev/null 2>&1 || die "dpkg-source -x $(dsc_of "$1") failed"
}

# run <package> <command...>: a build step of a package, its output in <package>.log.
run() {
  local p=$1
  shift
  if ! (cd "$work/$p" && "$@") >>"$work/$p.log" 2>&1; then
    say "$p: '$*' failed; the end of $work/$p.log:"
    tail -n 40 "$work/$p.log" >&2
    exit 1
  fi
}

licenses() {
  local p=$1
  shift
  mkdir -p "$prefix/licenses/$p"
  cp "$work/$p/debian/copyright" "$prefix/licenses/$p/copyright"
  local f
  for f in "$@"; do cp "$work/$p/$f" "$prefix/licenses/$p/"; done
}

export PATH="$prefix/bin:$PATH"
cc=$host-gcc-posix
cxx=$host-g++-posix
cross=(--host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE 2>/dev/null || echo x86_64-linux-gnu)" --prefix="$prefix")
cross_env=(CC=$cc CXX=$cxx AR=$host-ar RANLIB=$host-ranlib STRIP=$host-strip RC=$host-windres
  WINDRES=$host-windres NM=$host-nm CFLAGS="$cflags" CXXFLAGS="$cflags"
  CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib")
# build <package>: builds one package unless an earlier, interrupted run of the same key did.
build() {
  local p=$1
  if [ -f "$work/$p.done" ]; then
    return 0
  fi
  say "$p ${version[$p]}: started at $((SECONDS - started)) s"
  rm -f "$work/$p.log"
  echo "$BASHPID" >"$work/$p.running"
  "build_${p//[.-]/_}"
  touch "$work/$p.done"
  rm -f "$work/$p.running"
  rm -rf "$work/$p"
  say "$p: built at $((SECONDS - started)) s"
}

build_zlib() {
  fetch zlib
  # The dfsg tree has no win32/ folder: the portable configure with the cross tools, library only.
  run zlib env CC=$cc AR=$host-ar RANLIB=$host-ranlib CFLAGS="$cflags" CHOST=$host ./configure --prefix="$prefix" $zlib_opts
  run zlib make -j"$jobs" libz.a
  run zlib sh -c "mkdir -p '$prefix/lib' '$prefix/include' && cp libz.a '$prefix/lib/' && cp zlib.h zconf.h '$prefix/include/'"
  licenses zlib LICENSE
}

build_libpng1_6() {
  fetch libpng1.6
  run libpng1.6 env "${cross_env[@]}" ./configure "${cross[@]}" $png_opts
  run libpng1.6 make -j"$jobs" install
  licenses libpng1.6 LICENSE
}

build_gmp() {
  fetch gmp
  # The dfsg tree drops doc/ and Debian's patch takes it out of the makefiles: regenerate them.
  run gmp autoreconf -fi
  run gmp env "${cross_env[@]}" ./configure "${cross[@]}" $gmp_opts
  run gmp make -j"$jobs"
  run gmp make install
  licenses gmp COPYING COPYING.LESSERv3 COPYINGv2 COPYINGv3
}

build_mpfr4() {
  fetch mpfr4
  run mpfr4 env "${cross_env[@]}" ./configure "${cross[@]}" --with-gmp="$prefix" $mpfr_opts
  run mpfr4 make -j"$jobs"
  run mpfr4 make install
  licenses mpfr4 COPYING COPYING.LESSER
}

build_libffi() {
  fetch libffi
  run libffi env "${cross_env[@]}" ./configure "${cross[@]}" $ffi_opts
  run libffi make -j"$jobs"
  run libffi make install
  licenses libffi LICENSE
}

build_wxwidgets3_2() {
  fetch wxwidgets3.2
  mkdir -p "$work/wxwidgets3.2/build-msw"
  run wxwidgets3.2 sh -c "cd build-msw && env $(printf '%q ' "${cross_env[@]}") ../configure $(printf '%q ' "${cross[@]}") $(echo $wx_opts)"
  run wxwidgets3.2 make -C build-msw -j"$jobs"
  run wxwidgets3.2 make -C build-msw install
  licenses wxwidgets3.2 docs/licence.txt docs/lgpl.txt docs/gpl.txt docs/preamble.txt
}

build_boost1_74() {
  fetch boost1.74
  # Boost.Thread and the Boost.Chrono it uses on Win32, compiled as their own build files compile
  # them there (libs/thread/build/Jamfile.v2; Debian's tree lacks the generated parser of Boost's
  # build tool), against the same headers as the cross build: those of libboost1.74-dev.
  mkdir -p "$work/boost1.74/host-headers"
  ln -sfn /usr/include/boost "$work/boost1.74/host-headers/boost"
  local f
  for f in thread/src/win32/thread.cpp thread/src/win32/tss_dll.cpp thread/src/win32/tss_pe.cpp \
           thread/src/win32/thread_primitives.cpp thread/src/future.cpp chrono/src/chrono.cpp \
           chrono/src/thread_clock.cpp chrono/src/process_cpu_clocks.cpp; do
    run boost1.74 $cxx $cflags -std=c++17 $boost_defs -isystem host-headers -c "libs/$f" -o "${f%%/*}-$(basename "$f" .cpp).o"
  done
  mkdir -p "$prefix/lib"
  run boost1.74 sh -c "$host-ar rcs '$prefix/lib/libboost_thread.a' thread-*.o"
  run boost1.74 sh -c "$host-ar rcs '$prefix/lib/libboost_chrono.a' chrono-*.o"
  licenses boost1.74 LICENSE_1_0.txt
}

build_ruby3_1() {
  fetch ruby3.1
  # No bundled gems: their files are not in the source package and installing them would fetch them.
  run ruby3.1 sh -c "grep '^#' gems/bundled_gems > gems/bundled_gems.new && mv gems/bundled_gems.new gems/bundled_gems"
  run ruby3.1 autoreconf -fi
  run ruby3.1 env "${cross_env[@]}" ./configure --host=$host --target=$host --prefix="$prefix/ruby" \
    --with-baseruby=/usr/bin/ruby --with-opt-dir="$prefix" $ruby_opts
  run ruby3.1 make -j"$jobs"
  run ruby3.1 make install-nodoc
  licenses ruby3.1 COPYING BSDL LEGAL
  local ext
  for ext in zlib fiddle json/ext/parser socket; do
    [ -f "$(ls -d "$prefix"/ruby/lib/ruby/3.1.0/x64-mingw32 2>/dev/null)/$ext.so" ] ||
      die "ruby3.1: the extension $ext was not built (see $work/ruby3.1.log)"
  done
}

# The progress lines, until this script ends.
"$(dirname "$0")/windows-deps-progress.sh" "$work" "$started_at" $$ 25 >&2 &
progress=$!
trap 'kill "$progress" 2>/dev/null || true' EXIT

# Four chains after zlib, run side by side: configure scripts run on one core, so a second chain
# keeps the others busy meanwhile.
build zlib
pids=()
(build gmp && build mpfr4) & pids+=($!)
(build libpng1.6 && build wxwidgets3.2) & pids+=($!)
(build libffi && build ruby3.1) & pids+=($!)
(build boost1.74) & pids+=($!)
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
[ "$failed" = 0 ] || die "a package failed to build (its log's end is above)"

# The toolchain's run-time libraries, which the deployment carries beside the library.
mkdir -p "$prefix/licenses/mingw-w64-runtime"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$prefix/licenses/mingw-w64-runtime/gcc-runtime-copyright"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$prefix/licenses/mingw-w64-runtime/mingw-w64-copyright"

du -sh "$prefix" >&2
rm -rf "$work"
touch "$prefix/.complete"
say "done in $((SECONDS - started)) s: $prefix"
echo "$prefix"
