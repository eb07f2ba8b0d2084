#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian's RetroArch loads the core on a virtual X display and shows the
# game's picture: its screenshot after a few frames is, pixel for pixel, the
# headless program's at the same moment; with the core options answering the
# monitor and the skill, it is the title screen. RetroArch's config, home,
# saves and screenshots all stay in WORK_DIR.
#
#   retroarch_test.sh CORE PROGRAM GOLDEN_DIR WORK_DIR
set -euo pipefail
core=$1 program=$2 golden=$3 work=$4
rm -rf "$work"
mkdir -p -m 0755 "$work"
work=$(cd "$work" && pwd)
mkdir -p "$work/home" "$work/saves" "$work/system" "$work/shots" "$work/headless/home"
mkdir -p -m 0700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
    XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime

fail() { echo "retroarch_test: $1" >&2; exit 1; }

# The frames exactly as the core gave them (not the window's), no sound device.
cat >"$work/retroarch.cfg" <<CFG
savefile_directory = "$work/saves"
savestate_directory = "$work/saves"
system_directory = "$work/system"
screenshot_directory = "$work/shots"
core_options_path = "$work/options.cfg"
global_core_options = "true"
video_gpu_screenshot = "false"
video_driver = "gl"
video_vsync = "false"
audio_driver = "null"
config_save_on_exit = "false"
CFG

# One RetroArch run of FRAMES frames ending in a screenshot, with these core options.
run_retroarch() {
    local frames=$1 shot=$2 options=$3
    printf '%s\n' "$options" >"$work/options.cfg"
    timeout 60 xvfb-run -a -s "-screen 0 640x480x24" dbus-run-session -- \
        retroarch -c "$work/retroarch.cfg" -L "$core" --max-frames="$frames" \
        --max-frames-ss --max-frames-ss-path="$shot" --verbose \
        >"$work/retroarch.out" 2>&1 || fail "RetroArch failed: $(tail -5 "$work/retroarch.out")"
    [[ -s $shot ]] || fail "RetroArch took no screenshot $shot"
}

# The two PNG files hold the same pixels (8-bit RGB or RGBA, any encoding).
same_pixels() {
    python3 - "$1" "$2" <<'PY'
import struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        size, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6) and body[12] == 0, "8-bit RGB(A), not interlaced"
        elif tag == b"IDAT":
            idat += body
        pos += 12 + size
    step = 3 if kind == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind_of_filter == 1: row[i] = (row[i] + a) & 255
            elif kind_of_filter == 2: row[i] = (row[i] + b) & 255
            elif kind_of_filter == 3: row[i] = (row[i] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(b"".join(bytes(row[j:j + 3]) for j in range(0, stride, step)))
        previous = row
    return width, height, rows

first, second = pixels(sys.argv[1]), pixels(sys.argv[2])
if first != second:
    print(f"{sys.argv[1]} ({first[0]} x {first[1]}) and {sys.argv[2]} "
          f"({second[0]} x {second[1]}) differ", file=sys.stderr)
    sys.exit(1)
PY
}

# Asked: the first question, as the headless program shows it.
run_retroarch 30 "$work/shots/question.png" 'glyph_leaps_monitor = "ask"
glyph_leaps_skill = "ask"'
(cd "$work/headless" && HOME=$PWD/home XDG_CONFIG_HOME=$PWD/home/.config XDG_DATA_HOME=$PWD/home/.local/share \
    "$program" --headless --until 1 --screenshot question.png >/dev/null 2>&1) || true
[[ -s $work/headless/question.png ]] || fail "the headless program made no picture"
same_pixels "$work/shots/question.png" "$work/headless/question.png" ||
    fail "RetroArch's picture of the first question is not the game's"

# Answered by the core options: the title screen without a record.
run_retroarch 30 "$work/shots/title.png" 'glyph_leaps_monitor = "colour"
glyph_leaps_skill = "1"'
same_pixels "$work/shots/title.png" "$golden/title_no_record.png" ||
    fail "RetroArch's title screen is not the game's"
grep -q 'Loading dynamic libretro core from: ".*glyph_leaps_libretro' "$work/retroarch.out" ||
    fail "RetroArch's log names another core"
echo "retroarch_test: RetroArch shows the game's question and title screen"
