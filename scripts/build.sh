#!/usr/bin/env bash
# Configures and builds both trees: build/windows (the DLL, the host and the
# Windows tests) and build/native (the portable core under the sanitizers).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VISTAL3_BUILD:-$top/build}
jobs=$(nproc)

cmake -S "$top" -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
  -Ddeps_prefix="$build/deps/i686-w64-mingw32" >/dev/null
cmake --build "$build/windows" -j"$jobs"

if [ "${1:-}" != "--windows-only" ]; then
  cmake -S "$top" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build/native" -j"$jobs"
  cmake -S "$top" -B "$build/native-thread" -DCMAKE_BUILD_TYPE=Debug -DVISTAL3_THREAD_SANITIZER=ON >/dev/null
  cmake --build "$build/native-thread" -j"$jobs"
fi
