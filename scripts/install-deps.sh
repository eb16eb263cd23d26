#!/usr/bin/env bash
# Installs every Debian package the project needs. Quick and quiet when all
# of them are already there.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  libwxgtk3.2-dev
  # The plot's OpenGL path: wx's GL canvas (its development files come with libwxgtk3.2-dev)
  # and Mesa's software renderer, which draws under Xvfb.
  libwxgtk-gl3.2-1 libgl-dev libgl1-mesa-dri
  libcgal-dev libeigen3-dev libgmp-dev libmpfr-dev
  libboost-dev libboost-thread-dev libboost-system-dev libboost-filesystem-dev
  ruby ruby-dev
  xvfb xauth
  zlib1g-dev libpng-dev
  python3 python3-pyftpdlib
  imagemagick
  # The Windows deliverables: cross-built with mingw-w64 (the posix thread flavour) and run under
  # wine; their dependencies are built from Debian's source packages (scripts/build-windows-deps.sh:
  # apt-get source, dpkg-source, and the autotools that GMP and Ruby are regenerated with), and
  # GoogleTest from the sources of the googletest package.
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
  dpkg-dev autoconf automake libtool m4 googletest
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
