#!/usr/bin/env bash
# Builds the UI kit's gallery, the resident agent and Pagewick and
# photographs their real windows on a virtual X desktop with a window manager
# (openbox).  The gallery (with the agent's About panel as agent-about.png)
# in four looks, each into its own folder under the one given (default
# build/screenshots); then the data source's own window, opened by twscan
# --ui on the simulated scanner, in the plain and the scaled look (folder
# datasource); then the plug-ins' dialogs and Pagewick itself:
#   plain       no compositing manager (clear parts are masked off), 1x
#   composited  with a compositing manager (xcompmgr), 1x
#   scaled      no compositing manager, QT_SCALE_FACTOR=2
#   dark        no compositing manager, a dark application palette
# Pagewick on the simulated scanner, with settings of its own, into
# pagewick-1x and pagewick-2x: the main window in each top display at its
# minimum size and maximised, a panel's context menu and a browser
# background's with its size submenu open, the scan screen while one job panel's job
# scans, the whole screen with the progress window in its corner, the window
# after the job (also at its minimum size and maximised), the editing column
# open on the shown page (image group, then transform group; at the default,
# minimum and maximised sizes) when the job stops for editing, the screen with the
# complete window once the files are saved, the About window, and the
# first-run navigation balloons over the dark shield.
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
# compositor when asked, then the gallery and the agent.
# Usage: screenshots.sh --desktop <gallery> <agent>|- <folder> yes|no [gallery options]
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
    # "-" photographs no agent.
    if [[ $agent != - ]]; then
        install=$(mktemp -d)
        mkdir -p "$install/bin" "$install/run"
        cp "$agent" "$install/bin/"
        printf '#!/bin/sh\n' >"$install/bin/Pagewick"
        chmod 700 "$install/bin/Pagewick" "$install/run"
        XDG_RUNTIME_DIR="$install/run" "$install/bin/$(basename "$agent")" --screenshots "$folder" || rc=$?
        rm -rf "$install"
    fi
    if [[ -n $cm ]]; then
        kill "$cm" 2>/dev/null || true
    fi
    kill "$wm" 2>/dev/null || true
    wait 2>/dev/null || true
    exit "$rc"
fi

# The data source's window on one desktop, run by xvfb-run: twscan opens
# it on the simulated scanner; the window, then (after a click on Scan) the
# progress window are photographed, and the scan runs to its end; then the
# advanced mode with its area selection and its three palettes, and a page
# waiting in the preview.
# Usage: screenshots.sh --dswindow <build dir> <folder> <prefix>
if [[ ${1:-} == --dswindow ]]; then
    build=$2 folder=$3 prefix=$4
    openbox --sm-disable &
    wm=$!
    sleep 1
    pages=$(mktemp -d)
    TWAIN_DS_PATH="$build/lib/twain" QXT72_SIMULATOR=1 XDG_CONFIG_HOME="$pages/config" \
        "$build/tools/twscan/twscan" --scan --ui --output "$pages/out" --overwrite >"$pages/log" 2>&1 &
    twscan=$!
    rc=0
    if window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scan Settings" | head -n 1); then
        sleep 1
        import -frame -window "$window" "$folder/${prefix}main-window.png"
        # Scan: the scan button has the focus when the window opens.
        xdotool windowactivate --sync "$window" key space
        if progress=$(timeout 20 xdotool search --sync --onlyvisible --name "^Scanning$" | head -n 1); then
            import -frame -window "$progress" "$folder/${prefix}progress-window.png" || true
        fi
        timeout 120 tail --pid="$twscan" -f /dev/null || rc=1
    else
        echo "the data source's window did not appear" >&2
        rc=1
    fi
    kill "$twscan" 2>/dev/null || true
    cat "$pages/log"
    # The advanced mode with the area to select, then the first page of a
    # scan with preview waiting in the window.
    mkdir -p "$pages/advanced"
    cat >"$pages/advanced/com.kelvar.devices.qxt72.ds.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>SettingMode</key><integer>1</integer>
