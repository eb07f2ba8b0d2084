# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2154
# Sourced by the window tests on a virtual X display: the window's pixels,
# and bounded polls for what a test waits for, so that a loaded machine only
# makes a test slower. Needs $work (the test's folder) and $window (xdotool's
# id of the window); start() needs $program and fail(), and sets $pid and $window.

# The window's pixels, without xwd's header (which holds its title), into
# $work/NAME.pixels.
shot() {
    xwd -silent -id "$window" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
header = struct.unpack(">I", data[:4])[0]
colours = struct.unpack(">I", data[76:80])[0]
sys.stdout.buffer.write(data[header + 12 * colours:])' >"$work/$1.pixels"
}
same_shot() { cmp -s "$work/$1.pixels" "$work/$2.pixels"; }

# Runs the command every 0.1 s until it succeeds, for at most SECONDS
# seconds; false when it never did.
poll() {
    local limit=$1 deadline
    shift
    deadline=$(($(date +%s%N) + limit * 1000000000))
    until "$@"; do
        (($(date +%s%N) < deadline)) || return 1
        sleep 0.1
    done
}

# Conditions to poll for, each taking a fresh shot NAME.
shows_something() { shot "$1" && [[ $(tr -d '\0' <"$work/$1.pixels" | wc -c) -gt 0 ]]; }
shows_other_than() { shot "$2" && ! same_shot "$1" "$2"; }
shows_as() { shot "$2" && same_shot "$1" "$2"; }
# Other than REF, and the same as at the last look: a picture come to rest.
settled_other_than() {
    local before=$work/$2.before
    if [[ -f $work/$2.pixels ]]; then mv "$work/$2.pixels" "$before"; else rm -f "$before"; fi
    shot "$2" && ! same_shot "$1" "$2" && cmp -s "$before" "$work/$2.pixels"
}
# The picture changed at each of the last two looks: the game is running.
keeps_changing() {
    local name=$1
    [[ -f $work/$name.1.pixels ]] && mv "$work/$name.1.pixels" "$work/$name.2.pixels"
    [[ -f $work/$name.pixels ]] && mv "$work/$name.pixels" "$work/$name.1.pixels"
    shot "$name" && [[ -f $work/$name.2.pixels ]] &&
        ! same_shot "$name" "$name.1" && ! same_shot "$name.1" "$name.2"
}
title_has() { xdotool getwindowname "$window" | grep -q -- "$1"; }
title_lacks() { ! title_has "$1"; }

# Starts the program in the window (run N) and waits for its first question.
start() {
    local run=$1
    shift
    "$program" --scale 1 "$@" &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name GLYPH-LEAPS | head -n 1) || true
    [[ -n $window ]] || fail "the window did not show"
    # Without a window manager the keys go to the window under the pointer.
    xdotool mousemove --window "$window" 20 20
    poll 30 shows_something "start$run" || fail "the window shows nothing"
}
# Answers a question: the key, then the next picture.
answer() {
    shot "before-$1"
    xdotool key "$1"
    poll 30 shows_other_than "before-$1" "after-$1" || fail "the answer $1 changed nothing"
}
# From the first question to a board in play: colour monitor, the skill
# given, no instructions. Keys typed while the board is set up are thrown
# away, so it returns once the figures move.
to_the_board() {
    answer c
    answer "$1"
    answer n
    poll 30 keeps_changing board || fail "the figures do not move"
}
# Keys at a player's pace: each pass of the game's loop throws away the
# keys typed ahead, so keys typed at once would mostly go unread.
type_keys() {
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.4
    done
}
