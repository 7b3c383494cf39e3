# Sourced by the run scripts: a virtual display shared by the Windows builds,
# and for each build a warmed-up Wine prefix of its architecture, all torn
# down again on exit.
#
# display_start                       the virtual display (once)
# wine_session_start <windows-build>  that build's prefix and wineserver
# runs_32_bit_code                    true where this machine runs i386 programs

wine_servers=()

wine_session_stop() {
  local server
  for server in "${wine_servers[@]}"; do
    (. "$server/wine_env.sh" && "$WINESERVER" -k >/dev/null 2>&1) || true
  done
  wine_servers=()
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}

display_start() {
  [ -z "${xvfb_pid:-}" ] || return 0
  # Xvfb picks a free display number itself and writes it to the pipe.
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  read -r -t 30 number <"$fifo" || { rm -f "$fifo"; echo "Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=:$number
  trap wine_session_stop EXIT
}

# Some machines' user space has no 32-bit mode at all, although every package
# installs: a 32-bit program there fails with "Exec format error".
runs_32_bit_code() {
  /usr/lib/wine/wineserver32 --version >/dev/null 2>&1
}

wine_session_start() {
  local build
  build=$(cd "$1" && pwd)
  display_start || return 1
  wine_servers+=("$build")
  wine_prefix_start "$build"
}

wine_prefix_start() (
  . "$1/wine_env.sh"

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "[wine] creating the $WINEARCH prefix $WINEPREFIX"
    "$wine_loader" wineboot -i >/dev/null 2>&1 </dev/null || true
    "$WINESERVER" -w
  fi
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot failed to create $WINEPREFIX" >&2; return 1; }

  # A persistent server, and the prefix's services started detached so that
  # they do not hold the test output pipe open.
  "$WINESERVER" -p
  "$wine_loader" cmd /c exit >/dev/null 2>&1 </dev/null || true
  echo "[wine] display $DISPLAY, $WINEARCH prefix $WINEPREFIX"
)
