#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installer under Wine: a silent per-user install, the game run from the
# install folder (finding its shape files there), the Start-menu entry, the
# entry in the list of programs, and a silent uninstall that takes away what
# it put there. The caller sets up Wine (WINEPREFIX, WINEDEBUG). The record
# of the player stays. The installer shows the game's icon (ICON, the .ico
# the exe was built with); given the certificate it was signed with, the exe,
# SDL2.dll and the uninstaller it writes carry valid signatures.
#
#   installer_test.sh SETUP_EXE WORK_DIR ICON [CERT]
set -euo pipefail
setup=$(realpath "$1") work=$2 icon=$(realpath "$3") cert=${4:+$(realpath "$4")}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
profile=$(winepath -u "$(wine cmd /c echo %USERPROFILE% | tr -d '\r')")
dir=$profile/AppData/Local/Programs/glyph-leaps
menu=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/GLYPH-LEAPS.lnk

# Every picture of the game's icon is in the installer (NSIS's own is not).
python3 - "$icon" "$setup" <<'PY' || exit 1
import struct, sys
ico, setup = (open(name, "rb").read() for name in sys.argv[1:3])
count = struct.unpack_from("<H", ico, 4)[0]
for n in range(count):
    size, offset = struct.unpack_from("<II", ico, 6 + 16 * n + 8)
    if ico[offset:offset + size] not in setup:
        sys.exit("the installer lacks the game's icon picture %d of %d" % (n + 1, count))
PY

wine "$setup" /S
for f in glyph-leaps.exe SDL2.dll GSHP1.BAS GSHP6.BAS LICENSE.txt README.txt uninstall.exe; do
    [[ -f $dir/$f ]] || { echo "the installer put no $f in $dir"; exit 1; }
done
[[ -f $menu ]] || { echo "no Start-menu entry"; exit 1; }
if [[ -n $cert ]]; then
    for f in glyph-leaps.exe SDL2.dll uninstall.exe; do
        osslsigncode verify -CAfile "$cert" -in "$dir/$f" >"$work/verify.txt" 2>&1 ||
            { echo "the installed $f has no valid signature:"; cat "$work/verify.txt"; exit 1; }
    done
fi
# The list of programs: its size, the game's page and where to get help.
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\glyph-leaps' |
    tr -d '\r' >"$work/entry.txt"
size=$(awk '$1 == "EstimatedSize" {print $3}' "$work/entry.txt")
[[ -n $size ]] && ((size >= 2000 && size <= 20000)) ||
    { echo "EstimatedSize is '$size' KiB:"; cat "$work/entry.txt"; exit 1; }
for value in URLInfoAbout HelpLink; do
    grep -q "^ *$value *REG_SZ *https://" "$work/entry.txt" || { echo "no $value:"; cat "$work/entry.txt"; exit 1; }
done

# Run from elsewhere: the shape files are found beside the exe.
printf '0 C 1 N\n+40 DOWN\n' >"$work/keys.txt"
(cd "$work" && wine "$dir/glyph-leaps.exe" --headless --keys keys.txt --until 100 \
    --trace trace.jsonl --data-dir data >printed.txt 2>&1)
[[ ! -s $work/printed.txt ]] || { echo "the installed game said:"; cat "$work/printed.txt"; exit 1; }
grep -q '"ev":"fill"' "$work/trace.jsonl" || { echo "the installed game did not play"; exit 1; }
version=$(wine "$dir/glyph-leaps.exe" --version | tr -d '\r')
[[ $version == "glyph-leaps "* ]] || { echo "--version printed '$version'"; exit 1; }
# Typed at cmd.exe's prompt, --help prints there.
help=$(cd "$work" && wine cmd /c "$(winepath -w "$dir/glyph-leaps.exe")" --help | tr -d '\r')
[[ $help == *"Usage: glyph-leaps [OPTIONS]"* ]] || { echo "cmd.exe showed no help: $help"; exit 1; }
# The version Explorer shows, and the icon (the resource holds the .ico).
[[ $(strings -el "$dir/glyph-leaps.exe" | grep -A1 -x ProductVersion | tail -n1) == "${version#glyph-leaps }" ]] ||
    { echo "the exe carries no version ${version#glyph-leaps }"; exit 1; }
rsrc=$((16#$(x86_64-w64-mingw32-objdump -h "$dir/glyph-leaps.exe" | awk '$2 == ".rsrc" {print $3}')))
[[ ${rsrc:-0} -gt 3000 ]] || { echo "the exe carries no icon (resources of ${rsrc:-0} bytes)"; exit 1; }

# A record made without --data-dir goes to %APPDATA%\glyph-leaps, and stays
# there when the game is uninstalled.
{
    printf '0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n'
    for t in $(seq 7 300); do echo "$t UP"; done
    printf '401 Y\n403 "ANN" ENTER\n800 N\n'
} >"$work/record.txt"
(cd "$work" && wine "$dir/glyph-leaps.exe" --headless --keys record.txt >>printed.txt 2>&1)
record=$profile/AppData/Roaming/glyph-leaps/SCORE.DAT
[[ $(od -An -c "$record" 2>/dev/null | tr -s ' ') == "$(printf '200,"ANN"\r\n\x1a' | od -An -c | tr -s ' ')" ]] ||
    { echo "no record in $record"; cat "$work/printed.txt"; exit 1; }

# The uninstaller runs from a copy of itself: wait for the folder to go.
wine "$dir/uninstall.exe" /S
for _ in $(seq 1 100); do
    [[ -e $dir ]] || break
    sleep 0.3
done
[[ ! -e $dir ]] || { echo "the uninstaller left:"; ls -la "$dir"; exit 1; }
[[ ! -e $menu ]] || { echo "the uninstaller left the Start-menu entry"; exit 1; }
[[ -f $record ]] || { echo "the uninstaller took the record"; exit 1; }
echo "installer: installed, played from $dir ($version), uninstalled"
