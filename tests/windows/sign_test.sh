#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages signed with a certificate the test makes: tools/windows.sh
# repackage with GLYPH_SIGN_CERT and GLYPH_SIGN_KEY signs the exe and
# SDL2.dll (the zip holds the signed ones) and the installer, and says
# nothing of being unsigned; osslsigncode verifies each signature against
# the certificate. The uninstaller, signed before it is packed, is checked
# where the installer puts it (installer_test.sh with the certificate).
#
#   sign_test.sh WORK_DIR   (WORK_DIR/packages, WORK_DIR/cert.pem)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=GLYPH-LEAPS test signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
GLYPH_SIGN_CERT=$work/cert.pem GLYPH_SIGN_KEY=$work/key.pem GLYPH_PACKAGE_DIR=$work/packages \
    "$root/tools/windows.sh" repackage >"$work/package.log" 2>&1 ||
    { echo "signed packaging failed:"; cat "$work/package.log"; exit 1; }
! grep -i unsigned "$work/package.log" || { echo "a signed package said it is unsigned"; exit 1; }

failed=0
verify() {
    if osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; then
        echo "signed: ${1##*/}"
    else
        echo "NO VALID SIGNATURE: $1"
        cat "$work/verify.log"
        failed=1
    fi
}
stage=$(ls -d "$work"/packages/stage/glyph-leaps-*-windows-x64)
verify "$stage/glyph-leaps.exe"
verify "$stage/SDL2.dll"
verify "$(ls "$work"/packages/glyph-leaps-*-setup.exe)"
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$(ls "$work"/packages/glyph-leaps-*-windows-x64.zip)")
for f in glyph-leaps.exe SDL2.dll; do
    cmp -s "$stage/$f" "$work/unzipped/${stage##*/}/$f" || { echo "the zip holds another $f"; failed=1; }
done
exit $failed
