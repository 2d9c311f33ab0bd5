#!/usr/bin/env bash
# Builds the fuzz targets of the settings file reader, the text to integer
# conversion, the list's state file, the reader of the probe's answer, the
# scanner of the encoder's output, the cleaning of a child's terminal output
# and the hand-over message between starts (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer; in build-fuzz) and runs
# each of them.
#
#   tools/fuzz.sh          a short run: 25 s per target
#   tools/fuzz.sh --long   a long run: 15 min per target
#
# FUZZ_SECONDS=N sets the time per target. The seeds in tests/fuzz/corpus/ are
# only read; what the runs find is kept in build-fuzz/corpus/. Any crash,
# sanitizer report or broken check stops the run with a non-zero exit, and
# the input that caused it is left in build-fuzz/artifacts/.
# ORVANTO_WERROR=ON makes the compiler's warnings on our code errors (CI).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-25}
case "${1:-}" in
"") ;;
--long) seconds=${FUZZ_SECONDS:-900} ;;
*)
    echo "usage: tools/fuzz.sh [--long]" >&2
    exit 2
    ;;
esac

tools/deps.sh --with-fuzz
# A build folder of the former stand-alone fuzz project starts afresh; the
# corpus it found stays.
if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/tests/fuzz$' build-fuzz/CMakeCache.txt; then
    rm -rf build-fuzz/CMakeCache.txt build-fuzz/CMakeFiles
fi
# The main project, with only the libraries the fuzz targets need and the
# targets built.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DORVANTO_FUZZ=ON -DORVANTO_TESTS=OFF -DORVANTO_SANITIZE=OFF \
    -DORVANTO_WERROR="${ORVANTO_WERROR:-OFF}"
cmake --build build-fuzz -j"$(nproc)" --target fuzz_inifile fuzz_strtoint fuzz_liststate \
    fuzz_probeanswer fuzz_encoderoutput fuzz_handover fuzz_terminaltext

mkdir -p build-fuzz/artifacts
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in inifile strtoint liststate probeanswer encoderoutput handover terminaltext; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    echo "== fuzz_$target for $seconds s"
    build-fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" \
        "$corpus" "tests/fuzz/corpus/$target"
done
echo "fuzz: no crash, no sanitizer report, every check held"
