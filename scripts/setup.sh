#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test vistal3: the MinGW-w64 i686
# and x86-64 compilers, Wine with 32-bit and 64-bit Mesa, Xvfb, a CJK font
# (Wine maps a missing GBK or Big5 face to it), and builds of
# libjpeg-turbo and libpng for both Windows targets (cached per target under
# the build folder). Safe to run again.
#
# usage: scripts/setup.sh [build-folder]    (run as root; default build folder: build)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$build/deps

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
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine wine32:i386 wine64 xvfb xauth x11-utils
  libgl1:i386 libglx0:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
  libgl1 libglx0 libglx-mesa0 libgl1-mesa-dri
  cmake make g++ clang dpkg-dev ca-certificates
  googletest libgtest-dev libbenchmark-dev libstb-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev
  fonts-wqy-microhei
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  say "adding the i386 architecture"
  dpkg --add-architecture i386
  need_update=1
fi

# apt-get source needs deb-src entries. Where the machine has none, they are
# derived from its own deb entries (the same URIs, suites, components and
# options), so the sources come from wherever its binary packages come from.
derive_deb_src() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (n && deb && !off) { print "Types: deb-src"; for (i = 1; i <= n; i++) print kept[i]; print "" }
        n = 0; deb = 0; off = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) deb = 1; next }
      /^Enabled:[[:space:]]*[Nn]o/ { off = 1 }
      { kept[++n] = $0 }
      END { flush() }' "$f"
  done
}
derive_deb_src_lines() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f"
  done
}
if ! grep -rqsE '^[[:space:]]*(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  stanzas=$(derive_deb_src)
  lines=$(derive_deb_src_lines)
  [ -n "$stanzas$lines" ] || die "the machine has no deb entries to derive deb-src entries from"
  say "adding deb-src entries beside the machine's deb entries"
  if [ -n "$stanzas" ]; then printf '%s\n' "$stanzas" > /etc/apt/sources.list.d/vistal3-deb-src.sources; fi
  if [ -n "$lines" ]; then printf '%s\n' "$lines" > /etc/apt/sources.list.d/vistal3-deb-src.list; fi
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

for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine Xvfb cmake \
    /usr/lib/wine/wine64 /usr/lib/wine/wineserver64; do
  command -v "$tool" >/dev/null || die "$tool is missing after installation"
done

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

# Builds a source package for one target into $deps/<target>, unless that
# prefix already holds it.
build_dep() {
  local target=$1 toolchain=$2 name=$3 marker=$4; shift 4
  local prefix=$deps/$target
  if [ -f "$prefix/lib/$marker" ]; then
    say "$name: cached in $prefix"
    return 0
  fi
  say "building $name for $target"
  local bdir=$deps/build/$target/$name
  rm -rf "$bdir"; mkdir -p "$bdir"
  cmake -S "$deps/src/$name/tree" -B "$bdir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$bdir.log" 2>&1 \
    || { tail -n 30 "$bdir.log"; die "configuring $name for $target"; }
  cmake --build "$bdir" -j"$(nproc)" >>"$bdir.log" 2>&1 || { tail -n 30 "$bdir.log"; die "building $name for $target"; }
  cmake --install "$bdir" >>"$bdir.log" 2>&1 || { tail -n 30 "$bdir.log"; die "installing $name for $target"; }
  [ -f "$prefix/lib/$marker" ] || die "$name did not install $marker for $target"
}

mkdir -p "$deps/src"
fetch_source libjpeg-turbo
fetch_source libpng1.6
for target in i686-w64-mingw32:mingw-i686 x86_64-w64-mingw32:mingw-x86_64; do
  triple=${target%%:*}
  toolchain=$top/cmake/${target#*:}.cmake
  build_dep "$triple" "$toolchain" libjpeg-turbo libjpeg.a -DWITH_SIMD=0 -DENABLE_SHARED=0 -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0
  build_dep "$triple" "$toolchain" libpng1.6 libpng16.a -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
done

say "done: target libraries in $deps/i686-w64-mingw32 and $deps/x86_64-w64-mingw32"
