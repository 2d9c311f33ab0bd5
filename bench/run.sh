#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and prints one line per
# figure: the program against a plain stand-in, both sides taking turns over
# several rounds, as the median and spread of the rounds with its goal.
#
#   bench/run.sh                     every figure
#   bench/run.sh drain startup       only those: overhead drain startup scale
#                                    idle responsive
#   bench/run.sh soak kill-check settings
#                                    the reliability checks (also on their own:
#                                    bench/soak.sh, bench/kill-check.sh,
#                                    bench/settings-check.sh)
#
# ROUNDS=N changes the number of rounds of every comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
trap bench_cleanup EXIT

figures=("$@")
[ ${#figures[@]} -gt 0 ] || figures=(overhead drain startup scale idle responsive)
for f in "${figures[@]}"; do
    case "$f" in
    overhead | drain | startup | scale | idle | responsive | soak | kill-check | settings) ;;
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
    startup)
        start_xvfb
        env -u QT_QPA_PLATFORM DISPLAY="$BENCH_DISPLAY" "$BENCH_BIN/bench_startup" \
            --rounds "${ROUNDS:-9}" "$BENCH_BUILD/orvanto" -- "$BENCH_BIN/bench_bare_window"
        stop_xvfb
        ;;
    scale) "$BENCH_BIN/orvanto_bench" scale "${rounds[@]}" ;;
    idle) "$BENCH_BIN/orvanto_bench" idle --rounds "${ROUNDS:-3}" ;;
    responsive) "$BENCH_BIN/orvanto_bench" responsive "${rounds[@]}" ;;
    soak) bench/soak.sh ;;
    kill-check) bench/kill-check.sh ;;
    settings) bench/settings-check.sh ;;
    esac
done
