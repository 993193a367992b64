#!/usr/bin/env bash
# Builds the project and scans with the simulated scanner.  Without
# arguments: the simulator's built-in stack, both sides, at the data
# source's default settings (black and white, 300 dpi, edge emphasis 3,
# shadow removal on) with deskew and page-size detection turned on, into a
# new folder under scans/; with arguments, they go to twscan as they are.
# The page finder looks only within the selected paper, so detection goes
# with the maximum paper, set before detection (a new paper turns it off).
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
    out="scans/$(date +%Y%m%d-%H%M%S)"
    # Settings of the user's own do not reach this scan: the source starts
    # from its defaults in a settings folder of its own.
    settings=$(mktemp -d)
    trap 'rm -rf "$settings"' EXIT
    echo "scanning the simulator's stack into $out"
    XDG_CONFIG_HOME="$settings" "$twscan" --scan --output "$out" --set duplexenabled=1 --set papersize=maximum --set deskew=1 --set detectpagesize=1
    exit
fi
exec "$twscan" "$@"
