#!/usr/bin/env bash
# Builds the UI kit's gallery and photographs its real windows on a virtual
# X desktop with a window manager (openbox), in four looks, each into its
# own folder under the one given (default build/screenshots):
#   plain       no compositing manager (clear parts are masked off), 1x
#   composited  with a compositing manager (xcompmgr), 1x
#   scaled      no compositing manager, QT_SCALE_FACTOR=2
#   dark        no compositing manager, a dark application palette
# Usage: screenshots.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."

# One desktop, run by xvfb-run (DISPLAY is set): the window manager, the
# compositor when asked, then the gallery.
# Usage: screenshots.sh --desktop <gallery> <folder> yes|no [gallery options]
if [[ ${1:-} == --desktop ]]; then
    gallery=$2 folder=$3 compositor=$4
    shift 4
    openbox --sm-disable &
    wm=$!
    cm=
    sleep 1
    if [[ $compositor == yes ]]; then
        xcompmgr &
        cm=$!
        sleep 1
    fi
    rc=0
    "$gallery" "$@" --screenshots "$folder" || rc=$?
    if [[ -n $cm ]]; then
        kill "$cm" 2>/dev/null || true
    fi
    kill "$wm" 2>/dev/null || true
    wait 2>/dev/null || true
    exit "$rc"
fi

scripts/install-deps.sh --screenshots

out=${1:-build/screenshots}
build_dir=${BUILD_DIR:-build/run}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXT72_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$jobs" --target uikit-gallery
gallery=$(realpath "$build_dir/tools/uikit-gallery/uikit-gallery")

# Tall screens, so that each gallery page fits whole in a real window.
shoot() {
    local look=$1 size=$2 compositor=$3
    shift 3
    rm -rf "${out:?}/$look"
    mkdir -p "$out/$look"
    echo "== $look"
    xvfb-run -a -s "-screen 0 ${size}x24" "$0" --desktop "$gallery" "$out/$look" "$compositor" "$@"
}

shoot plain 1920x2000 no
shoot composited 1920x2000 yes
QT_SCALE_FACTOR=2 shoot scaled 3840x4000 no
shoot dark 1920x2000 no --dark

# The output plug-ins' dialogs, in the same looks, under "<folder>/plugins-<look>".
cmake --build "$build_dir" -j "$jobs" --target plugin-gallery
gallery=$(realpath "$build_dir/plugins/gallery/plugin-gallery")
shoot plugins-plain 1920x1200 no
shoot plugins-composited 1920x1200 yes
QT_SCALE_FACTOR=2 shoot plugins-scaled 3840x2400 no
shoot plugins-dark 1920x1200 no --dark
