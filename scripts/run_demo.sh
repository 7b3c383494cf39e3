#!/usr/bin/env bash
# Builds the module and runs the demo host under Wine on a virtual display:
# the i686 build where this machine runs 32-bit code, else the x86-64 test
# build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VISTAL3_BUILD:-$top/build}

"$top/scripts/build.sh" --windows-only

. "$top/scripts/wine_session.sh"
if runs_32_bit_code; then
  tree=windows
  echo "[demo] running the i686 demo"
else
  tree=windows64
  echo "[demo] this machine cannot run 32-bit programs: running the x86-64 demo"
fi
wine_session_start "$build/$tree"

"$build/$tree/wine_exec.sh" "$build/$tree/bin/demo_host.exe" "$@"
