#!/usr/bin/env bash
# Builds the Debian package: an optimised build without tests or sanitizers
# for the prefix /usr, then CPack, then lintian on the result and the list of
# its files.  The package lands in build/package.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package

build_dir=${BUILD_DIR:-build/package}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DQXT72_SANITIZE=OFF \
    -DQXT72_TSAN=OFF \
    -DQXT72_BUILD_TESTS=OFF \
    -DQXT72_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "$jobs"
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB)

deb=$(ls "$build_dir"/*.deb)
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb"
dpkg-deb -c "$deb"
echo "Package: $deb"
