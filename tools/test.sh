#!/usr/bin/env bash
# Builds Orvanto with the sanitizers and runs every test: a short fuzzing run
# of the settings reader and of the text to integer conversion, then the
# test programs through CTest.
#
# ORVANTO_WERROR=ON (as CI sets it) makes every compiler warning on our own
# code an error, in the fuzz targets' build as well; a developer's build only
# warns.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
FUZZ_SECONDS=${FUZZ_SECONDS:-20} tools/fuzz.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTO_SANITIZE=ON \
    -DORVANTO_WERROR="${ORVANTO_WERROR:-OFF}"
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j"$(nproc)" --timeout 600
