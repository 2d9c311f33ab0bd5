#!/usr/bin/env bash
# Builds Orvanto and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTO_TESTS=OFF
cmake --build build -j"$(nproc)"
exec build/orvanto "$@"
