#!/usr/bin/env bash
# Builds Orvanto's Debian package: a Release build (in build-package) that
# keeps its settings in the user's configuration folder, packed by CPack and
# checked by lintian (any error stops it). Prints the package's path as its
# last line; install it with: apt-get install ./<package>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh --with-package >&2
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTO_TESTS=OFF \
    -DORVANTO_USER_SETTINGS=ON -DCMAKE_INSTALL_PREFIX=/usr >&2
cmake --build build-package -j"$(nproc)" >&2
rm -f build-package/orvanto_*.deb
(cd build-package && cpack -G DEB) >&2
package=$(ls "$PWD"/build-package/orvanto_*.deb)
# Errors fail the build; warnings and notes are shown.
lintian --fail-on error "$package" >&2
echo "$package"
