#!/usr/bin/env bash
# Runs the window on a virtual X display under a real window manager and checks
# what only a window manager shows: that a drag of the title moves the window
# exactly with the pointer (the first drag as the later ones), and that the
# window asks for no task-bar entry. Exit status 0 when all holds, 1 otherwise.
#
# Usage: tools/check_window.sh [openbox|fluxbox] [DISPLAY_NUMBER] [PROGRAM]
#   defaults: openbox, 93, build/src/ui/ordalis
# Needs: Xvfb, the window manager, xdotool, xprop; optionally imagemagick's
# import, to leave a picture of the screen in $ORDALIS_SHOT_DIR (default /tmp).
set -uo pipefail

wm=${1:-openbox}
display=:${2:-93}
program=${3:-build/src/ui/ordalis}
shots=${ORDALIS_SHOT_DIR:-/tmp}

for tool in Xvfb "$wm" xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program (build first)"; exit 1; }

pids=()
work=$(mktemp -d)
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
xprop -root >/dev/null 2>&1 || { echo "Xvfb did not start on $display"; exit 1; }

# fluxbox keeps its settings in the home folder: a fresh one keeps runs alike.
HOME=$work "$wm" >"$work/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

(cd "$work" && exec "$OLDPWD/$program") >"${ORDALIS_LOG:-$work/ordalis.log}" 2>&1 &
pids+=($!)
window=$(timeout 10 xdotool search --sync --onlyvisible --name "^Ordalis'\$" | head -n1)
[ -n "$window" ] || { echo "the window did not appear"; cat "$work/ordalis.log"; exit 1; }
sleep 0.5

failures=0
position() {
  xdotool getwindowgeometry --shell "$window" | awk -F= '$1=="X"{x=$2} $1=="Y"{y=$2} END{print x, y}'
}

# Presses the subtitle, moves the pointer by (dx, dy) in small steps as a hand
# does, releases, and compares the window's move with the pointer's.
drag() {
  local what=$1 dx=$2 dy=$3 x0 y0 x1 y1 step
  read -r x0 y0 < <(position)
  local px=$((x0 + 200)) py=$((y0 + 24))
  xdotool mousemove "$px" "$py"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove "$((px + dx * step / 10))" "$((py + dy * step / 10))"
    sleep 0.05
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
  read -r x1 y1 < <(position)
  if [ "$((x1 - x0))" -eq "$dx" ] && [ "$((y1 - y0))" -eq "$dy" ]; then
    echo "ok   $what: moved by ($dx, $dy) with the pointer"
  else
    echo "FAIL $what: pointer moved by ($dx, $dy), window by ($((x1 - x0)), $((y1 - y0)))" \
      "from ($x0, $y0) to ($x1, $y1)"
    failures=$((failures + 1))
  fi
}

drag "first drag" 120 80
drag "second drag" -60 -40
drag "third drag" 33 -17

states=$(xprop -id "$window" _NET_WM_STATE)
if grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$states"; then
  echo "ok   no task-bar entry: $states"
else
  echo "FAIL the window asks for a task-bar entry: $states"
  failures=$((failures + 1))
fi
if grep -q _NET_WM_STATE_ABOVE <<<"$states"; then
  echo "ok   on top after the first drag"
else
  echo "FAIL not on top after a drag: $states"
  failures=$((failures + 1))
fi

if command -v import >/dev/null; then
  import -window root "$shots/ordalis-$wm.png" && echo "screen: $shots/ordalis-$wm.png"
fi
[ "$failures" -eq 0 ]
