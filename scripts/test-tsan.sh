#!/usr/bin/env bash
# Builds the scanner driver's and the scan session's tests under
# ThreadSanitizer in a build folder of their own and runs the ones that drive
# the scan engine's threads and the session's timers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${TSAN_BUILD_DIR:-build/tsan}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQXT72_TSAN=ON \
    -DQXT72_BUILD_TESTS=ON \
    -DQXT72_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "$jobs" --target device_tests ds_session_tests

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600 \
    -R '^(Engine|Faults/EngineFault|Identity/EngineIdentity|Table/Engine|Calibration|Table/Calibration|ImageFilter|Table/ImageFilter|ScanSession\.|Cases/WholeBatch\.|Cases/BlankSkipping|Sheets/FaultMatrix\.)'
