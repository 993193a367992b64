#!/usr/bin/env bash
# Builds the optimised benchmarks (with their comparison libraries) and runs them.
# Extra arguments go to every benchmark binary, e.g. --benchmark_filter=Jpeg.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --bench

build_dir=${BUILD_DIR:-build/bench}
cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DQXT72_SANITIZE=OFF \
    -DQXT72_BUILD_TESTS=OFF \
    -DQXT72_BUILD_BENCH=ON
cmake --build "$build_dir" -j "$(nproc)"

for b in "$build_dir"/bench/bench_*; do
    [[ -x "$b" ]] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true "$@"
done

# Accuracy reports over generated pages whose truth is known.
for r in "$build_dir"/bench/accuracy_*; do
    [[ -x "$r" ]] || continue
    echo "== $(basename "$r")"
    "$r"
done

# Our pipeline beside the outside tools a user would chain instead, every chain on
# the same sheets, and its chart.
if [[ -x "$build_dir/bench/compare_chains" ]]; then
    echo "== compare_chains"
    "$build_dir/bench/compare_chains" --sheets "${CHAINS_SHEETS:-20}" --csv "$build_dir/chains.csv"
    scripts/chains-chart.sh "$build_dir/chains.csv" "$build_dir/chains.png"
fi
