# Shell functions shared by the scripts that drive the player in an X server
# of their own. Sourced, not run.

# wait_until SECONDS COMMAND...: true once the command succeeds.
wait_until() {
    local limit=$(($(date +%s%N) / 1000000 + $1 * 1000))
    shift
    until "$@"; do
        [ $(($(date +%s%N) / 1000000)) -ge "$limit" ] && return 1
        sleep 0.1
    done
}

# start_xvfb FOLDER [SCREEN OPTIONS...]: an X server on the first free
# display, so that no user's or other test's server is touched; its screen
# 1366x768 unless options (such as -screen 0 3840x2160x24 -dpi 192) are
# given. Sets xvfb (its process) and display (":N"); false when it does not
# start within 5 s. Without -noreset the server resets whenever its last
# client leaves, as a probe such as xdotool does while the player is still
# connecting, and Qt aborts the player when it loses its display.
start_xvfb() {
    local folder=$1
    shift
    [ $# -gt 0 ] || set -- -screen 0 1366x768x24
    Xvfb -displayfd 3 "$@" -nolisten tcp -noreset 3> "$folder/display" 2> /dev/null &
    xvfb=$!
    wait_until 5 test -s "$folder/display" || return 1
    display=:$(cat "$folder/display")
}

# start_xorg_dummy FOLDER: Xorg with the dummy video driver, whose outputs
# (DUMMY0, DUMMY1, ...) xrandr can switch on beside each other, each a
# screen of its own for Qt, as Xvfb's single output cannot. Only the first
# output is on at the start. Sets xvfb and display as start_xvfb does;
# false when Xorg does not start within 10 s (it needs the right to open
# its log and, as another user than root, Xorg.wrap's permission).
start_xorg_dummy() {
    cat > "$1/xorg.conf" << 'CONF'
Section "Device"
    Identifier "carte"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "moniteur"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "ecran"
    Device "carte"
    Monitor "moniteur"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 2160
    EndSubSection
EndSection
CONF
    Xorg -displayfd 3 -config "$1/xorg.conf" -logfile "$1/xorg.log" -nolisten tcp -noreset -novtswitch -sharevts \
        3> "$1/display" > /dev/null 2>&1 &
    xvfb=$!
    wait_until 10 test -s "$1/display" || return 1
    display=:$(cat "$1/display")
}

# start_weston FOLDER: a headless Wayland compositor, its socket in the
# session's runtime folder. Sets weston (its process) and exports
# WAYLAND_DISPLAY; false when it does not start within 10 s.
start_weston() {
    weston --backend=headless-backend.so --socket=wayland-tarnel --idle-time=0 > "$1/weston.log" 2>&1 &
    weston=$!
    wait_until 10 test -S "$XDG_RUNTIME_DIR/wayland-tarnel" || return 1
    export WAYLAND_DISPLAY=wayland-tarnel
}

# ends_within SECONDS PID: true once the process, a child of this shell,
# has ended within the time; its exit code is then in ended_code.
ends_within() {
    wait_until "$1" gone "$2" || return 1
    wait "$2"
    ended_code=$?
    return 0
}

# An ended child stays a zombie until it is waited for.
# (The state follows the name, which is in parentheses and may hold spaces.)
gone() { [ ! -e "/proc/$1/stat" ] || [ "$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2> /dev/null)" = Z ]; }

# finished_snapshots FOLDER [FIND TESTS]: the snapshots in the folder itself.
# The component writes each one into a temporary folder inside it first and
# renames it into place when it is whole, so only the top level counts.
finished_snapshots() {
    local folder=$1
    shift
    find "$folder" -mindepth 1 -maxdepth 1 -type f -name '*.jpg' "$@" 2> /dev/null
}

# check NAME COMMAND...: runs one check and counts it in passed or failed.
# A failure keeps a screenshot (failure_shot, a file name prefix) and shows
# the player's last words, which CI prints with it.
passed=0
failed=0
check() {
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok    $name"
    else
        failed=$((failed + 1))
        echo "FAIL  $name"
        import -window root "$failure_shot-$((passed + failed)).png" 2> /dev/null
        tail -n 30 "$work/player.log" 2> /dev/null | sed 's/^/      player: /'
    fi
}

# private_session [SCREEN OPTIONS...]: a session of the player's own, shared
# with no user and no other test: a fresh folder (work) as home, runtime
# folder and temporary folder, so that the single-instance channel and the
# snapshots are its own, and an X server of its own (DISPLAY): Xvfb with
# the options given, or with --xorg-dummy Xorg's dummy driver. On exit, the
# player (player, when set), the compositor (weston, when started) and the
# server are killed and the folder removed. Ends the script when the server
# does not start: with code 77 (skipped) for Xorg, which a machine may
# refuse to ordinary users.
private_session() {
    work=$(mktemp -d)
    export HOME=$work/home TZ=UTC K5_PLAYSDK_AO=null XDG_RUNTIME_DIR=$work/run TMPDIR=$work
    unset XDG_CONFIG_HOME XDG_PICTURES_DIR
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    player=
    weston=
    trap end_private_session EXIT
    if [ "${1:-}" = --xorg-dummy ]; then
        start_xorg_dummy "$work" || { echo "SKIP  Xorg with the dummy driver does not start"; exit 77; }
    else
        start_xvfb "$work" "$@" || { echo "FAIL  Xvfb does not start"; exit 1; }
    fi
    export DISPLAY=$display
}
end_private_session() {
    [ -n "$player" ] && kill -9 "$player" 2> /dev/null
    [ -n "${weston:-}" ] && kill "$weston" 2> /dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2> /dev/null
    rm -rf "$work"
}
