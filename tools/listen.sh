#!/usr/bin/env bash
# Listens to the window as a blind user hears it: Orca in French beside the
# window on a virtual X display, the window driven by the keyboard alone, and
# after each key what Orca spoke, taken from its debug log (Orca logs each
# phrase it hands to speech, whether or not a sound card is there).
#
# The session: the file list read; Trier on a folder of ten forged photos, five
# of them taken today, and Enregistrer; a subfolder of eight photos of today
# opened, an unreadable one refused; Trier there; two changes of drive; and
# Enregistrer onto a stick that has room for six photos only. As root the
# window runs from that stick, a small memory drive mounted for the session;
# otherwise from a scratch folder, where the second save succeeds and a drive
# change may find no other drive. The backup folder lands beside the window.
#
# Usage: tools/listen.sh [DISPLAY_NUMBER] [PROGRAM]
#   defaults: 94, build/src/ui/ordalis
# As root, the listening runs as the user $ORDALIS_LISTENER (default
# ordalis-listener, made when missing): Orca is meant for a desktop user's
# session, and a scratch home keeps the user's own Orca settings out of it.
# Prints the phrases, checks what must be heard (the news at the end of each run
# and save and never on a change of drive, each outcome's first line whole, the
# values, the open and closed folders, the file list's photos), and counts the
# window's accessibility warnings; exit status 0 when every check holds and no
# warning was printed. The photos are dated today, the day the window's
# criteria start on: a run across midnight fails.
# Needs: Xvfb, openbox, xdotool, dbus-run-session, at-spi2-core, orca, python3.
set -uo pipefail

if [ "${1:-}" = --listen ]; then
  mode=listen
  shift
else
  mode=start
fi

