#!/usr/bin/env bash
# Builds Orvanto and starts it.
set -euo pipefail
# Files named on the command line are the caller's: relative names are taken
# from the folder it was started in.
caller=$PWD
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTO_TESTS=OFF
cmake --build build -j"$(nproc)"
program=$PWD/build/orvanto
cd "$caller"
exec "$program" "$@"
