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
    fail() { echo "$1"; exit 1; }
    # shellcheck source=tests/window_polls.sh
    source "$(dirname "$0")/window_polls.sh"
    # Without a window manager the keys go to the window under the pointer.
    xdotool mousemove --window "$window" 20 20
    poll 30 shows_something question || fail "the window shows nothing"
    xdotool key c
    poll 30 shows_other_than question skill || fail "the monitor's answer changed nothing"
    xdotool key 1
    poll 30 settled_other_than skill title || fail "the title screen did not come"

    # F10 after each F11 says in the title when the window has handled F11.
    xdotool key F11 F10
    poll 30 title_has muted || fail "F10 after F11 did not mute"
    poll 30 shows_as title fullscreen || fail "after F11 the window shows another picture (cropped?)"
    xdotool key F11 F10
    poll 30 title_lacks muted || fail "F10 after F11 did not sound again"

    xdotool key Pause
    poll 30 settled_other_than title paused || fail "the pause shows nothing"
    xdotool key Pause
    poll 30 shows_as title resumed || fail "the pause box stays after the pause"

    xdotool key F1
    poll 30 settled_other_than title keys || fail "F1 shows no keys"
    same_shot paused keys && fail "F1 shows the pause box"
    xdotool key Escape
    poll 30 shows_as title back || fail "the keys stay after Esc"

    xdotool key F12
    poll 30 shows_other_than title notice || fail "F12 shows no notice"
    # It stays 3 seconds.
    poll 10 shows_as title later || fail "the screenshot's notice stays"
    xdotool key F10
    poll 30 title_has muted || fail "F10 does not mute"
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
