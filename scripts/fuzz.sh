#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in their own build folder) and runs each for
# SECONDS (default 60) over its corpus, then prints per target the runs, the
# coverage and the crashes. The corpus of each target grows across runs in
# <build>/corpus/<target>; its seeds are made afresh by our own code each time.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]     (targets without "fuzz_")
# FUZZ_JOBS=N runs N targets at once (default 1: in turn, one core each).
# Exits non-zero when a target found something; its input is kept in
# <build>/artifacts/ and the target's log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --fuzz

seconds=${1:-60}
shift || true
build_dir=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=${FUZZ_JOBS:-1}
build_jobs=${JOBS:-$(nproc)}

source scripts/ccache-launcher.sh
cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only" \
    -DQXT72_FUZZ=ON -DQXT72_BUILD_TESTS=OFF -DQXT72_BUILD_BENCH=OFF \
    -DQXT72_WERROR="${QXT72_WERROR:-OFF}" \
    -DQXT72_UNITY="${QXT72_UNITY:-ON}" \
    "${launcher[@]}" >/dev/null
# Only the fuzz targets and the seeds program, with what they link.
cmake --build "$build_dir" --target fuzz_all -j "$build_jobs"

bin="$build_dir/fuzz"
seeds="$build_dir/seeds"
rm -rf "$seeds"
# The seeds program carries the image library's objects and, through the
# data source's core, the shared library made of the same objects: the same
# code twice, not two meanings of one name.
ASAN_OPTIONS=detect_odr_violation=0 "$bin/fuzz_seeds" "$seeds" >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
    for t in "$bin"/fuzz_*; do
        name=$(basename "$t")
        [[ "$name" == fuzz_seeds ]] || targets+=("${name#fuzz_}")
    done
fi

# Input caps (the harnesses refuse longer inputs too).
max_len() {
    case "$1" in
    jpeg_page | duplex_split | light_curve) echo 65536 ;;
    legacy_import | tiff_files | page_records) echo 65536 ;;
    device_answers | sim_wire | preferences | capability_set | pass_through) echo 16384 ;;
    app_plist | strings_file) echo 65536 ;;
    client_answers) echo 16384 ;;
    source_requests) echo 4096 ;;
    usb_replay) echo 65536 ;;
    *) echo 8192 ;;
    esac
}

mkdir -p "$build_dir/artifacts" "$build_dir/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
    local t=$1 corpus="$build_dir/corpus/$1" log="$build_dir/logs/$1.log"
    local dict=()
    [[ -f "fuzz/dict/$t.dict" ]] && dict=(-dict="fuzz/dict/$t.dict")
    # Inputs of findings fixed since stay in the corpus.
    local kept=()
    [[ -d "fuzz/regressions/$t" ]] && kept=("fuzz/regressions/$t")
    mkdir -p "$corpus"
    "$bin/fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$t-" "$corpus" "$seeds/$t" "${kept[@]}" >"$log" 2>&1
}

failed=0
pids=()
names=()
for t in "${targets[@]}"; do
    if [[ ! -x "$bin/fuzz_$t" ]]; then
        echo "no such fuzz target: $t" >&2
        exit 2
    fi
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n || true
    done
    run_one "$t" &
    pids+=($!)
    names+=("$t")
done
status=()
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then status[$i]=0; else status[$i]=1; fi
done

printf '%-16s %12s %8s %8s %8s %8s  %s\n' target runs exec/s cov features rss_mb result
for i in "${!names[@]}"; do
    t=${names[$i]}
    log="$build_dir/logs/$t.log"
    # A run that stopped early has no figures: a dash, and the table goes on.
    stat() { { grep -oE "stat::$1: +[0-9]+" "$log" || true; } | tail -1 | awk '{print $2}'; }
    runs=$(stat number_of_executed_units)
    speed=$(stat average_exec_per_sec)
    rss=$(stat peak_rss_mb)
    cov=$({ grep -oE ' cov: [0-9]+' "$log" || true; } | tail -1 | awk '{print $2}')
    ft=$({ grep -oE ' ft: [0-9]+' "$log" || true; } | tail -1 | awk '{print $2}')
    result=ok
    if ((status[i] != 0)); then
        result="CRASH ($log; $(ls "$build_dir/artifacts/$t-"* 2>/dev/null | tr '\n' ' '))"
        failed=1
    fi
    printf '%-16s %12s %8s %8s %8s %8s  %s\n' "$t" "${runs:--}" "${speed:--}" "${cov:--}" "${ft:--}" "${rss:--}" \
        "$result"
done
exit $failed
