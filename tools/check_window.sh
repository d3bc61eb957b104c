#!/usr/bin/env bash
# Runs the window on a virtual X display under a real window manager and checks
# what only a window manager shows: that the window has the keyboard as it
# appears, that its class is the one the desktop entry names, that a drag of the
# title moves the window exactly with the pointer (the first drag as the later
# ones), that the window asks for no task-bar entry and stays on top after a
# drag, that a second start brings it forward and ends, and that Enter presses
# the focused button (the cross). Exit status 0 when all holds, 1 otherwise.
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

. "$(dirname "$0")/virtual_desktop.sh"
start_desktop "$display" "$wm" 1280x1024
program=$(realpath "$program")
start_ordalis "$program" "$work" "${ORDALIS_LOG:-$work/ordalis.log}"

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}

# Before any click: the keyboard must have come with the window itself.
check "the keyboard at start (focus on $(xdotool getwindowfocus), window $window)" \
  test "$(xdotool getwindowfocus)" = "$window"
entry=$(dirname "$0")/../src/ui/org.ordalis.Ordalis.desktop
class=$(sed -n 's/^StartupWMClass=//p' "$entry")
check "the window's class is the desktop entry's ($class): $(xprop -id "$window" WM_CLASS)" \
  grep -q "\"$class\"\$" <(xprop -id "$window" WM_CLASS)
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

# A second start finds the first, which comes forward with the keyboard, and
# ends at once. The keyboard is taken away from the window first.
xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ {print $4}')"
sleep 0.3
check "the keyboard taken away before a second start" test "$(xdotool getwindowfocus)" != "$window"
second_ends() { (cd "$work" && timeout 10 "$program") >>"$work/second.log" 2>&1; }
check "a second start ends at once" second_ends
check "one window only" test "$(xdotool search --onlyvisible --name "^Ordalis'\$" | wc -l)" -eq 1
sleep 0.5
check "the first window has the keyboard again" test "$(xdotool getwindowfocus)" = "$window"

# Shift+Tab from the folder list reaches the cross, and Enter presses it.
xdotool key shift+Tab Return
ended() {
  local _
  for _ in $(seq 30); do kill -0 "$first" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
check "Enter on the focused cross ends the program" ended
[ "$failures" -eq 0 ]
