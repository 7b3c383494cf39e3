#!/usr/bin/env bash
# Builds the module and runs the demo host under Wine on a virtual display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VISTAL3_BUILD:-$top/build}

"$top/scripts/build.sh" --windows-only

. "$top/scripts/wine_session.sh"
wine_session_start "$build/windows"

"$build/windows/wine_exec.sh" "$build/windows/bin/demo_host.exe" "$@"
