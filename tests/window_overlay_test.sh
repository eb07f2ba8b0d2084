#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's own boxes and its fullscreen switch, seen in the real window on
# a virtual X display without a window manager, on the title screen (a picture
# that stands still): Pause, F1 and F12 each show a box over the picture that
# goes again, and F11 (which no window manager carries out here) leaves the
# window showing the same whole picture. The window's settings are remembered
# for the next start, the command line winning.
#
#   window_overlay_test.sh PROGRAM WORK_DIR
#
# Exits 77 (skipped) when xvfb-run, xdotool or xwd is missing.
set -euo pipefail

if [[ ${1:-} == --on-display ]]; then
    shift
    program=$1 work=$2
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
    mkdir -p "$HOME"
    echo "leak:libdbus" >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
    "$program" --scale 2 --data-dir "$work/data" 2>"$work/stderr" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    window=$(timeout 30 xdotool search --sync --onlyvisible --name GLYPH-LEAPS | head -n 1) || true
    [[ -n $window ]] || { echo "the window did not show"; exit 1; }
    xdotool mousemove --window "$window" 20 20
    sleep 1
    xdotool key c
    sleep 0.3
    xdotool key 1
    sleep 1.5
    # The window's pixels, without the header (which holds its title).
    shot() {
        xwd -silent -id "$window" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
header = struct.unpack(">I", data[:4])[0]
colours = struct.unpack(">I", data[76:80])[0]
sys.stdout.buffer.write(data[header + 12 * colours:])' >"$work/$1.pixels"
    }
    same() { cmp -s "$work/title.pixels" "$work/$1.pixels"; }
    fail() { echo "$1"; exit 1; }
    shot title
    [[ $(tr -d '\0' <"$work/title.pixels" | wc -c) -gt 0 ]] || fail "the window shows nothing"

    xdotool key F11
    sleep 1.5
    shot fullscreen
    same fullscreen || fail "after F11 the window shows another picture (cropped?)"
    xdotool key F11
    sleep 1

    xdotool key Pause
    sleep 0.5
    shot paused
    same paused && fail "the pause shows nothing"
    xdotool key Pause
    sleep 0.5
    shot resumed
    same resumed || fail "the pause box stays after the pause"

    xdotool key F1
    sleep 0.5
    shot keys
    same keys && fail "F1 shows no keys"
    cmp -s "$work/paused.pixels" "$work/keys.pixels" && fail "F1 shows the pause box"
    xdotool key Escape
    sleep 0.5
    shot back
    same back || fail "the keys stay after Esc"

    xdotool key F12
    sleep 0.5
    shot notice
    same notice && fail "F12 shows no notice"
    sleep 3.5
    shot later
    same later || fail "the screenshot's notice stays"
    xdotool key F10
    sleep 0.3
    kill -TERM "$pid"
    wait "$pid" || true

    # The window remembered as the player left it: muted, out of fullscreen.
    settings=$XDG_CONFIG_HOME/glyph-leaps/settings
    for line in width=640 height=480 fullscreen=0 "volume=[0-9]*" mute=1; do
        grep -qx -- "$line" "$settings" || fail "the settings lack $line: $(cat "$settings")"
    done
    # The next start opens with them (no --scale), the command line winning
    # for what it gives.
    sed -i 's/^width=640$/width=800/; s/^height=480$/height=600/' "$settings"
    "$program" --volume 40 --data-dir "$work/data" 2>>"$work/stderr" &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name GLYPH-LEAPS | head -n 1) || true
    [[ -n $window ]] || fail "the window did not show again"
    xdotool getwindowgeometry "$window" | grep -q 'Geometry: 800x600' ||
        fail "the window did not open at the remembered size: $(xdotool getwindowgeometry "$window")"
    xdotool getwindowname "$window" | grep -q muted || fail "the window did not start muted"
    kill -TERM "$pid"
    wait "$pid" || true
    grep -qx volume=40 "$settings" || fail "the volume given is not remembered"
    # A damaged file: one line, and the window as the options say.
    echo "volume=loud" >"$settings"
    "$program" --data-dir "$work/data" 2>"$work/damaged.err" &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name GLYPH-LEAPS | head -n 1) || true
    [[ -n $window ]] || fail "the window did not show with a damaged settings file"
    xdotool getwindowgeometry "$window" | grep -q 'Geometry: 960x720' ||
        fail "a damaged settings file changed the window: $(xdotool getwindowgeometry "$window")"
    kill -TERM "$pid"
    wait "$pid" || true
    [[ $(grep -c 'damaged settings file' "$work/damaged.err") == 1 ]] ||
        fail "a damaged settings file was not told once: $(cat "$work/damaged.err")"
    trap - EXIT
    exit 0
fi

program=${1:?usage: window_overlay_test.sh PROGRAM WORK_DIR}
work=${2:?usage: window_overlay_test.sh PROGRAM WORK_DIR}
for tool in xvfb-run xdotool xwd; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$program" "$work"

# The screenshot: one file, in the window's 4:3 shape at 960 x 720.
shots=("$work"/home/Pictures/glyph-leaps-*.png)
[[ ${#shots[@]} == 1 && -f ${shots[0]} ]] || { echo "F12 saved no screenshot"; exit 1; }
size=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", data[16:24]))' "${shots[0]}")
[[ $size == 960x720 ]] || { echo "the screenshot is $size"; exit 1; }
echo "pause, keys and screenshot boxes come and go; fullscreen keeps the whole picture"
