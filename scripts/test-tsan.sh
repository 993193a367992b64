#!/usr/bin/env bash
# Builds the test programs that hold tests labelled "threads" (the scan
# engine's threads, the scan session's timers and batches, the application's
# transfer worker and page-writer dispatch) under ThreadSanitizer in a build
# folder of their own, and runs those tests. A test joins with the THREADS
# filter of qx_add_gtest (cmake/QxBuild.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${TSAN_BUILD_DIR:-build/tsan}
jobs=${JOBS:-$(nproc)}

source scripts/ccache-launcher.sh
cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQXT72_TSAN=ON \
    -DQXT72_BUILD_TESTS=ON \
    -DQXT72_BUILD_BENCH=OFF \
    -DQXT72_WERROR="${QXT72_WERROR:-OFF}" \
    -DQXT72_UNITY="${QXT72_UNITY:-ON}" \
    "${launcher[@]}"
cmake --build "$build_dir" -j "$jobs" --target qx_threads_tests

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600 -L '^threads$'