if [ "$mode" = start ]; then
  display=${1:-94}
  program=$(realpath "${2:-build/src/ui/ordalis}")
  for tool in Xvfb openbox xdotool dbus-run-session orca /usr/bin/python3 \
      /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
  done
  [ -x "$program" ] || { echo "no program at $program (build first)"; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/ordalis-listen.XXXXXX")
  stick=$work/stick
  mkdir "$stick"
  cleanup() {
    mountpoint -q "$stick" && umount "$stick"
    [ -n "${ORDALIS_LISTEN_KEEP:-}" ] || rm -rf "$work"
  }
  trap cleanup EXIT
  script=$(realpath "$0")
  cp "$script" "$work/listen.sh"
  if [ "$(id -u)" = 0 ]; then
    user=${ORDALIS_LISTENER:-ordalis-listener}
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user" || exit 1
    # Files for the program and six photos: the stick's folder, the program, the
    # backup folder and six photos; a seventh photo finds the stick full.
    mount -t tmpfs -o size=64m,nr_inodes=9,mode=755 ordalis-stick "$stick" || exit 1
    cp "$program" "$stick/ordalis"
    chown -R "$user" "$work"
    chmod 755 "$work"
    runuser -u "$user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" \
      LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8 \
      dbus-run-session -- bash "$work/listen.sh" --listen "$display" "$work"
  else
    cp "$program" "$stick/ordalis"
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" \
      LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8 \
      dbus-run-session -- bash "$work/listen.sh" --listen "$display" "$work"
  fi
  exit $?
fi

# From here on: inside a session bus of its own, as the listening user.
display=:$1
work=$2
stick_mounted=
mountpoint -q "$work/stick" && stick_mounted=yes
mkdir -p "$HOME" "$work/photos/plus" "$work/photos/verrou"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_all EXIT

# Ten photos: five taken today, three another day, one without Exif data, one
# that is not a JPEG file.
/usr/bin/python3 - "$work/photos" "$(date +%Y:%m:%d)" <<'EOF'
import struct, sys
folder, today = sys.argv[1], sys.argv[2]
def photo(date):
    when = (date + " 12:00:00").encode() + b"\0"
    tiff = b"II*\0" + struct.pack("<I", 8)
    tiff += struct.pack("<HHHII", 1, 0x8769, 4, 1, 26) + struct.pack("<I", 0)
    tiff += struct.pack("<HHHII", 1, 0x9003, 2, len(when), 44) + struct.pack("<I", 0)
    tiff += when
    exif = b"Exif\0\0" + tiff
    return (b"\xff\xd8" + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif +
            b"\xff\xda\x00\x0c" + b"\x11" * 10 + b"\xff\xd9")
for n in range(1, 6):
    open(f"{folder}/a_today_{n}.jpg", "wb").write(photo(today))
for n, day in enumerate(["2003:02:01", "2011:07:14", "2019:11:30"], 1):
    open(f"{folder}/b_other_{n}.jpg", "wb").write(photo(day))
open(f"{folder}/j_no_exif.jpg", "wb").write(b"\xff\xd8\xff\xda\x00\x0c" + b"\x11" * 10 + b"\xff\xd9")
open(f"{folder}/k_not_a_photo.jpg", "wb").write(b"plain text\n")
for n in range(1, 9):
    open(f"{folder}/plus/c_today_{n}.jpg", "wb").write(photo(today))
EOF
chmod 000 "$work/photos/verrou"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
xprop -root >/dev/null 2>&1 || { echo "Xvfb did not start on $display"; exit 1; }
openbox >"$work/wm.log" 2>&1 &
pids+=($!)

# The accessibility bus, and the desktop's word that a screen reader is on.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done
for property in IsEnabled ScreenReaderEnabled; do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$property" \
    variant:boolean:true >/dev/null 2>&1
done

# Orca with speech on, French, everything it says logged. Its phrases go to a
# speech server that says nothing: speech-dispatcher, without a sound device,
# leaves Orca waiting for ever on its first phrase, and the log is taken before
# the server anyway. Orca finds the server in its settings folder.
mkdir -p "$HOME/.local/share/orca"
cat >"$HOME/.local/share/orca/ordalis_silent_speech.py" <<'PY'
from orca import speechserver


class SpeechServer(speechserver.SpeechServer):
    _one = None

    @staticmethod
    def getFactoryName():
        return "Silent"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._one is None:
            SpeechServer._one = SpeechServer()
        return SpeechServer._one

    @staticmethod
    def shutdownActiveServers():
        pass

    def getInfo(self):
        return ["Silent", "silent"]

    def getVoiceFamilies(self):
        return []
PY
cat >"$HOME/.local/share/orca/user-settings.conf" <<'EOF'
{
  "general": {"enableSpeech": true, "speechServerFactory": "ordalis_silent_speech",
              "enableTutorialMessages": false, "onlySpeakDisplayedText": false,
              "verbalizePunctuationStyle": 1, "enableEchoByCharacter": false,
              "enableEchoByWord": false, "enableKeyEcho": false,
              "messagesAreDetailed": true, "speechVerbosityLevel": 1,
              "profile": ["Default", "default"], "startingProfile": ["Default", "default"],
              "activeProfile": ["Default", "default"]},
  "pronunciations": {}, "keybindings": {},
  "profiles": {"default": {"profile": ["Default", "default"]}}
}
EOF
log=$work/orca.log
orca --debug-file "$log" >"$work/orca.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "SPEECH OUTPUT" "$log" 2>/dev/null && break; sleep 0.1; done

(cd "$work/photos" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
  exec "$work/stick/ordalis") >"$work/ordalis.log" 2>&1 &
pids+=($!)
window=$(timeout 10 xdotool search --sync --onlyvisible --name "^Ordalis'\$" | head -n1)
[ -n "$window" ] || { echo "the window did not appear"; cat "$work/ordalis.log"; exit 1; }

heard_from=0
heard_said=
# What Orca spoke since the last call, one phrase a line; kept in heard_said.
heard() {
  local lines
  lines=$(wc -l <"$log")
  heard_said=$(sed -n "$((heard_from + 1)),${lines}p" "$log" |
    sed -n "s/^[0-9:.]* - SPEECH OUTPUT: '\(.*\)' *\( voice=[a-z]*\)\?{.*}\$/\1/p" |
    sed '/^ *$/d')
  sed 's/^/      « /; s/$/ »/' <<<"$heard_said"
  heard_from=$lines
}
# Waits at least WAIT seconds, then until Orca's log has been still for a second
# (Orca logs slowly at this level of detail), at most WAIT + 8 seconds.
settle() {
  local size=-1 now still=0 _
  sleep "$1"
  for _ in $(seq 40); do
    now=$(wc -c <"$log")
    if [ "$now" = "$size" ]; then
      still=$((still + 1))
      [ "$still" -ge 5 ] && return
    else
      still=0
      size=$now
    fi
    sleep 0.2
  done
}
# press KEY WAIT WHAT: presses KEY, lets Orca speak and prints what it spoke.
press() {
  xdotool key --window "$window" "$1"
  settle "$2"
  echo "$1 ($3):"
  heard
}

settle 3
echo "the window appears (the folder list has the keyboard):"
heard
press Up 0.5 "the folder above"
press Down 0.5 "back to the open folder"
press Tab 0.5 "the file list"
press Down 0.5 "its next photo"
press Tab 0.5 "the drive list"
press shift+Tab 0.5 "back to the file list"
press shift+Tab 0.5 "back to the folder list"
press Tab 0.5 "the file list"
press Tab 0.5 "the drive list"
press Tab 0.5 "the day box"
press Tab 0.5 "its arrows"
press Tab 0.5 "the day switch"
press Tab 0.5 "the month box"
press Tab 0.5 "its arrows"
press Tab 0.5 "the year box"
press Tab 0.5 "its arrows"
press Tab 0.5 "the month switch"
press Tab 0.5 "the year switch"
press Tab 0.5 "Trier"
press Return 3 "Trier: ten photos, five of them taken today"
press Tab 0.5 "Enregistrer"
press Return 3 "Enregistrer"
saved_once=$heard_said
press Tab 0.5 "Quitter"
press Tab 0.5 "the folder list"
press Down 0.5 "a subfolder"
press Down 0.5 "the unreadable subfolder"
press Return 2 "refused: the list stays on the open folder"
press Down 0.5 "the subfolder"
press Return 2 "opened: eight photos taken today"
for key in $(seq 12); do press Tab 0.3 "on to Trier ($key)"; done
press Return 3 "Trier: eight photos taken today"
for key in $(seq 10); do press shift+Tab 0.3 "back to the drive list ($key)"; done
press Down 3 "another drive"
drive_changes=$heard_said
press Up 3 "back to the first drive"
drive_changes+=$heard_said
for key in $(seq 10); do press Tab 0.3 "on to Trier ($key)"; done
press Tab 0.5 "Enregistrer"
press Return 4 "Enregistrer onto a stick with room for six"
saved_twice=$heard_said
press Tab 0.5 "onwards"

# What must have been heard, anywhere in the session (Orca may speak a key's
# phrases after the next key is pressed).
all=$(sed -n "s/^[0-9:.]* - SPEECH OUTPUT: '\(.*\)' *\( voice=[a-z]*\)\?{.*}\$/\1/p" "$log")
months=(janvier février mars avril mai juin juillet aout septembre octobre novembre décembre)
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}
heard_it() {
  if grep -qF -- "$1" <<<"$all"; then
    echo "ok   heard « $1 »"
  else
    fail "never heard « $1 »"
  fi
}
# The first phrase Orca spoke of the status box after a save, past its name and
# the news, against the outcome's first line as the box holds it.
first_line_whole() {
  local first
  first=$(sed -n '/^Dates des photos sélectionnées/,$p' <<<"$1" |
    grep -v -e '^notification' -e '^Dates des photos' | head -n1)
  if [ "${first%.}" = "${2%.}" ]; then
    echo "ok   the outcome's first phrase is its first line whole: « $first »"
  else
    fail "the outcome's first phrase « $first » is not its first line « $2 »"
  fi
}
echo "checks:"
heard_it "photos, dossier ouvert"
heard_it "a_today_1.jpg"
heard_it "a_today_2.jpg"
heard_it "Photos du dossier"
after_drive=$(grep -A1 -xF "Lecteur liste déroulante." <<<"$all" | sed -n 2p)
if [ -n "$after_drive" ] && [ "$after_drive" != "Lecteur où se trouve le dossier des photos." ]; then
  echo "ok   the drive list says its drive: « $after_drive »"
