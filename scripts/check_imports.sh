#!/bin/sh
# Fails when a DLL imports anything but Windows' own system libraries: the
# module ships alone, so no compiler run-time DLL may be needed beside it, and
# Direct3D is loaded at run time rather than imported.
# usage: check_imports.sh <objdump> <dll>
set -eu
objdump=$1
dll=$2
imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "no imports found in $dll"; exit 1; }
status=0
for name in $imports; do
  case "$name" in
    kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|ole32.dll|oleaut32.dll|gdiplus.dll|advapi32.dll|shell32.dll|winmm.dll) ;;
    *) echo "$dll imports $name"; status=1 ;;
  esac
done
echo "$(basename "$dll") imports: $(echo $imports)"
exit $status
