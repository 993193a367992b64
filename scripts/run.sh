#!/usr/bin/env bash
# Builds the project and runs a scan against the simulated scanner.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build/run}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXT72_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$(nproc)"

twscan="$build_dir/tools/twscan/twscan"
export QXT72_SIMULATOR=${QXT72_SIMULATOR:-1}
export TWAIN_DS_PATH="$build_dir/lib/twain"
if (($# == 0)); then
    # Default job: identify, open, negotiate a few capabilities, enable
    # without UI and close again.
    set -- --get pixeltype --set xresolution=300 --get xresolution --get supportedcaps
fi
exec "$twscan" "$@"
