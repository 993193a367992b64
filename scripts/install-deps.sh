#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those missing.
# This is the one place that lists them.
# Usage: install-deps.sh [--bench] [--fuzz] [--format] [--screenshots] [--package]
set -euo pipefail

build_packages=(
    build-essential
    cmake
    ninja-build
    # Every configuration's compiles go through it (scripts/ccache-launcher.sh).
    ccache
    pkg-config
    libjpeg62-turbo-dev
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    libusb-1.0-0-dev
    libplist-dev
    libpng-dev
    libtiff-dev
    zlib1g-dev
    # The page editor's operation texts: JSON objects whose member order counts.
    nlohmann-json3-dev
    libtesseract-dev
    tesseract-ocr-osd
    # Recognition data of the PDF text layer's language settings.
    tesseract-ocr-eng
    tesseract-ocr-jpn
    tesseract-ocr-chi-sim
    tesseract-ocr-chi-tra
    tesseract-ocr-spa
    tesseract-ocr-fra
    tesseract-ocr-deu
    tesseract-ocr-ita
    tesseract-ocr-nld
    tesseract-ocr-por
    tesseract-ocr-rus
    tesseract-ocr-tur
    # Widgets, and D-Bus for the agent's news of sleep and power-off from logind.
    qt6-base-dev
    # platform/ui asks the X server whether a compositing manager runs.
    libxcb1-dev
    qt6-svg-dev
    qt6-qpa-plugins
    libqt6svg6
    fonts-dejavu-core
    xvfb
    xauth
    # Readers that the tests decode transferred pages with (tiffinfo among them).
    netpbm
    libtiff-tools
    libjpeg-turbo-progs
    graphicsmagick
    # Readers and checkers of the PDF files.
    poppler-utils
    qpdf
    # The output plug-ins: the desktop's openers and mail hand-off, and the
    # print system's client (Qt's print support comes with qt6-base-dev).
    xdg-utils
    libcups2
)

# Only the benchmarks compare against these.
bench_packages=(
    # The orientation report's comparison.
    tesseract-ocr
    libopencv-dev
    libtiff-tools
    libjpeg-turbo-progs
    # The PDF benchmark's comparisons (and tesseract-ocr above).
    img2pdf
    ocrmypdf
    # The outside chain of bench/compare_chains and its chart.
    unpaper
    imagemagick
    gnuplot-nox
)

# Only the fuzz build (scripts/fuzz.sh) needs clang and its fuzzer runtime.
fuzz_packages=(
    clang
    libclang-rt-14-dev
)

# Only the format check (scripts/check-format.sh) needs this.
format_packages=(
    clang-format
)

# Only scripts/screenshots.sh: a window manager, a compositing manager, and
# the tools to drive and photograph the desktop by hand.
screenshot_packages=(
    openbox
    xcompmgr
    xdotool
    imagemagick
    x11-utils
)

# Only scripts/package.sh and scripts/test-install.sh: the package's tools
# and the checkers of the package and of its desktop files.
package_packages=(
    dpkg-dev
    lintian
    desktop-file-utils
    appstream
)

wanted=("${build_packages[@]}")
for arg in "$@"; do
    case "$arg" in
    --bench) wanted+=("${bench_packages[@]}") ;;
    --fuzz) wanted+=("${fuzz_packages[@]}") ;;
    --format) wanted+=("${format_packages[@]}") ;;
    --screenshots) wanted+=("${screenshot_packages[@]}") ;;
    --package) wanted+=("${package_packages[@]}") ;;
    esac
done

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
