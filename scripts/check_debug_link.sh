#!/bin/sh
# Fails unless a DLL ships stripped: no debug sections of its own, and a
# debug link naming the file beside it (<dll>.debug) that holds its debug
# information, so that a debugger still finds it.
# usage: check_debug_link.sh <objdump> <dll>
set -eu
objdump=$1
dll=$2
debug=$dll.debug
sections() { "$objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }'; }
status=0
if sections "$dll" | grep -q '^\.debug_'; then
  echo "$dll keeps debug sections: $(sections "$dll" | grep '^\.debug_' | tr '\n' ' ')"
  status=1
fi
# The link holds the file's name, zero-terminated, then padding and a
# checksum: its text column begins with the name and a dot for the zero.
link=$("$objdump" -s -j .gnu_debuglink "$dll" 2>/dev/null | sed -n 's/^ [0-9a-f]\{8,16\} .\{35\}  //p' | tr -d '\n')
name=$(basename "$debug")
case "$link" in
  "$name."*) ;;
  *) echo "$dll has no debug link to $name"; status=1 ;;
esac
if [ ! -f "$debug" ]; then
  echo "$debug is missing"
  status=1
elif ! sections "$debug" | grep -q '^\.debug_info$'; then
  echo "$debug holds no debug information"
  status=1
fi
[ $status -ne 0 ] || echo "$(basename "$dll"): stripped, debug information in $name ($(wc -c < "$debug") bytes)"
exit $status
