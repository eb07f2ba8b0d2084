#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# RetroArch's CPU (user + system seconds) running our core against running
# the trivial core (bench/probes/trivial_libretro.cpp), 900 frames each under
# Xvfb with RetroArch holding the cores' 60 frames a second: at the title's
# key wait, and in play (the RetroPad's A, the keyboard's X, answers N to the
# instructions; the figure stands while the hunters play).
#
#   bench/libretro_cpu.sh BUILD_DIR WORK_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd) work=$2 runs=${3:-3}
rm -rf "$work" && mkdir -p "$work/home" "$work/saves" "$work/system"
work=$(cd "$work" && pwd)
mkdir -p -m 0700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
cat >"$work/retroarch.cfg" <<CFG
savefile_directory = "$work/saves"
system_directory = "$work/system"
audio_driver = "null"
video_driver = "gl"
video_vsync = "false"
vrr_runloop_enable = "true"
gamemode_enable = "false"
config_save_on_exit = "false"
core_options_path = "$work/options.cfg"
global_core_options = "true"
CFG
printf 'glyph_leaps_monitor = "colour"\nglyph_leaps_skill = "1"\n' >"$work/options.cfg"

cat >"$work/one.sh" <<'ONE'
#!/usr/bin/env bash
# One run on the display: CORE TIME_FILE PRESS(0/1)
/usr/bin/time -f "%U %S" -o "$2" retroarch -c "$WORK/retroarch.cfg" -L "$1" --max-frames=900 \
    >/dev/null 2>&1 &
if [[ $3 == 1 ]]; then
    sleep 1.5
    xdotool windowfocus "$(xdotool search --name RetroArch | head -1)" 2>/dev/null || true
    for _ in 1 2 3; do xdotool keydown x; sleep 0.1; xdotool keyup x; sleep 0.3; done
fi
wait
ONE
chmod +x "$work/one.sh"
export WORK=$work
cpu() { # CORE PRESS: the median of RUNS runs, in seconds
    local i
    for i in $(seq "$runs"); do
        xvfb-run -a -s "-screen 0 640x480x24" dbus-run-session -- "$work/one.sh" "$1" "$work/t" "$2" \
            >/dev/null 2>&1
        awk '{ printf "%.2f\n", $1 + $2 }' "$work/t"
    done | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
for what in "key wait:0" "in play:1"; do
    trivial=$(cpu "$build/trivial_libretro.so" "${what#*:}")
    ours=$(cpu "$build/glyph_leaps_libretro.so" "${what#*:}")
    awk -v w="${what%:*}" -v t="$trivial" -v o="$ours" 'BEGIN {
        printf "   %s: RetroArch with the trivial core %.2f s, with ours %.2f s: %.2f x\n", w, t, o, o / t }'
done
