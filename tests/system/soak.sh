#!/usr/bin/env bash
# The assembled player under long use: it loops a playlist of short
# recordings while next, previous, full screen and snapshot are pressed over
# and over, in an X server of its own. It must not crash, and its memory
# must not grow by 5 MB or more after the warm-up (the first quarter of the
# run, at most a minute): the median over the last half of the time after
# the warm-up against the median over the first half, which a leak raises as
# much as its every sample. The memory measured is the resident heap and
# shared memory, where a leak grows. The whole resident size is shown too,
# but it also holds the pages of libraries and fonts, which keep coming in
# for minutes as code runs for the first time, and it swings by 15 MB as the
# video output's images follow the recording and the window's size.
#   soak.sh BIN_DIR RECORDINGS_DIR [SECONDS] [ACTIONS]
# ACTIONS is the round of presses, "next snapshot next snapshot previous
# full" unless given, so that a growth can be traced to one of them. The
# round moves one entry on, so that both halves play every recording: the
# recordings differ in size, and a round that went back and forth between
# the same two entries for a minute compared unlike with like.
# Positions follow from the window's layout when maximized on 1366x768, as
# in e2e.sh.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bin=$(realpath "$1")
recordings=$(realpath "$2")
seconds=${3:-100}
round=${4:-next snapshot next snapshot previous full}
limit_kb=5120

private_session
snaps=$HOME/Pictures/TarnelPlayer

fail() { echo "FAIL  $*"; tail -n 20 "$work/player.log"; exit 1; }
alive() { kill -0 "$player" 2> /dev/null; }
# resident memory in kB: the whole of it, the anonymous part (the heap, where
# a leak grows) and the shared part (the video output's X images, whose size
# follows the window and the recording)
rss_kb() { awk '/^VmRSS/{t=$2} /^RssAnon/{a=$2} /^RssShmem/{s=$2} END{print t, a, s}' /proc/"$player"/status 2> /dev/null; }
click() { xdotool mousemove "$1" "$2"; sleep 0.1; xdotool click 1; }
# mean of the values on stdin
mean() { awk '{s+=$1; n++} END{if (n) printf "%d", s/n}'; }

"$bin/TarnelPlayer" "$recordings/hd.k5" > "$work/player.log" 2>&1 &
player=$!
for _ in $(seq 150); do xdotool search --onlyvisible --pid "$player" > /dev/null 2>&1 && break; sleep 0.1; done
alive || fail "the player did not start"
for name in cif anamorphic noclock quadrants; do
    timeout -k 2 10 "$bin/TarnelPlayer" "$recordings/$name.k5" > /dev/null 2>&1 || fail "the hand-over of $name.k5 failed"
done

warmup=$((seconds / 4 < 60 ? seconds / 4 : 60))
start=$(date +%s)
actions=0
: > "$work/rss"
while [ $(($(date +%s) - start)) -lt "$seconds" ]; do
    for step in $round; do
        case $step in
        next) click 753 715 ;;
        previous) click 613 715 ;;
        snapshot) click 1244 718 ;;
        full) xdotool mousemove 800 350; sleep 0.1; xdotool click --repeat 2 --delay 80 1; sleep 0.5; xdotool key Escape ;;
        esac
        actions=$((actions + 1))
        sleep 0.3
        alive || fail "the player ended after $actions actions, $(($(date +%s) - start)) s"
        echo "$(($(date +%s) - start)) $(rss_kb)" >> "$work/rss"
    done
done

# Means over ten seconds: just after the warm-up, and at the end.
after=$(awk -v a="$warmup" '$1 >= a && $1 < a + 10 {print $2}' "$work/rss" | mean)
end=$(awk -v e="$seconds" '$1 >= e - 10 {print $2}' "$work/rss" | mean)
first=$(head -n 1 "$work/rss" | cut -d' ' -f2)
peak=$(cut -d' ' -f2 "$work/rss" | sort -n | tail -n 1)
half=$(((warmup + seconds) / 2))
# heap and shared memory of the samples from $1 to $2 seconds
held() { awk -v a="$1" -v b="$2" '$1 >= a && $1 < b {print $3 + $4}' "$work/rss"; }
median() { sort -n | awk '{v[NR] = $1} END {if (NR) printf "%d", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
early=$(held "$warmup" "$half" | median)
late=$(held "$half" 1000000 | median)
[ -n "$early" ] && [ -n "$late" ] || fail "too few rounds to compare: run longer than $seconds s"
count=$(finished_snapshots "$snaps" | wc -l)
growth=$((late - early))
echo "soak: ${seconds} s, $actions actions ($round), $count snapshots"
echo "soak: kB by second (resident/heap/shared), after each action: $(awk '{printf "%s:%s/%s/%s ", $1, $2, $3, $4}' "$work/rss")"
echo "soak: resident first ${first} kB, after ${warmup} s warm-up ${after} kB, end ${end} kB, peak ${peak} kB"
echo "soak: heap and shared, median ${early} kB from ${warmup} s to ${half} s, ${late} kB from ${half} s to the end, growth ${growth} kB"

case $round in *snapshot*) [ "$count" -gt 0 ] || fail "no snapshot was written" ;; esac
[ "$growth" -lt "$limit_kb" ] || fail "heap and shared memory grew by $growth kB after the warm-up"
click 1346 25
for _ in $(seq 50); do alive || break; sleep 0.1; done
alive && fail "the close button did not end the player"
wait "$player"
code=$?
player=
[ "$code" -eq 0 ] || fail "the player ended with code $code"
echo "ok    no crash, growth under $limit_kb kB, closed with code 0"
