# What the playback benchmarks share; sourced once they run inside their
# Xvfb. Each runs in a private HOME, TMPDIR and runtime folder, removed at
# exit, and files its figures in $results.

# What the component gives mpv that bears on decoding, drawing and sound,
# read from the component itself (bench_mpv_options), so that bare mpv runs
# with exactly that. The video output is not among them: bare mpv gets the
# one the component chose on this machine, read from its log. The video
# filter is the one the component gives a recording that names no colour
# primaries, as the benchmarks' do.
mapfile -t MPV_OPTIONS < <("$build/bin/bench_mpv_options")
[ ${#MPV_OPTIONS[@]} -gt 0 ] || { echo "no options from $build/bin/bench_mpv_options" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

tick=$(getconf CLK_TCK)
first_frame='first video frame after restart shown'

# user + system CPU of a process so far, in clock ticks
cpu_ticks() {
    local stat
    stat=$(< "/proc/$1/stat")
    read -r -a fields <<< "${stat##*) }"
    echo $((fields[11] + fields[12]))
}

# Waits until the log holds the pattern, or fails once the process is gone.
wait_for() {
    local log=$1 pattern=$2 pid=$3
    until grep -qs -- "$pattern" "$log"; do
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.02
    done
}

# The video output the component chooses on this display, from its log
# while it plays the file for a second.
component_vo() { # FILE
    K5_PLAYSDK_DEBUG=all=no,cplayer=info "$build/bin/bench_playback" "$1" 0 1 2>&1 \
        | grep -o 'VO: \[[a-z0-9_]*\]' | head -1 | tr -d '[]' | awk '{ print $2 }'
}

# One value per line in each file of the results folder.
results=$work/results
mkdir -p "$results"
# Runs a measurement and files each line "NAME VALUE" it prints under WHO.NAME.
measure() {
    local who=$1 output
    shift
    output=$("$@") || exit 1
    while read -r name value; do echo "$value" >> "$results/$who.$name"; done <<< "$output"
}

# median (min–max) of a results file
figure() {
    local file=$results/$1
    [ -s "$file" ] || { echo "–"; return; }
    sort -g "$file" | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        if (NR == 1) print m; else printf "%s (%s–%s)\n", m, v[1], v[NR] }'
}