else
  fail "the drive list said no drive"
fi
heard_it "$(date +%d) sélectionné."
heard_it "${months[$((10#$(date +%m) - 1))]} sélectionné."
heard_it "$(date +%Y) sélectionné."
heard_it "notification 5 photos sélectionnées."
heard_it "notification 5 photos enregistrées. "
heard_it "notification 8 photos sélectionnées."
first_line_whole "$saved_once" "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'"
if [ -n "$stick_mounted" ]; then
  # The stick takes six of the eight; how many it refuses, the outcome's first
  # line says.
  refused=$(grep -m1 -o 'Enregistrement incomplet : [0-9]* photos\? sur 8 ' <<<"$saved_twice" |
    sed 's/^Enregistrement incomplet : \([0-9]*\) .*/\1/')
  first_line_whole "$saved_twice" \
    "Enregistrement incomplet : ${refused:-?} photos sur 8 non copiées (espace disque insuffisant)."
fi
heard_it "réduit"
if grep -qF "notification" <<<"$drive_changes"; then
  fail "a change of drive was announced: « $(grep -F notification <<<"$drive_changes" | head -n1) »"
else
  echo "ok   no announcement on a change of drive"
fi

echo "window's accessibility warnings:"
pattern="QAccessible|invalid child|Fix my children|Accessible invalid|AtSpi"
warnings=$(grep -c -i -E "$pattern" "$work/ordalis.log")
grep -i -E "$pattern" "$work/ordalis.log" | sort | uniq -c | sed 's/^/      /'
echo "      $warnings line(s)"
[ "$warnings" -eq 0 ] || failures=$((failures + 1))
[ "$failures" -eq 0 ]
