#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build/test}
jobs=${JOBS:-$(nproc)}

source scripts/ccache-launcher.sh
cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQXT72_SANITIZE=ON \
    -DQXT72_BUILD_TESTS=ON \
    -DQXT72_BUILD_BENCH=OFF \
    -DQXT72_WERROR="${QXT72_WERROR:-OFF}" \
    -DQXT72_UNITY="${QXT72_UNITY:-ON}" \
    "${launcher[@]}"
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 300