<key>ShowImagePalette</key><true/><key>ShowPreferencePalette</key><true/>
<key>ShowGammaPalette</key><true/></dict></plist>
PLIST
    TWAIN_DS_PATH="$build/lib/twain" QXT72_SIMULATOR=1 XDG_CONFIG_HOME="$pages/advanced" \
        "$build/tools/twscan/twscan" --scan --ui --output "$pages/out2" --overwrite \
        --set CCAP_KDIM_CUSTOM_SCANAREA=1 --set CCAP_KDI_DESKEW=0 --set CCAP_KDI_DETECTPAGESIZE=0 \
        --set CCAP_KDI_PRESCAN=1 --set ICAP_PIXELTYPE=1 --set ICAP_XRESOLUTION=150 \
        --set ICAP_YRESOLUTION=150 >"$pages/log2" 2>&1 &
    twscan=$!
    if window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scan Settings" | head -n 1); then
        sleep 1
        import -frame -window "$window" "$folder/${prefix}advanced-window.png"
        # The palettes the last session left open come back down the
        # screen's right edge; the whole screen shows them by the window.
        for palette in Image Feeding "Tone Curve"; do
            if id=$(timeout 10 xdotool search --sync --onlyvisible --name "^$palette\$" | head -n 1); then
                import -frame -window "$id" "$folder/${prefix}palette-${palette// /-}.png" || rc=1
            else
                echo "the data source's $palette palette did not appear" >&2
                rc=1
            fi
        done
        import -window root "$folder/${prefix}advanced-screen.png" || rc=1
        xdotool windowactivate --sync "$window" key space
        # The first page waits in the preview once the progress window is gone.
        sleep 2
        for _ in $(seq 60); do
            xdotool search --onlyvisible --name "^Scanning$" >/dev/null || break
            sleep 1
        done
        sleep 1
        import -frame -window "$window" "$folder/${prefix}prescan-window.png" || rc=1
    else
        echo "the data source's advanced window did not appear" >&2
        rc=1
    fi
    # It waits for the page to be continued: stop it.
    kill "$twscan" 2>/dev/null || true
    sleep 2
    kill -9 "$twscan" 2>/dev/null || true
    wait "$twscan" 2>/dev/null || true
    sleep 1
    # A positioning prescan: a click on Preview, the first button of the
    # tool row, puts the sheet under the crop frame.
    TWAIN_DS_PATH="$build/lib/twain" QXT72_SIMULATOR=1 XDG_CONFIG_HOME="$pages/advanced" \
        "$build/tools/twscan/twscan" --scan --ui --output "$pages/out3" --overwrite \
        --set CCAP_KDIM_CUSTOM_SCANAREA=1 --set CCAP_KDI_DESKEW=0 --set CCAP_KDI_DETECTPAGESIZE=0 \
        --set CCAP_KDI_PRESCAN=0 >"$pages/log3" 2>&1 &
    twscan=$!
    if window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scan Settings" | head -n 1); then
        sleep 1
        scale=${QT_SCALE_FACTOR:-1}
        xdotool mousemove --window "$window" $((30 * scale)) $((22 * scale)) click 1
        sleep 2
        for _ in $(seq 60); do
            xdotool search --onlyvisible --name "^Scanning$" >/dev/null || break
            sleep 1
        done
        xdotool mousemove --window "$window" $((700 * scale)) $((500 * scale))
        sleep 1
        import -frame -window "$window" "$folder/${prefix}positioning-prescan-window.png" || rc=1
    else
        echo "the data source's window did not appear for the positioning prescan" >&2
        cat "$pages/log3" >&2
        rc=1
    fi
    kill "$twscan" 2>/dev/null || true
    sleep 2
    kill -9 "$twscan" 2>/dev/null || true
    rm -rf "$pages"
    kill "$wm" 2>/dev/null || true
    wait 2>/dev/null || true
    exit "$rc"
fi

scripts/install-deps.sh --screenshots

out=${1:-build/screenshots}
build_dir=${BUILD_DIR:-build/run}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXT72_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$jobs" --target uikit-gallery twscan QXT72 WickQX-T72 Pagewick twaindsm
gallery=$(realpath "$build_dir/tools/uikit-gallery/uikit-gallery")
agent=$(realpath "$build_dir/agent/program/WickQX-T72")
pagewick=$(realpath "$build_dir/bin/Pagewick")
ds=$(realpath "$build_dir/lib/twain")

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

# The data source's window.
rm -rf "${out:?}/datasource"
mkdir -p "$out/datasource"
echo "== datasource"
build_abs=$(realpath "$build_dir")
out_abs=$(realpath "$out/datasource")
xvfb-run -a -s "-screen 0 1920x1200x24" "$0" --dswindow "$build_abs" "$out_abs" plain-
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 3840x2400x24" "$0" --dswindow "$build_abs" "$out_abs" scaled-

# The data source window's palettes, panels and alerts, under
# "<folder>/ds-palettes-<look>".
cmake --build "$build_dir" -j "$jobs" --target ds-palettes-gallery
gallery=$(realpath "$build_dir/datasource/ui/palettes/gallery/ds-palettes-gallery")
agent=-
shoot ds-palettes-plain 1920x1200 no
QT_SCALE_FACTOR=2 shoot ds-palettes-scaled 3840x2400 no

# The output plug-ins' dialogs, in the same looks, under "<folder>/plugins-<look>".
cmake --build "$build_dir" -j "$jobs" --target plugin-gallery
gallery=$(realpath "$build_dir/plugins/gallery/plugin-gallery")
agent=-
shoot plugins-plain 1920x1200 no
shoot plugins-composited 1920x1200 yes
QT_SCALE_FACTOR=2 shoot plugins-scaled 3840x2400 no
shoot plugins-dark 1920x1200 no --dark

shoot_pagewick() {
    local look=$1 size=$2
    rm -rf "${out:?}/$look"
    mkdir -p "$out/$look"
    echo "== $look"
    xvfb-run -a -s "-screen 0 ${size}x24" "$0" --pagewick "$pagewick" "$ds" "$(realpath "$out/$look")"
}

shoot_pagewick pagewick-1x 1920x1200
QT_SCALE_FACTOR=2 shoot_pagewick pagewick-2x 3840x2400
