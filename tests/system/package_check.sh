#!/usr/bin/env bash
# Builds the Debian package, checks its contents and control fields, runs
# lintian, installs it on this machine with apt-get, starts the installed
# player in an X server of its own, and removes the package again, leaving
# the machine as it found it. Needs root or passwordless sudo.
#   package_check.sh BUILD_DIR RECORDINGS_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build=$(realpath "$1")
recordings=$(realpath "$2")
skipped=77

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2> /dev/null; then
        echo "SKIP: installing the package needs root or passwordless sudo"
        exit $skipped
    fi
    sudo=(sudo -n)
fi
# The machine's own TarnelPlayer, packaged or installed by hand into /usr,
# is never replaced or removed by a test.
if dpkg-query -W -f='${db:Status-Abbrev}' tarnelplayer 2> /dev/null | grep -qv '^un'; then
    echo "SKIP: a tarnelplayer package is already on this machine ($(dpkg-query -W -f='${db:Status-Abbrev}' tarnelplayer))"
    exit $skipped
fi
for path in /usr/bin/TarnelPlayer /usr/lib/tarnelplayer; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        echo "SKIP: $path is already on this machine"
        exit $skipped
    fi
done

work=$(mktemp -d)
xvfb=
player=
installed=no
cleanup() {
    [ -n "$player" ] && kill -9 "$player" 2> /dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
    if [ "$installed" = yes ]; then
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get purge -y -q -o DPkg::Lock::Timeout=300 tarnelplayer > /dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok    $*"; }

# 1. The package, built into a folder of the test's own.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/out/tarnelplayer_1.1-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out"; fail "no $(basename "$deb")"; }
ok "cpack builds $(basename "$deb")"

# 2. Control fields and contents.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarnelplayer ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.1-1 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = video ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "Description has no long text"
dpkg-deb -I "$deb" > "$work/info"
grep -Eq '^ +[0-9]+ bytes, +[0-9]+ lines +md5sums' "$work/info" || fail "no md5sums"
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [ -f "$work/control/$script" ] || continue
    grep -Eq 'update-(desktop|mime)-database|icon-cache' "$work/control/$script" \
        && fail "$script refreshes caches, which the triggers of the packages that own them do"
done
depends=$(field Depends)
depends_on() { tr ',|' '\n\n' <<< "$depends" | awk '{print $1}' | grep -qxF "$1"; }
for package in fonts-liberation xdg-utils; do
    depends_on "$package" || fail "Depends lacks $package: $depends"
done
dpkg-deb -x "$deb" "$work/root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for binary in usr/lib/tarnelplayer/TarnelPlayer usr/lib/tarnelplayer/libK5_PlaySDK.so; do
    file "$work/root/$binary" | grep -q 'ELF.*, stripped' || fail "$binary is not a stripped ELF file"
    for library in $(objdump -p "$work/root/$binary" | awk '$1 == "NEEDED" {print $2}'); do
        [ "$library" = libK5_PlaySDK.so ] && continue
        owner=$(dpkg -S "*/$multiarch/$library" 2> /dev/null | head -n 1 | cut -d: -f1)
        [ -n "$owner" ] || fail "no package holds $library"
        depends_on "$owner" || fail "Depends lacks $owner, which holds $library of $binary: $depends"
    done
done
[[ "$depends" != *K5_PlaySDK* ]] || fail "Depends names the package's own component: $depends"
ok "control fields: $(field Package) $(field Version) $(field Architecture), section $(field Section)"
ok "Depends: $depends"

dpkg-deb -c "$deb" > "$work/contents"
awk '$2 != "root/root"' "$work/contents" | grep . && fail "entries not owned by root"
awk '{print $6}' "$work/contents" | grep -v '^\./usr/' | grep . && fail "entries outside /usr"
expected='^\./usr/(bin/TarnelPlayer|lib/tarnelplayer/(TarnelPlayer|libK5_PlaySDK\.so|ressources/[a-z_-]+(@2x)?\.png)'
expected+='|share/applications/fr\.tarnel\.TarnelPlayer\.desktop|share/mime/packages/tarnelplayer-k5\.xml'
expected+='|share/icons/hicolor/(16x16|32x32|48x48|128x128|256x256)/apps/tarnelplayer\.png'
expected+='|share/metainfo/fr\.tarnel\.TarnelPlayer\.metainfo\.xml|share/man/man1/TarnelPlayer\.1\.gz'
expected+='|share/doc/tarnelplayer/(copyright|changelog\.Debian\.gz))$'
awk '$1 !~ /^d/ {print $6}' "$work/contents" > "$work/files"
grep -Ev "$expected" "$work/files" && fail "files the package should not hold"
[ "$(wc -l < "$work/files")" -eq 102 ] || fail "$(wc -l < "$work/files") files instead of 102"
[ "$(grep -c '^\./usr/lib/tarnelplayer/ressources/' "$work/files")" -eq 88 ] || fail "not all 44 images, each also at 2x"
grep -q '^l.* \./usr/bin/TarnelPlayer -> \.\./lib/tarnelplayer/TarnelPlayer$' "$work/contents" \
    || fail "/usr/bin/TarnelPlayer is not a link to the program"
desktop-file-validate "$work/root/usr/share/applications/fr.tarnel.TarnelPlayer.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/fr.tarnel.TarnelPlayer.metainfo.xml" > "$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
ok "contents: 102 files under /usr, owned by root, the AppStream file valid"

# 3. lintian: no errors, and each warning explained in the README.
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1
code=$?
sed 's/^/      /' "$work/lintian.log"
[ "$code" -eq 0 ] || fail "lintian finds errors"
readme=$(dirname "$(realpath "$0")")/../../README.md
for tag in $(awk '$1 == "W:" {print $3}' "$work/lintian.log" | sort -u); do
    grep -q "^- \`$tag\`: " "$readme" || fail "lintian's warning $tag is not explained in the README"
done
ok "lintian: no errors, $(grep -c '^W: ' "$work/lintian.log") warnings, each explained in the README"

# 4. Installed with apt-get, which brings in nothing that is not already here.
apt-get install -s "$deb" 2> /dev/null | awk '$1 == "Inst" {print $2}' > "$work/would-install"
[ "$(cat "$work/would-install")" = tarnelplayer ] \
    || fail "apt-get would install more than the package: $(tr '\n' ' ' < "$work/would-install")(./setup installs them)"
installed=yes
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" \
    > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
[ "$(dpkg-query -W -f='${db:Status-Abbrev}' tarnelplayer)" = "ii " ] || fail "the package is not installed"
set_up=$(grep '^Setting up ' "$work/apt.log" | cut -d' ' -f3 | tr '\n' ' ')
[ "$set_up" = "tarnelplayer " ] || fail "apt-get set up more than the package: $set_up"
ok "apt-get install $(basename "$deb")"

# 5. The program, the launcher, the file type and the icon, in place and known
# to the desktop's caches.
[ "$(env -u DISPLAY /usr/bin/TarnelPlayer --version)" = "TarnelPlayer 1.1" ] || fail "/usr/bin/TarnelPlayer --version"
libraries=$(ldd /usr/lib/tarnelplayer/TarnelPlayer)
grep -q 'libK5_PlaySDK.so => /usr/lib/tarnelplayer/libK5_PlaySDK.so' <<< "$libraries" || fail "the program does not find its component"
grep 'not found' <<< "$libraries" && fail "libraries not found"
[ "$(man -w TarnelPlayer)" = /usr/share/man/man1/TarnelPlayer.1.gz ] || fail "man TarnelPlayer"
ok "/usr/bin/TarnelPlayer --version: TarnelPlayer 1.1"
desktop-file-validate /usr/share/applications/fr.tarnel.TarnelPlayer.desktop || fail "desktop-file-validate"
grep -q '^video/x-k5=.*fr\.tarnel\.TarnelPlayer\.desktop' /usr/share/applications/mimeinfo.cache \
    || fail "the launcher is not in the desktop database"
grep -q ':video/x-k5:\*\.k5$' /usr/share/mime/globs2 || fail "*.k5 is not in the MIME database"
home=$work/home
mkdir -p "$home"
default=$(env -i PATH="$PATH" HOME="$home" XDG_DATA_DIRS=/usr/share xdg-mime query default video/x-k5)
[ "$default" = fr.tarnel.TarnelPlayer.desktop ] || fail "xdg-mime query default video/x-k5 gives '$default'"
ok "xdg-mime query default video/x-k5: $default"
for size in 16 32 48 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/tarnelplayer.png
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $size"
done
grep -aq tarnelplayer /usr/share/icons/hicolor/icon-theme.cache || fail "the icon is not in the icon cache"
ok "icons at 16 to 256 pixels, in the icon cache"
appstreamcli validate --no-net /usr/share/metainfo/fr.tarnel.TarnelPlayer.metainfo.xml > /dev/null 2>&1 \
    || fail "the installed AppStream file"

# 6. The installed player, in an X server of its own, plays a recording.
run=$work/run
mkdir -p "$run" "$work/tmp"
chmod 700 "$run"
start_xvfb "$work" || fail "Xvfb does not start"
recording=$recordings/long.k5
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_PICTURES_DIR -u QT_QPA_PLATFORM \
    HOME="$home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$run" DISPLAY="$display" TZ=UTC K5_PLAYSDK_AO=null \
    /usr/bin/TarnelPlayer "$recording" > "$work/player.log" 2>&1 &
player=$!
window() { DISPLAY=$display xdotool search --onlyvisible --pid "$player" 2> /dev/null | grep -q .; }
# Read whole before grep: grep -q stopping early would end the loop with
# SIGPIPE, which pipefail counts as a failure.
plays() {
    local links
    links=$(for fd in /proc/"$player"/fd/*; do readlink "$fd"; done 2> /dev/null)
    grep -qx "$recording" <<< "$links"
}
wait_until 15 window || { cat "$work/player.log"; fail "the installed player shows no window"; }
wait_until 5 plays || fail "the installed player does not open $recording"
grep -q ' /usr/lib/tarnelplayer/libK5_PlaySDK.so$' /proc/"$player"/maps || fail "the player does not run the installed component"
shot() { DISPLAY=$display import -window root "$1"; }
crop_sum() { convert "$1" -crop "$2" +repage -depth 8 rgb:- | md5sum; }
sleep 1.5
shot "$work/a.png"
sleep 1.5
shot "$work/b.png"
[ "$(crop_sum "$work/a.png" 1000x580+320+70)" != "$(crop_sum "$work/b.png" 1000x580+320+70)" ] || fail "the picture does not move"
# The pause button, drawn from the installed images, stands dark on the
# light control bar.
[ "$(convert "$work/b.png" -crop 40x24+663+711 +repage -colorspace gray -format '%[fx:int(255*minima)]' info:)" -lt 100 ] \
    || fail "the control bar has no images"
ok "the installed player plays $(basename "$recording") under Xvfb"
DISPLAY=$display xdotool mousemove 1341 25 click 1
wait_until 5 bash -c "! kill -0 $player 2> /dev/null" || fail "the close button does not end the player"
wait "$player"
code=$?
player=
[ "$code" -eq 0 ] || fail "the player ends with code $code"
ok "the close button ends it with code 0"

# 7. Removed, nothing of it is left.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 tarnelplayer \
    > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
status=$(dpkg-query -W -f='${db:Status-Abbrev}' tarnelplayer 2> /dev/null)
[ -z "$status" ] || [ "$status" = "un " ] || fail "the package is still known to dpkg as '$status'"
compgen -G '/var/lib/dpkg/info/tarnelplayer.*' && fail "dpkg keeps files of the package"
while read -r path; do
    path=${path#.}
    if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left"; fi
done < "$work/files"
for folder in /usr/lib/tarnelplayer /usr/share/doc/tarnelplayer; do
    [ -e "$folder" ] && fail "$folder is left"
done
grep -q TarnelPlayer /usr/share/applications/mimeinfo.cache && fail "the launcher is left in the desktop database"
[ -e /usr/share/mime/video/x-k5.xml ] && fail "video/x-k5 is left in the MIME database"
grep -aq tarnelplayer /usr/share/icons/hicolor/icon-theme.cache && fail "the icon is left in the icon cache"
installed=no
ok "apt-get remove leaves no file or cache entry behind"
