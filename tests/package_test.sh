#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a distribution checks before it ships the game: installs the build with
# DESTDIR under /usr, validates the desktop entry, the metainfo and the man page
# as installed, then makes the Debian package with CPack and lints it.
# Exit status 77 (skipped) when a validator is missing (tools/setup-deps.sh
# test installs them all).
# Usage: tests/package_test.sh BUILD_DIR OUT_DIR GAMES_DIR
set -euo pipefail
build=$1 out=$2 games=$3
for tool in desktop-file-validate appstreamcli appstream-util man lintian dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
id=io.github.glyph_leaps.GlyphLeaps
rm -rf "$out" && mkdir -p "$out"
# The validators keep caches and settings of their own: in the output folder.
export HOME=$out/home XDG_CACHE_HOME=$out/home/.cache XDG_CONFIG_HOME=$out/home/.config
mkdir -p "$HOME"
DESTDIR="$out/root" cmake --install "$build" --prefix /usr >/dev/null
share=$out/root/usr/share

echo "== desktop-file-validate"
desktop-file-validate "$share/applications/$id.desktop"
echo "== appstreamcli validate --pedantic"
# A pedantic note on the id's capitals is the only one allowed: the id is the
# one the desktop and Flathub know the game by.
appstreamcli validate --pedantic --no-net "$share/metainfo/$id.metainfo.xml" | tee "$out/appstreamcli.txt"
if grep -E '^[EWIP]: ' "$out/appstreamcli.txt" | grep -vq 'cid-contains-uppercase-letter'; then
    echo "appstreamcli has more to say than the id's capitals"
    exit 1
fi
echo "== appstream-util validate-strict"
# Its strict rules also ask for translations, and it predates the
# <recommends> and <supports> of the controls: those two are let pass.
appstream-util validate-strict --nonet "$share/metainfo/$id.metainfo.xml" >"$out/appstream-util.txt" || true
if grep '^•' "$out/appstream-util.txt" | grep -v 'translations-required' |
    grep -v 'tag-invalid *: XML data contains unknown tag$'; then
    exit 1
fi
echo "== man --warnings"
man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/man6/glyph-leaps.6" 2>"$out/man.txt" >/dev/null
if [ -s "$out/man.txt" ]; then cat "$out/man.txt"; exit 1; fi

# Every file names the same version: the program, the man page, the metainfo's
# newest release and the package.
version=$("$out/root/usr/$games/glyph-leaps" --version | sed -n 's/^glyph-leaps //p')
grep -q "^\.TH .* \"glyph-leaps $version\"" "$share/man/man6/glyph-leaps.6"
grep -m1 '<release ' "$share/metainfo/$id.metainfo.xml" | grep -q "version=\"$version\""

echo "== cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/package" >"$out/cpack.txt"
deb=$out/package/glyph-leaps_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no package $deb"; ls "$out/package"; exit 1; }
dpkg-deb --field "$deb" Package Version Section Depends
dpkg-deb --contents "$deb" > "$out/contents.txt"
grep -q " \./usr/$games/glyph-leaps$" "$out/contents.txt"
# The window's hall client, where the build has one: a package of its own
# that the game only recommends, so that the game's needs no network
# library; installed where the program looks for it.
client=$out/package/glyph-leaps-hall-client_${version}_$(dpkg --print-architecture).deb
if grep -q '^GLYPH_HALL_CLIENT:BOOL=ON$' "$build/CMakeCache.txt"; then
    cpack -G DEB --config "$build/CPackHallClientConfig.cmake" -B "$out/package" >"$out/cpack-client.txt"
    [ -f "$client" ] || { echo "no package $client"; ls "$out/package"; exit 1; }
    dpkg-deb --field "$client" Package Depends
    [ "$(dpkg-deb --field "$deb" Recommends)" = glyph-leaps-hall-client ]
    if grep -E 'ssl|crypto|httplib|brotli' <<<"$(dpkg-deb --field "$deb" Depends)"; then
        echo "the game's package depends on the hall client's libraries"; exit 1
    fi
    client_depends=$(dpkg-deb --field "$client" Depends)
    grep -q "glyph-leaps (= $version)" <<<"$client_depends"
    grep -q libcpp-httplib <<<"$client_depends"
    if grep -q 'hall-client' "$out/contents.txt"; then
        echo "the game's package holds the hall client"; exit 1
    fi
    strings "$out/root/usr/$games/glyph-leaps" >"$out/program-strings.txt"
    from_program=$(grep -o -m1 '\.\./[!-~]*/glyph-leaps-hall-client\.so$' "$out/program-strings.txt")
    [ -f "$out/root/usr/$games/$from_program" ] ||
        { echo "the program looks for its hall client at $from_program, not installed there"; exit 1; }
    dpkg-deb --contents "$client" >"$out/client-contents.txt"
    grep -q " \./usr/lib/.*/glyph-leaps-hall-client\.so$" "$out/client-contents.txt"
fi
echo "== cpack -G DEB without dpkg-shlibdeps"
# A package without its Depends would install and then fail to start.
mkdir -p "$out/bare-path"
for tool in /usr/bin/* /bin/*; do
    [ "${tool##*/}" = dpkg-shlibdeps ] || ln -sf "$tool" "$out/bare-path/"
done
if PATH=$out/bare-path cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/no-shlibdeps" \
    >"$out/no-shlibdeps.txt" 2>&1; then
    echo "a package was made without dpkg-shlibdeps"; exit 1
fi
grep -q 'dpkg-shlibdeps is not installed' "$out/no-shlibdeps.txt"
echo "== cpack source tarball"
cpack --config "$build/CPackSourceConfig.cmake" -B "$out/source" >"$out/source.txt"
tar tzf "$out/source/glyph-leaps-$version-Source.tar.gz" >"$out/source-contents.txt"
grep -qx "glyph-leaps-$version-Source/CMakeLists.txt" "$out/source-contents.txt"
if grep -E '^[^/]+/(usr/|\.git$|build)' "$out/source-contents.txt"; then exit 1; fi
echo "== lintian"
lintian --pedantic --fail-on error,warning "$deb"
[ ! -f "$client" ] || lintian --pedantic --fail-on error,warning "$client"
echo "the installed files and the package pass every validator"
