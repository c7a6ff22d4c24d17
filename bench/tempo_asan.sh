#!/usr/bin/env bash
# Plays a recording with sound to its end at every speed step through bare
# mpv with the AddressSanitizer runtime preloaded, once per tempo filter, and
# prints whether ASan found a fault. The runtime checks libmpv's heap too.
#   tempo_asan.sh FILE [FILTER...]
set -uo pipefail

file=${1:?usage: tempo_asan.sh FILE [FILTER...]}
shift
filters=("$@")
[ ${#filters[@]} -eq 0 ] && filters=("scaletempo2=min-speed=0.05:max-speed=17" "scaletempo")
asan=$(gcc -print-file-name=libasan.so)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

for filter in "${filters[@]}"; do
    for step in -4 -3 -2 -1 0 1 2 3 4; do
        speed=$(awk "BEGIN { print 2 ^ $step }")
        LD_PRELOAD=$asan ASAN_OPTIONS=detect_leaks=0 \
            mpv --no-config --vo=null --ao=null --af="$filter" --speed="$speed" "$file" > "$log" 2>&1
        code=$?
        fault=$(grep -m1 -o 'ERROR: AddressSanitizer: [a-z-]*' "$log" || true)
        printf '%-45s %-8s exit %-3s %s\n' "$filter" "x$speed" "$code" "${fault:-clean}"
    done
done
