#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test vistal3: the MinGW-w64 i686
# compilers, Wine with 32-bit Mesa, Xvfb, and the target builds of libjpeg-turbo
# and libpng (cached under the build folder). Safe to run again.
#
# usage: scripts/setup.sh [build-folder]    (run as root; default build folder: build)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$build/deps
prefix=$deps/i686-w64-mingw32

say() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] FAILED: %s\n' "$*" >&2; exit 1; }
trap 'die "line $LINENO: $BASH_COMMAND"' ERR

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || die "run as root"
  exec sudo -E "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine32:i386 xvfb xauth x11-utils
  libgl1:i386 libglx0:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
  cmake make g++ clang dpkg-dev ca-certificates
  googletest libgtest-dev libbenchmark-dev libstb-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  say "adding the i386 architecture"
  dpkg --add-architecture i386
  need_update=1
fi

# apt-get source needs a deb-src entry; add one beside the existing deb entries
# only when the machine has none of its own.
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  say "adding a deb-src entry for bookworm"
  cat > /etc/apt/sources.list.d/vistal3-deb-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ -n "${need_update:-}" ] || [ ${#missing[@]} -gt 0 ]; then
  say "apt-get update"
  apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  say "installing: ${missing[*]}"
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix wine Xvfb cmake; do
  command -v "$tool" >/dev/null || die "$tool is missing after installation"
done

toolchain=$top/cmake/mingw-i686.cmake

# Fetches a Debian source package into $deps/src/<name>, trying the versions
# the archive lists, newest first, until one downloads.
fetch_source() {
  local pkg=$1 dir=$deps/src/$1
  if [ -f "$dir/.unpacked" ]; then return 0; fi
  rm -rf "$dir"; mkdir -p "$dir"
  local versions
  versions=$(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -urV)
  [ -n "$versions" ] || die "no source versions of $pkg are listed"
  local v
  for v in $versions; do
    say "downloading source $pkg=$v"
    if (cd "$dir" && apt-get source -q --download-only "$pkg=$v" >/dev/null 2>&1); then
      local dsc
      dsc=$(ls "$dir"/*.dsc | head -n1)
      (cd "$dir" && dpkg-source --no-check -x "$dsc" tree >/dev/null) || die "unpacking $dsc"
      touch "$dir/.unpacked"
      return 0
    fi
    rm -f "$dir"/*
  done
  die "no listed version of $pkg could be downloaded"
}

build_dep() {
  local name=$1 marker=$2; shift 2
  if [ -f "$prefix/lib/$marker" ]; then
    say "$name: cached in $prefix"
    return 0
  fi
  say "building $name for i686-w64-mingw32"
  local bdir=$deps/build/$name
  rm -rf "$bdir"; mkdir -p "$bdir"
  cmake -S "$deps/src/$name/tree" -B "$bdir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$bdir.log" 2>&1 \
    || { tail -n 30 "$bdir.log"; die "configuring $name"; }
  cmake --build "$bdir" -j"$(nproc)" >>"$bdir.log" 2>&1 || { tail -n 30 "$bdir.log"; die "building $name"; }
  cmake --install "$bdir" >>"$bdir.log" 2>&1 || { tail -n 30 "$bdir.log"; die "installing $name"; }
  [ -f "$prefix/lib/$marker" ] || die "$name did not install $marker"
}

mkdir -p "$deps/src"
fetch_source libjpeg-turbo
fetch_source libpng1.6
build_dep libjpeg-turbo libjpeg.a -DWITH_SIMD=0 -DENABLE_SHARED=0 -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0
build_dep libpng1.6 libpng16.a -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

say "done: target libraries in $prefix"
