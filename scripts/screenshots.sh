#!/usr/bin/env bash
# Builds the UI kit's gallery and writes a PNG of each of its pages, under a
# virtual X server, into the folder given (default build/screenshots).
# Usage: screenshots.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

out=${1:-build/screenshots}
build_dir=${BUILD_DIR:-build/run}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXT72_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$jobs" --target uikit-gallery

mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1200x24" \
    "$build_dir/tools/uikit-gallery/uikit-gallery" --screenshots "$out"
