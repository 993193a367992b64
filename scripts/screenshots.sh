#!/usr/bin/env bash
# Builds the UI kit's gallery and Pagewick and photographs their real
# windows on a virtual X desktop with a window manager (openbox).  The
# gallery in four looks, each into its own folder under the one given
# (default build/screenshots):
#   plain       no compositing manager (clear parts are masked off), 1x
#   composited  with a compositing manager (xcompmgr), 1x
#   scaled      no compositing manager, QT_SCALE_FACTOR=2
#   dark        no compositing manager, a dark application palette
# Pagewick on the simulated scanner, with settings of its own, into
# pagewick-1x and pagewick-2x: the main window in each top display at its
# minimum size and maximised, the scan screen while one job panel's job
# scans, and the window after the job.
# Usage: screenshots.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."

# Pagewick's tour on one desktop, run by xvfb-run.
# Usage: screenshots.sh --pagewick <Pagewick> <data-source folder> <folder>
if [[ ${1:-} == --pagewick ]]; then
    pagewick=$2 ds=$3 folder=$4
    openbox --sm-disable &
    wm=$!
    sleep 1
    home=$(mktemp -d)
    mkdir -m 0700 "$home/run"
    rc=0
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run QXT72_SIMULATOR=1 \
        QXT72_LOCK_NAME=qx_t72_screenshots_$$ TWAIN_DS_PATH=$ds \
        "$pagewick" --screenshots "$folder" || rc=$?
    rm -rf "$home"
    kill "$wm" 2>/dev/null || true
    wait 2>/dev/null || true
    exit "$rc"
fi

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
cmake --build "$build_dir" -j "$jobs" --target uikit-gallery Pagewick QXT72 twaindsm
gallery=$(realpath "$build_dir/tools/uikit-gallery/uikit-gallery")
pagewick=$(realpath "$build_dir/bin/Pagewick")
ds=$(realpath "$build_dir/lib/twain")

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

shoot_pagewick() {
    local look=$1 size=$2
    rm -rf "${out:?}/$look"
    mkdir -p "$out/$look"
    echo "== $look"
    xvfb-run -a -s "-screen 0 ${size}x24" "$0" --pagewick "$pagewick" "$ds" "$(realpath "$out/$look")"
}

shoot_pagewick pagewick-1x 1920x1200
QT_SCALE_FACTOR=2 shoot_pagewick pagewick-2x 3840x2400
