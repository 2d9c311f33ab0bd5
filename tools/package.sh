#!/usr/bin/env bash
# Builds Orvanto's Debian package: a Release build (in build-package) with
# Debian's flags that keeps its settings in the user's configuration folder,
# packed by CPack and checked by lintian (any error or warning stops it).
# Prints the package's path as its last line; install it with:
# apt-get install ./<package>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh --with-package >&2
# Debian's compiler and linker flags, hardening included (fortified
# functions, stack protector, read-only relocations bound at start, PIE).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTO_TESTS=OFF \
    -DORVANTO_USER_SETTINGS=ON -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build build-package -j"$(nproc)" >&2
rm -f build-package/orvanto_*.deb
(cd build-package && cpack -G DEB) >&2
package=$(ls "$PWD"/build-package/orvanto_*.deb)
# Errors and warnings fail the build; notes are shown.
lintian --fail-on error,warning "$package" >&2
echo "$package"
