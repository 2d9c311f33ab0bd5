#!/usr/bin/env bash
# The window under a session bus that answers, one that accepts and never
# answers, a bus daemon that is stopped, a bus whose accessibility service
# (org.a11y.Bus) never answers, and no bus at all: the time from the start
# until the main window is mapped (X server of our own, median of ROUNDS=N
# starts, 3), and whether a bus daemon or launcher started by the program
# outlives it. Goal: the window within 2 s whatever the bus does. Then a
# batch while the system bus accepts and never answers: the window's longest
# wait (goal: under 100 ms).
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
    # Started in a subshell of its own: not among the daemons above.
    [ -z "${stopped:-}" ] || kill -CONT "$stopped" 2>/dev/null || true
    [ -z "${stopped:-}" ] || kill -KILL "$stopped" 2>/dev/null || true
    [ -z "${silent:-}" ] || kill -KILL "$silent" 2>/dev/null || true
    [ -z "${a11y:-}" ] || kill -KILL "$a11y" 2>/dev/null || true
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
# A bus that answers, and an accessibility service on it that never does.
bus_daemon "$work/a11y-silent.sock" >/dev/null
"$BENCH_BIN/orvanto_bench" silent-a11y --address "unix:path=$work/a11y-silent.sock" \
    >"$work/a11y.out" &
a11y=$!
for _ in $(seq 200); do grep -q READY "$work/a11y.out" && break; sleep 0.05; done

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
for setting in answers silent stopped a11y-silent none; do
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
# A batch of one video while the system bus is silent.
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc=duration=3:size=320x240:rate=25" \
    -f lavfi -i "sine=frequency=440:duration=3" -c:v mpeg4 -c:a mp2 -shortest "$work/clip.avi"
"$BENCH_BIN/orvanto_bench" silent-system-bus --clip "$work/clip.avi" \
    --ffmpeg "$(command -v ffmpeg)" || failed=1
exit $failed
