#!/usr/bin/env bash
# Installs the test build (scripts/test.sh made it) into a scratch folder with
# DESTDIR, moves the build folder away so nothing can reach into it, and scans
# the simulated scanner with the installed twscan.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package

build_dir=${BUILD_DIR:-build/test}
prefix=/usr/local
scratch=$(mktemp -d)
parked="$build_dir.parked-$$"

restore() {
    if [[ -d $parked ]]; then
        mv "$parked" "$build_dir"
    fi
    rm -rf "$scratch"
}
trap restore EXIT

# The desktop entries, the agent's autostart template and the AppStream data,
# as configured for this build (installed only with their programs).
entries="$build_dir/packaging"
desktop-file-validate "$entries/com.kelvar.pagewick.desktop" "$entries/com.kelvar.pagewick.agent.desktop" \
    "$entries/WickQX-T72.autostart.desktop"
appstreamcli validate --no-net --pedantic "$entries/com.kelvar.pagewick.metainfo.xml"

root="$scratch/root"
DESTDIR="$root" cmake --install "$build_dir" --prefix "$prefix" >/dev/null
mv "$build_dir" "$parked"

export QXT72_SIMULATOR=1
export XDG_CONFIG_HOME="$scratch/config"
unset TWAIN_DS_PATH
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$XDG_CONFIG_HOME" "$scratch/pages"

"$root$prefix/bin/twscan" --scan --output "$scratch/pages"

shopt -s nullglob
pages=("$scratch/pages"/*)
if ((${#pages[@]} == 0)); then
    echo "test-install: the installed twscan wrote no page" >&2
    exit 1
fi
for page in "${pages[@]}"; do
    if [[ ! -s $page ]]; then
        echo "test-install: empty page $page" >&2
        exit 1
    fi
done
echo "test-install: the installed twscan wrote ${#pages[@]} pages"
