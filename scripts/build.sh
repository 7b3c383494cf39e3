#!/usr/bin/env bash
# Configures and builds the trees: build/windows (the i686 module, the host
# and the Windows tests), build/windows64 (the same sources for x86-64, the
# test build for machines that cannot run 32-bit code) and the native trees
# (the portable core under the sanitizers).
#
# usage: build.sh [--windows-only]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VISTAL3_BUILD:-$top/build}
jobs=$(nproc)

windows_tree() {
  local tree=$1 toolchain=$2 triple=$3
  cmake -S "$top" -B "$build/$tree" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain.cmake" \
    -Ddeps_prefix="$build/deps/$triple" >/dev/null
  cmake --build "$build/$tree" -j"$jobs"
}
windows_tree windows mingw-i686 i686-w64-mingw32
windows_tree windows64 mingw-x86_64 x86_64-w64-mingw32

if [ "${1:-}" != "--windows-only" ]; then
  cmake -S "$top" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build/native" -j"$jobs"
  cmake -S "$top" -B "$build/native-thread" -DCMAKE_BUILD_TYPE=Debug -DVISTAL3_THREAD_SANITIZER=ON >/dev/null
  cmake --build "$build/native-thread" -j"$jobs"
fi
