#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop
# needs: the program with its images and component, the link in bin/, the
# launcher, the file type and the icons.
#   install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*"; exit 1; }
program=$(readlink -f "$prefix/bin/TarnelPlayer")
[ -x "$program" ] || fail "bin/TarnelPlayer does not lead to the program"
dir=$(dirname "$program")
[ -f "$dir/ressources/favicon.png" ] || fail "the images are not beside the program"
[ "$(ls "$dir/ressources"/*.png | wc -l)" -eq 88 ] || fail "not all 44 images, each also at 2x, are installed"
[ "$(ls "$dir/ressources"/*@2x.png | wc -l)" -eq 44 ] || fail "not all 44 images at 2x are installed"
libraries=$(ldd "$program")
grep -q "$dir/libK5_PlaySDK.so" <<< "$libraries" || fail "the program does not find its playback component"
[ "$(env -u DISPLAY "$prefix/bin/TarnelPlayer" --version)" = "TarnelPlayer 1.1" ] || fail "--version"
usage=$(env -u DISPLAY "$prefix/bin/TarnelPlayer" --help)
grep -q "^Usage : TarnelPlayer" <<< "$usage" || fail "--help"
desktop-file-validate "$prefix/share/applications/fr.tarnel.TarnelPlayer.desktop"
grep -q '^MimeType=video/x-k5;$' "$prefix/share/applications/fr.tarnel.TarnelPlayer.desktop" || fail "MimeType"
xmllint --noout "$prefix/share/mime/packages/tarnelplayer-k5.xml"
grep -q 'glob pattern="\*.k5"' "$prefix/share/mime/packages/tarnelplayer-k5.xml" || fail "*.k5 glob"
for size in 16 32 48 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tarnelplayer.png"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $size"
done
