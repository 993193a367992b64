#!/usr/bin/env bash
# Builds the project and runs a scan against the simulated scanner.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build/run}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXT72_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$(nproc)"

if [[ ! -x "$build_dir/tools/twscan" ]]; then
    echo "twscan is not built yet: nothing to run" >&2
    exit 1
fi
export QXT72_SIMULATOR=${QXT72_SIMULATOR:-1}
export TWAIN_DS_PATH="$build_dir/lib/twain"
out=${OUT_DIR:-out}
mkdir -p "$out"
exec "$build_dir/tools/twscan" --out "$out" "$@"
