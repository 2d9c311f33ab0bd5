#!/usr/bin/env bash
# 500 runs through the child process runner, mixing normal ends, exit codes,
# children killed by a signal, programs that cannot start and children
# stopped by the user; prints the descriptors, resident memory and unreaped
# children of the program before and after. RUNS=N changes the count.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
trap bench_cleanup EXIT
build_bench
bench_environment
"$BENCH_BIN/orvanto_bench" soak --runs "${RUNS:-500}"
