# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for driving the installed program on a private X server with real input (xdotool),
# shared by the real-window test and scripts/screenshots.sh. Source it; nothing runs on load.
#
# Every wait has a timeout. Windows are found by their exact titles among the mapped windows.
# A window manager (openbox) frames and places the windows as on a desktop once xs_start_wm has
# run; a window is activated (or, without one, raised and given the input focus directly)
# before it gets keys or clicks.

XS_XVFB_PID=""
XS_WM_PID=""
XS_APP_PID=""
XS_DIR=""

xs_log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

# xs_start_server DIR: starts Xvfb on a free display and exports DISPLAY. The server picks the
# display number itself (-displayfd); where that fails, a few numbers are tried in turn.
# Gives 1 when no server could be started.
xs_start_server() {
  XS_DIR=$1
  command -v Xvfb >/dev/null || { xs_log "Xvfb is not installed"; return 1; }
  local fdfile="$XS_DIR/xvfb.display" n
  : >"$fdfile"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$fdfile" >"$XS_DIR/xvfb.log" 2>&1 &
  XS_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$XS_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$fdfile" ] && kill -0 "$XS_XVFB_PID" 2>/dev/null; then
    export DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
    xs_server_answers && return 0
  fi
  xs_stop_server
  for n in 93 117 141 165 189 213; do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >>"$XS_DIR/xvfb.log" 2>&1 &
    XS_XVFB_PID=$!
    export DISPLAY=":$n"
    xs_server_answers && return 0
    xs_stop_server
  done
  return 1
}

# The server answers once xdotool can read the screen size (within 10 s).
xs_server_answers() {
  for _ in $(seq 100); do
    kill -0 "$XS_XVFB_PID" 2>/dev/null || return 1
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# xs_start_wm: starts openbox on the server and waits until it manages the screen (within
# 10 s). Gives 1 when openbox is missing or does not start.
xs_start_wm() {
  command -v openbox >/dev/null || { xs_log "openbox is not installed"; return 1; }
  openbox --sm-disable >"$XS_DIR/openbox.log" 2>&1 &
  XS_WM_PID=$!
  for _ in $(seq 100); do
    kill -0 "$XS_WM_PID" 2>/dev/null || break
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  xs_log "openbox did not start"
  xs_stop_wm
  return 1
}

xs_stop_wm() {
  if [ -n "$XS_WM_PID" ]; then
    kill "$XS_WM_PID" 2>/dev/null
    wait "$XS_WM_PID" 2>/dev/null
  fi
  XS_WM_PID=""
}

xs_stop_server() {
  xs_stop_wm
  if [ -n "$XS_XVFB_PID" ]; then
    kill "$XS_XVFB_PID" 2>/dev/null
    wait "$XS_XVFB_PID" 2>/dev/null
  fi
  XS_XVFB_PID=""
}

# xs_start_app PROGRAM WORKDIR HOMEDIR DRIVES LOG: starts the program in WORKDIR with a private
# home, trash and configuration (XDG_CONFIG_HOME under HOMEDIR, so a fresh HOMEDIR starts from the
# default targets and options and the user's settings are never read or written), the given
# drives and the X server.
xs_start_app() {
  local program=$1 workdir=$2 home=$3 drives=$4 log=$5
  mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/runtime"
  chmod 700 "$home/runtime"
  (
    cd "$workdir" || exit 1
    exec env -u QT_QPA_PLATFORM -u SESSION_MANAGER -u DBUS_SESSION_BUS_ADDRESS \
      HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
      XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" \
      QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= \
      TWINFOLD_TEST_DRIVES="$drives" DISPLAY="$DISPLAY" "$program"
  ) >"$log" 2>&1 &
  XS_APP_PID=$!
}

xs_stop_app() {
  if [ -n "$XS_APP_PID" ]; then
    kill "$XS_APP_PID" 2>/dev/null
    for _ in $(seq 30); do kill -0 "$XS_APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$XS_APP_PID" 2>/dev/null
    wait "$XS_APP_PID" 2>/dev/null
  fi
  XS_APP_PID=""
}

xs_app_alive() { [ -n "$XS_APP_PID" ] && kill -0 "$XS_APP_PID" 2>/dev/null; }

# xs_find_window TITLE: the id of the mapped window titled exactly TITLE, if there is one. A
# TITLE ending in " -*" also matches the title alone and the title with any counts after " - ".
xs_find_window() {
  local pattern title=$1 tail='$'
  if [ "${title% -\*}" != "$title" ]; then
    title=${title% -\*}
    tail='( - .*)?$'
  fi
  pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$()+?{}|]/\\&/g')$tail"
  xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1
}

