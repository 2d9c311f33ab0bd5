# shellcheck shell=bash disable=SC2034
# Shared by the scripts of bench/: builds the benchmark programs (Release, no
# sanitizers) and gives them a quiet environment. Source it from the
# repository's folder.

BENCH_BUILD=${BENCH_BUILD:-build-bench}
BENCH_BIN=$BENCH_BUILD/bench

# Build the program and the benchmark programs; the build's own output goes
# to a log that is shown only when the build fails.
build_bench() {
    tools/deps.sh --with-bench
    local log
    log=$(mktemp)
    # The start-up check meets a closed local port, as the benchmarks expect.
    if ! {
        cmake -S . -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTO_SANITIZE=OFF \
            -DORVANTO_TESTS=OFF -DORVANTO_BENCH=ON \
            -DORVANTO_VERSION_URL=http://127.0.0.1:9/orvanto.txt &&
            cmake --build "$BENCH_BUILD" -j"$(nproc)" --target orvanto orvanto_bench \
                bench_fakechild bench_stampchild bench_bare_window bench_startup
    } >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "bench: the build failed" >&2
        return 1
    fi
    rm -f "$log"
}

# A private runtime folder, so that Qt does not complain about a missing one.
bench_environment() {
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d)
        chmod 700 "$XDG_RUNTIME_DIR"
        export XDG_RUNTIME_DIR
        BENCH_CLEANUP+=("$XDG_RUNTIME_DIR")
    fi
}

# Start an X server of our own; sets BENCH_DISPLAY and BENCH_XVFB_PID.
start_xvfb() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    BENCH_XVFB_PID=$!
    local number
    if ! read -r -t 20 number <"$fifo"; then
        rm -f "$fifo"
        echo "bench: Xvfb did not start" >&2
        return 1
    fi
    rm -f "$fifo"
    BENCH_DISPLAY=":$number"
}

stop_xvfb() {
    if [ -n "${BENCH_XVFB_PID:-}" ]; then
        kill "$BENCH_XVFB_PID" 2>/dev/null || true
        wait "$BENCH_XVFB_PID" 2>/dev/null || true
        BENCH_XVFB_PID=
    fi
}

BENCH_CLEANUP=()
bench_cleanup() {
    stop_xvfb
    if [ ${#BENCH_CLEANUP[@]} -gt 0 ]; then
        rm -rf "${BENCH_CLEANUP[@]}"
    fi
}
