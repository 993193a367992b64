#!/usr/bin/env bash
# Builds the UI kit's gallery and the resident agent and photographs their
# real windows (the agent's About panel as agent-about.png) on a virtual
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
# compositor when asked, then the gallery and the agent.
# Usage: screenshots.sh --desktop <gallery> <agent> <folder> yes|no [gallery options]
if [[ ${1:-} == --desktop ]]; then
    gallery=$2 agent=$3 folder=$4 compositor=$5
    shift 5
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
    # The agent in an install of its own, beside an application, with a
    # private runtime folder: a running agent of the user is left alone.
    install=$(mktemp -d)
    mkdir -p "$install/bin" "$install/run"
    cp "$agent" "$install/bin/"
    printf '#!/bin/sh\n' >"$install/bin/Pagewick"
    chmod 700 "$install/bin/Pagewick" "$install/run"
    XDG_RUNTIME_DIR="$install/run" "$install/bin/$(basename "$agent")" --screenshots "$folder" || rc=$?
    rm -rf "$install"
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
cmake --build "$build_dir" -j "$jobs" --target uikit-gallery WickQX-T72
gallery=$(realpath "$build_dir/tools/uikit-gallery/uikit-gallery")
agent=$(realpath "$build_dir/agent/program/WickQX-T72")

# Tall screens, so that each gallery page fits whole in a real window.
shoot() {
    local look=$1 size=$2 compositor=$3
    shift 3
    rm -rf "${out:?}/$look"
    mkdir -p "$out/$look"
    echo "== $look"
    xvfb-run -a -s "-screen 0 ${size}x24" "$0" --desktop "$gallery" "$agent" "$out/$look" "$compositor" "$@"
}

shoot plain 1920x2000 no
shoot composited 1920x2000 yes
QT_SCALE_FACTOR=2 shoot scaled 3840x4000 no
shoot dark 1920x2000 no --dark
