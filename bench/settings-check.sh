#!/usr/bin/env bash
# Settings writes that fail or are interrupted must leave the old settings
# file whole: a full disk (a tiny tmpfs), a read-only folder (that tmpfs
# remounted read-only), and writers killed at random moments. The two mounts
# need root and a system that allows them (they live in a mount namespace of
# the check's own); without, those two are reported as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
trap bench_cleanup EXIT
build_bench
bench_environment
"$BENCH_BIN/orvanto_bench" settings-check
