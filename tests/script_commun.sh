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
# display (":N"); false when it does not start within 5 s.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3> "$1/display" 2> /dev/null &
    xvfb=$!
    wait_for 5 test -s "$1/display" || return 1
    display=:$(cat "$1/display")
}
