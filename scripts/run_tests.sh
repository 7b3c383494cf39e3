#!/usr/bin/env bash
# Builds everything and runs every test: the native suite under the
# sanitizers, then the Windows suite under Wine on a virtual display, once
# for the i686 module where this machine runs 32-bit code and once for the
# x86-64 test build on every machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VISTAL3_BUILD:-$top/build}

"$top/scripts/build.sh"

. "$top/scripts/wine_session.sh"

status=0
summary=()
timed() {
  local name=$1 started=$SECONDS; shift
  if "$@"; then
    summary+=("$name: passed in $((SECONDS - started)) s")
  else
    summary+=("$name: FAILED after $((SECONDS - started)) s")
    status=1
  fi
}

echo "== native tests"
timed "native" ctest --test-dir "$build/native" -j"$(nproc)" --output-on-failure
echo "== threaded tests under ThreadSanitizer"
timed "native, ThreadSanitizer" ctest --test-dir "$build/native-thread" -j"$(nproc)" --output-on-failure

windows_suite() {
  local tree=$1
  wine_session_start "$build/$tree" && ctest --test-dir "$build/$tree" -j"$(nproc)" --output-on-failure --timeout 600
}
if runs_32_bit_code; then
  echo "== windows tests, i686 (wine)"
  timed "windows i686" windows_suite windows
else
  summary+=("windows i686: SKIPPED, this machine cannot run 32-bit programs (/usr/lib/wine/wineserver32 does not start)")
  # The import and debug-link checks need no Wine, so the product DLLs are
  # still checked.
  echo "== import and debug-link checks of the i686 DLLs"
  timed "windows i686 import and debug-link checks" ctest --test-dir "$build/windows" -R '^(imports|debug_link)\.' \
    --output-on-failure
fi
echo "== windows tests, x86-64 (wine64)"
timed "windows x86-64" windows_suite windows64

echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
