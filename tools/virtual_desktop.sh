# Sourced by the scripts that try the window: a virtual X display (Xvfb) with a
# window manager, and the window started on it in a runtime folder of its own.
# Sets work (a scratch folder) and pids (what to stop); both go when the script ends.

pids=()
work=$(mktemp -d)
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_desktop DISPLAY WINDOW_MANAGER SCREEN_SIZE (for example :93 openbox 1280x1024)
start_desktop() {
  Xvfb "$1" -screen 0 "$3x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=$1
  for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
  xprop -root >/dev/null 2>&1 || { echo "Xvfb did not start on $1"; exit 1; }
  # fluxbox keeps its settings in the home folder: a fresh one keeps runs alike.
  HOME=$work "$2" >"$work/wm.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  # A runtime folder of its own: a window the user has open elsewhere is not the
  # one a second start on this display should find.
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# start_ordalis PROGRAM FOLDER LOG: the window, its lists on FOLDER; sets window
# (its X id) and first (its process).
start_ordalis() {
  (cd "$2" && exec "$1") >"$3" 2>&1 &
  pids+=($!)
  first=$!
  window=$(timeout 10 xdotool search --sync --onlyvisible --name "^Ordalis'\$" | head -n1)
  [ -n "$window" ] || { echo "the window did not appear"; cat "$3"; exit 1; }
  sleep 0.5
}
