#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows program's window under Wine on a virtual X display: the first
# picture is drawn, typed keys reach the game, F12 saves a PNG into the
# Pictures folder, F10's mute is remembered in %APPDATA%\glyph-leaps, and
# Alt+F4 ends the program as the close box does. The caller sets up Wine
# (WINEPREFIX, WINEDEBUG).
#
#   window_test.sh WINDOWS_PROGRAM WORK_DIR
set -euo pipefail

if [[ ${1:-} == --on-display ]]; then
    program=$2 work=$3
    export SDL_AUDIODRIVER=dummy
    pid=
    trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null || true' EXIT
    cd "$work"
    wine "$program" --scale 2 --record window.rec --trace window.jsonl --data-dir data \
        >printed.txt 2>&1 &
    pid=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name GLYPH-LEAPS | head -n 1) || true
    [[ -n $window ]] || { echo "the window did not show"; cat printed.txt; exit 1; }
    xdotool mousemove --window "$window" 20 20
    sleep 2
    # The first picture: the monitor question, some pixels lit (the whole
    # screen: Wine draws Direct3D into a window of its own inside).
    drawn=0
    for _ in $(seq 1 30); do
        xwd -silent -root >first.xwd
        if python3 - first.xwd <<'PY'; then drawn=1; break; fi
import struct, sys
data = open(sys.argv[1], "rb").read()
header, ncolors = struct.unpack(">I", data[0:4])[0], struct.unpack(">I", data[76:80])[0]
pixels = data[header + 12 * ncolors:]
sys.exit(0 if sum(1 for b in pixels[::4] if b) > 100 else 1)
PY
        sleep 1
    done
    [[ $drawn == 1 ]] || { echo "the window shows nothing"; exit 1; }
    # Polls for up to $1 tenths of a second until the trace (written at least
    # once a second) holds event $2.
    traced() {
        for _ in $(seq 1 "$1"); do
            grep -q "\"ev\":\"$2\"" window.jsonl 2>/dev/null && return 0
            sleep 0.1
        done
        return 1
    }
    for key in c 1 n; do xdotool key "$key"; sleep 0.5; done
    traced 300 board || { echo "the answers did not reach the game"; exit 1; }
    # Keys typed while the board is set up are thrown away: jump until one lands.
    for _ in 1 2 3 4 5 6; do
        xdotool key Down
        traced 30 fill && break
    done
    for key in F12 F10; do xdotool key "$key"; sleep 0.7; done
    sleep 1
    xdotool key alt+F4
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || { echo "the program ended with status $status"; cat printed.txt; exit 1; }
    # Wine's session on this display ends with it, not later without it.
    wineserver -w
    grep -q '"ev":"fill"' window.jsonl || { echo "the jumps did not reach the game"; exit 1; }
    exit 0
fi

program=$(realpath "${1:?usage: window_test.sh WINDOWS_PROGRAM WORK_DIR}")
work=${2:?usage: window_test.sh WINDOWS_PROGRAM WORK_DIR}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
profile=$(winepath -u "$(wine cmd /c echo %USERPROFILE% | tr -d '\r')")
pictures=$profile/Pictures
settings=$profile/AppData/Roaming/glyph-leaps/settings
rm -f "$settings"
before=$(ls "$pictures" 2>/dev/null | grep -c '^glyph-leaps-.*\.png$' || true)
# Wine's desktop process of a session without a display would keep the
# window from opening: the window needs a session that starts on this one.
wineserver -w
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$program" "$work"
after=$(ls "$pictures" 2>/dev/null | grep -c '^glyph-leaps-.*\.png$' || true)
[[ $after -gt $before ]] || { echo "F12 saved no picture in $pictures"; exit 1; }
shot=$(ls -t "$pictures"/glyph-leaps-*.png | head -n 1)
[[ $(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    { echo "$shot is no PNG"; exit 1; }
# F10 muted the sound: the window remembers it in %APPDATA%\glyph-leaps.
grep -q '^mute=1' "$settings" 2>/dev/null || { echo "no mute=1 remembered in $settings"; exit 1; }
echo "window: drawn, keys reached the game, F12 saved $(basename "$shot"), F10 remembered"
