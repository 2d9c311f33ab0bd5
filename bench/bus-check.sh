#!/usr/bin/env bash
# The window under a session bus that answers, one that accepts and never
# answers, a bus daemon that is stopped, and no bus at all: the time from the
# start until the main window is mapped (X server of our own, median of
# ROUNDS=N starts, 3), and whether a bus daemon or launcher started by the
# program outlives it. Goal: the window within 2 s whatever the bus does.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
trap 'stop_buses; bench_cleanup' EXIT
build_bench
bench_environment
start_xvfb

work=$(mktemp -d)
BENCH_CLEANUP+=("$work")
mkdir -m 700 "$work/run"
cp "$BENCH_BUILD/orvanto" "$work/orvanto"
rounds=${ROUNDS:-3}

daemons=()
stop_buses() {
    for pid in "${daemons[@]}"; do
        kill -CONT "$pid" 2>/dev/null || true
        kill -KILL "$pid" 2>/dev/null || true
    done
    [ -z "${silent:-}" ] || kill -KILL "$silent" 2>/dev/null || true
}
bus_daemon() {
    local pid
    pid=$(dbus-daemon --session --address="unix:path=$1" --fork --print-pid)
    daemons+=("$pid")
    for _ in $(seq 200); do [ -S "$1" ] && break; sleep 0.05; done
    echo "$pid"
}
bus_processes() { pgrep -x 'dbus-daemon|dbus-launch' | sort || true; }

bus_daemon "$work/answers.sock" >/dev/null
stopped=$(bus_daemon "$work/stopped.sock")
kill -STOP "$stopped"
# A socket that accepts (the system queues the connections) and never answers.
python3 -c 'import socket,sys,time
s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(64)
while True: time.sleep(60)' "$work/silent.sock" &
silent=$!
for _ in $(seq 200); do [ -S "$work/silent.sock" ] && break; sleep 0.05; done

# Seconds from the start until the window is mapped (60: never, within 60 s).
time_to_window() {
    local t0 pid seconds=60
    t0=$(date +%s%N)
    env "$@" XDG_RUNTIME_DIR="$work/run" DISPLAY="$BENCH_DISPLAY" QT_QPA_PLATFORM=xcb \
        "$work/orvanto" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 6000); do
        if DISPLAY="$BENCH_DISPLAY" xwininfo -root -tree 2>/dev/null | grep -q '"Orvanto '; then
            seconds=$(echo "($(date +%s%N) - $t0) / 1000000000" | bc -l)
            break
        fi
        sleep 0.01
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$seconds"
}

failed=0
before=$(bus_processes)
for setting in answers silent stopped none; do
    case "$setting" in
    none) bus=(-u DBUS_SESSION_BUS_ADDRESS) ;;
    *) bus=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/$setting.sock") ;;
    esac
    times=()
    for _ in $(seq "$rounds"); do times+=("$(time_to_window "${bus[@]}")"); done
    median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p")
    verdict=OK
    (($(echo "$median <= 2" | bc -l))) || verdict=FAILED
    [ "$verdict" = OK ] || failed=1
    printf 'bus %-8s window mapped after %.3f s (median of %d: %s) %s\n' "$setting" "$median" \
        "$rounds" "${times[*]}" "$verdict"
done
left=$(comm -13 <(echo "$before") <(bus_processes) | grep -v -x -F "$(printf '%s\n' "${daemons[@]}")" || true)
if [ -n "$left" ]; then
    echo "bus daemons started by the program and still running: $(echo "$left" | wc -l) FAILED"
    failed=1
else
    echo "bus daemons started by the program and still running: 0 OK"
fi
exit $failed
