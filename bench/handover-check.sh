#!/usr/bin/env bash
# A burst of later starts against a running program (off screen), each with
# a file of its own: every start must hand its file over and end, and no
# second program may come up. Prints how many handed over, how many went on
# running (second windows), how long the burst took and the running
# program's peak resident memory before and after. STARTS=N changes the
# count (200).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
trap bench_cleanup EXIT
build_bench

work=$(mktemp -d)
BENCH_CLEANUP+=("$work")
mkdir -m 700 "$work/run"
mkdir "$work/copy"
cp "$BENCH_BUILD/orvanto" "$work/copy/orvanto"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
starts=${STARTS:-200}
for i in $(seq "$starts"); do : >"$work/clip$i.avi"; done

"$work/copy/orvanto" >/dev/null 2>&1 &
first=$!
# The first program listens once its socket is there (a start before that
# could become the running program itself).
for _ in $(seq 600); do
    [ -n "$(find "$work/run/orvanto" -type s 2>/dev/null)" ] && break
    sleep 0.1
done
hwm() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status"; }
before=$(hwm "$first")

t0=$(date +%s%N)
pids=()
for i in $(seq "$starts"); do
    "$work/copy/orvanto" "$work/clip$i.avi" >/dev/null 2>&1 &
    pids+=($!)
done
handed=0 running=0
deadline=$(($(date +%s) + 120))
for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.05; done
    if kill -0 "$pid" 2>/dev/null; then
        running=$((running + 1))
        kill -KILL "$pid" 2>/dev/null || true
    elif wait "$pid"; then
        handed=$((handed + 1))
    fi
done
t1=$(date +%s%N)
after=$(hwm "$first")
kill -TERM "$first"
wait "$first" || true
verdict=OK
[ "$handed" -eq "$starts" ] && [ "$running" -eq 0 ] || verdict=FAILED
printf 'handover burst: %d starts, %d handed over, %d second programs, %.2f s; ' \
    "$starts" "$handed" "$running" "$(echo "($t1 - $t0) / 1000000000" | bc -l)"
printf 'peak memory of the running program %d KB before, %d KB after %s\n' \
    "$before" "$after" "$verdict"
[ "$verdict" = OK ]
