#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and prints one line per
# figure: the program against a plain stand-in, both sides taking turns over
# several rounds, as the median and spread of the rounds with its goal.
#
#   bench/run.sh                     every figure
#   bench/run.sh drain startup       only those: overhead drain startup memory
#                                    scale scale-growth idle responsive latency
#                                    queue converted-memory probe atonce parts
#   bench/run.sh soak kill-check settings handover bus
#                                    the reliability checks (also on their own:
#                                    bench/soak.sh, bench/kill-check.sh,
#                                    bench/settings-check.sh,
#                                    bench/handover-check.sh, bench/bus-check.sh)
#
# ROUNDS=N changes the number of rounds of every comparison; ROWS=N the
# number of records of queue (10000) and scale-growth's larger list (10000).
# STEPS=N the number of batch steps queue times (100).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
trap bench_cleanup EXIT

figures=("$@")
[ ${#figures[@]} -gt 0 ] || figures=(overhead drain startup memory scale scale-growth idle
    responsive latency queue converted-memory probe atonce parts)
for f in "${figures[@]}"; do
    case "$f" in
    overhead | drain | startup | memory | scale | scale-growth | idle | responsive | latency | \
        queue | converted-memory | probe | atonce | parts | soak | kill-check | settings | handover | bus) ;;
    *)
        echo "bench/run.sh: unknown figure $f" >&2
        exit 2
        ;;
    esac
done

build_bench
bench_environment
rounds=()
[ -n "${ROUNDS:-}" ] && rounds=(--rounds "$ROUNDS")

echo "Orvanto benchmarks on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# Ten three-second clips of a test picture and a tone.
make_clips() {
    local dir=$1
    for i in 0 1 2 3 4 5 6 7 8 9; do
        ffmpeg -v error -nostdin -y -f lavfi -i "testsrc=duration=3:size=320x240:rate=25" \
            -f lavfi -i "sine=frequency=$((300 + 50 * i)):duration=3" \
            -c:v mpeg4 -c:a mp2 -shortest "$dir/clip$i.avi"
    done
}

for f in "${figures[@]}"; do
    case "$f" in
    overhead)
        clips=$(mktemp -d)
        BENCH_CLEANUP+=("$clips")
        make_clips "$clips"
        "$BENCH_BIN/orvanto_bench" overhead --clips "$clips" --ffmpeg "$(command -v ffmpeg)" \
            --rounds "${ROUNDS:-7}"
        ;;
    drain) "$BENCH_BIN/orvanto_bench" drain "${rounds[@]}" ;;
    startup | memory)
        # The three programs share a fresh home folder (Debian's winff keeps
        # its settings there, made on its first start). winff maps small
        # helper windows before its main window, which alone counts.
        home=$(mktemp -d)
        BENCH_CLEANUP+=("$home")
        measure=()
        [ "$f" = memory ] && measure=(--memory 1000)
        start_xvfb
        env -u QT_QPA_PLATFORM DISPLAY="$BENCH_DISPLAY" HOME="$home" "$BENCH_BIN/bench_startup" \
            "${measure[@]}" --rounds "${ROUNDS:-9}" "$BENCH_BUILD/orvanto" -- \
            "$BENCH_BIN/bench_bare_window" -- --title WinFF "$(command -v winff)"
        stop_xvfb
        ;;
    scale) "$BENCH_BIN/orvanto_bench" scale "${rounds[@]}" ;;
    scale-growth)
        "$BENCH_BIN/orvanto_bench" scale-growth --rows "${ROWS:-10000}" --rounds "${ROUNDS:-3}"
        ;;
    idle) "$BENCH_BIN/orvanto_bench" idle --rounds "${ROUNDS:-3}" ;;
    responsive) "$BENCH_BIN/orvanto_bench" responsive "${rounds[@]}" ;;
    latency)
        "$BENCH_BIN/orvanto_bench" latency "${rounds[@]}"
        # The same with key presses sent to the window through an X server.
        start_xvfb
        env -u QT_QPA_PLATFORM DISPLAY="$BENCH_DISPLAY" "$BENCH_BIN/orvanto_bench" latency --x \
            --platform xcb "${rounds[@]}"
        stop_xvfb
        ;;
    queue)
        "$BENCH_BIN/orvanto_bench" queue --rows "${ROWS:-10000}" --steps "${STEPS:-100}" \
            "${rounds[@]}"
        ;;
    converted-memory) "$BENCH_BIN/orvanto_bench" converted-memory "${rounds[@]}" ;;
    probe)
        clips=$(mktemp -d)
        BENCH_CLEANUP+=("$clips")
        make_clips "$clips"
        "$BENCH_BIN/orvanto_bench" probe --clips "$clips" --ffmpeg "$(command -v ffmpeg)" \
            --ffprobe "$(command -v ffprobe)" "${rounds[@]}"
        ;;
    atonce)
        # Twelve ten-second clips of 640x480: a WMV 8 conversion of one takes
        # about half a second here, an h.264 one about two.
        clips=$(mktemp -d)
        BENCH_CLEANUP+=("$clips")
        for i in 0 1 2 3 4 5 6 7 8 9 10 11; do
            ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=duration=10:size=640x480:rate=25" \
                -f lavfi -i "sine=frequency=$((300 + 50 * i)):duration=10" \
                -c:v mpeg4 -q:v 4 -c:a mp2 -shortest "$clips/clip$(printf %02d "$i").avi"
        done
        "$BENCH_BIN/orvanto_bench" atonce --clips "$clips" --ffmpeg "$(command -v ffmpeg)" \
            --rounds "${ROUNDS:-3}"
        ;;
    parts)
        # One two-minute video of 640x480 with a tone.
        clips=$(mktemp -d)
        BENCH_CLEANUP+=("$clips")
        ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=duration=120:size=640x480:rate=25" \
            -f lavfi -i "sine=frequency=440:duration=120" -c:v mpeg4 -q:v 4 -c:a mp2 \
            "$clips/long.avi"
        "$BENCH_BIN/orvanto_bench" parts --clip "$clips/long.avi" --ffmpeg "$(command -v ffmpeg)" \
            --rounds "${ROUNDS:-3}"
        ;;
    soak) bench/soak.sh ;;
    kill-check) bench/kill-check.sh ;;
    settings) bench/settings-check.sh ;;
    handover) bench/handover-check.sh ;;
    bus) bench/bus-check.sh ;;
    esac
done
