# Shell functions shared by the scripts that drive the player in an X server
# of their own. Sourced, not run.

# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
    local limit=$(($(date +%s%N) / 1000000 + $1 * 1000))
    shift
    until "$@"; do
        [ $(($(date +%s%N) / 1000000)) -ge "$limit" ] && return 1
        sleep 0.1
    done
}

# start_xvfb FOLDER: an X server on the first free display, so that no
# user's or other test's server is touched. Sets xvfb (its process) and
# display (":N"); false when it does not start within 5 s. Without
# -noreset the server resets whenever its last client leaves, as a probe
# such as xdotool does while the player is still connecting, and Qt aborts
# the player when it loses its display.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset 3> "$1/display" 2> /dev/null &
    xvfb=$!
    wait_for 5 test -s "$1/display" || return 1
    display=:$(cat "$1/display")
}

# ends_within SECONDS PID: true once the process, a child of this shell,
# has ended within the time; its exit code is then in ended_code.
ends_within() {
    wait_for "$1" gone "$2" || return 1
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

# private_session: a session of the player's own, shared with no user and no
# other test: a fresh folder (work) as home, runtime folder and temporary
# folder, so that the single-instance channel and the snapshots are its own,
# and an X server of its own (DISPLAY). On exit, the player (player, when
# set) and the server are killed and the folder removed. Ends the script when
# the server does not start.
private_session() {
    work=$(mktemp -d)
    export HOME=$work/home TZ=UTC K5_PLAYSDK_AO=null XDG_RUNTIME_DIR=$work/run TMPDIR=$work
    unset XDG_CONFIG_HOME XDG_PICTURES_DIR
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    player=
    trap end_private_session EXIT
    start_xvfb "$work" || { echo "FAIL  Xvfb does not start"; exit 1; }
    export DISPLAY=$display
}
end_private_session() {
    [ -n "$player" ] && kill -9 "$player" 2> /dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2> /dev/null
    rm -rf "$work"
}