# xs_wait_window TITLE SECONDS: waits for the window titled exactly TITLE; prints its id.
xs_wait_window() {
  local title=$1 limit=$2 id i
  for ((i = 0; i < limit * 10; i++)); do
    id=$(xs_find_window "$title")
    if [ -n "$id" ]; then
      printf '%s\n' "$id"
      return 0
    fi
    xs_app_alive || { xs_log "the program ended while waiting for '$title'"; return 1; }
    sleep 0.1
  done
  xs_log "no window '$title' within $limit s"
  return 1
}

# xs_wait_gone TITLE SECONDS: waits until no window titled exactly TITLE is mapped.
xs_wait_gone() {
  local title=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    [ -z "$(xs_find_window "$title")" ] && return 0
    sleep 0.1
  done
  xs_log "window '$title' still open after $limit s"
  return 1
}

# xs_focus ID: activates the window through the window manager, or raises it and gives it the
# input focus where there is none.
xs_focus() {
  if [ -n "$XS_WM_PID" ]; then
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || {
      xs_log "window $1 cannot be activated"
      return 1
    }
    sleep 0.3
    return 0
  fi
  xdotool windowraise "$1" >/dev/null 2>&1
  timeout 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || {
    xs_log "window $1 does not take the focus"
    return 1
  }
  # Qt makes the window active when the focus event arrives; let it land before the keys.
  sleep 0.3
}

# xs_keys ID KEY...: focuses the window, then presses the keys through XTEST.
xs_keys() {
  local id=$1
  shift
  xs_focus "$id" || return 1
  xdotool key --delay 60 "$@"
}

# xs_type ID TEXT: focuses the window and types the text.
xs_type() {
  xs_focus "$1" || return 1
  xdotool type --delay 25 -- "$2"
}

# xs_geometry ID: prints "X Y WIDTH HEIGHT" of the window on the screen.
xs_geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '
    $1 == "X" { x = $2 } $1 == "Y" { y = $2 } $1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 }
    END { print x, y, w, h }'
}

# xs_frame ID: prints "X Y WIDTH HEIGHT CLIENT_HEIGHT": the window's outer rectangle on the
# screen (its client area grown by the window manager's _NET_FRAME_EXTENTS) and the height of
# its client area.
xs_frame() {
  local info extents
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$extents" ] || extents=0,0,0,0
  awk -v extents="$extents" '
    BEGIN { split(extents, e, ",") } # left, right, top, bottom
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x - e[1], y - e[3], w + e[1] + e[2], h + e[3] + e[4], h }' <<<"$info"
}

# xs_double_click ID X Y: a double click at (X, Y) inside the window: the pointer is moved
# there first and stays still for both clicks.
xs_double_click() {
  xs_focus "$1" || return 1
  xdotool mousemove --window "$1" --sync "$2" "$3"
  sleep 0.2
  xdotool click --repeat 2 --delay 90 1
}

# xs_screenshot FILE [ID]: a PNG of the whole screen, or of one window; xwd where ImageMagick's
# import is missing. Gives 1 when neither tool is there.
xs_screenshot() {
  local file=$1 id=${2:-root}
  if command -v import >/dev/null; then
    import -window "$id" "$file" 2>/dev/null && return 0
  fi
  if command -v xwd >/dev/null; then
    if [ "$id" = root ]; then xwd -root -silent -out "${file%.png}.xwd"; else xwd -id "$id" -silent -out "${file%.png}.xwd"; fi
    return $?
  fi
  return 1
}
