#!/usr/bin/env bash
# Builds everything and runs every test: the native suite under the
# sanitizers and the Windows suite under Wine on a virtual display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VISTAL3_BUILD:-$top/build}

"$top/scripts/build.sh"

. "$top/scripts/wine_session.sh"
wine_session_start "$build/windows"

status=0
echo "== native tests"
ctest --test-dir "$build/native" -j"$(nproc)" --output-on-failure || status=1
echo "== threaded tests under ThreadSanitizer"
ctest --test-dir "$build/native-thread" -j"$(nproc)" --output-on-failure || status=1
echo "== windows tests (wine)"
ctest --test-dir "$build/windows" -j"$(nproc)" --output-on-failure --timeout 600 || status=1
exit $status
