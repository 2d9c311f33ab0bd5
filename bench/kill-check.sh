#!/usr/bin/env bash
# Kills the program hard (SIGKILL) once while it converts a video with the
# real ffmpeg and once while it previews one with the real mplayer (drawing
# into the record's panel on an X server of our own), and checks that the
# encoder and the player it had started do not outlive it, and that the older
# output under the final name is whole afterwards (the encoder wrote only a
# file of the run's own beside it, which is all a kill may leave).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
trap bench_cleanup EXIT
build_bench
bench_environment

work=$(mktemp -d)
BENCH_CLEANUP+=("$work")
# A clip long enough that neither tool is done with it when the kill comes.
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc=duration=60:size=320x240:rate=25" \
    -f lavfi -i "sine=frequency=440:duration=60" -c:v mpeg4 -c:a mp2 -shortest "$work/long.avi"
start_xvfb
printf 'an older output' >"$work/long.aviTo.mp4"

# "running", "gone" or "zombie" (ended, waiting for its new parent to reap it).
state_of() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || {
        echo gone
        return
    }
    case "${stat##*) }" in
    Z* | X*) echo zombie ;;
    *) echo running ;;
    esac
}

failed=0
for mode in convert preview; do
    out="$work/$mode.out"
    DISPLAY="$BENCH_DISPLAY" "$BENCH_BIN/orvanto_bench" kill-target --mode "$mode" \
        --platform xcb --clip "$work/long.avi" --ffmpeg "$(command -v ffmpeg)" \
        --mplayer "$(command -v mplayer)" >"$out" 2>"$work/$mode.err" &
    program=$!
    child=
    for _ in $(seq 200); do
        child=$(sed -n 's/^CHILD \([0-9]*\)$/\1/p' "$out")
        [ -n "$child" ] && break
        sleep 0.05
    done
    if [ -z "$child" ]; then
        echo "kill-check $mode: the child never started FAILED"
        cat "$work/$mode.err" >&2
        kill -KILL "$program" 2>/dev/null || true
        failed=1
        continue
    fi
    sleep 1 # well into the run
    name=$(cat "/proc/$child/comm" 2>/dev/null || echo '?')
    before=$(state_of "$child")
    if grep -q '^ENDED' "$out" || [ "$before" != running ]; then
        echo "kill-check $mode: $name ended before the kill; the clip is too short FAILED"
        kill -KILL "$program" 2>/dev/null || true
        failed=1
        continue
    fi
    kill -KILL "$program"
    wait "$program" 2>/dev/null || true
    after=running
    waited=0
    while [ $waited -lt 3000 ]; do
        after=$(state_of "$child")
        [ "$after" = running ] || break
        sleep 0.01
        waited=$((waited + 10))
    done
    if [ "$after" = running ]; then
        echo "kill-check $mode: $name (pid $child) still runs 3 s after the program was killed FAILED"
        kill -KILL "$child" 2>/dev/null || true
        failed=1
    else
        case "$after" in
        gone) how="ended and was reaped" ;;
        *) how="ended (its new parent had not reaped it yet)" ;;
        esac
        echo "kill-check $mode: program killed while $name (pid $child) ran; $name $how within ${waited} ms OK"
    fi
    if [ "$mode" = convert ]; then
        left=$(find "$work" -maxdepth 1 -name '.long.aviTo.orvanto-*.mp4' | wc -l)
        if [ "$(cat "$work/long.aviTo.mp4")" = 'an older output' ] && [ "$left" -le 1 ]; then
            echo "kill-check convert: the older output is whole; files of the run's own left: $left OK"
        else
            echo "kill-check convert: the output was touched or $left files of the run's own left FAILED"
            failed=1
        fi
    fi
done
exit $failed
