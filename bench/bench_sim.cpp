// Speed of the simulated scanner's page streams: how long a page scan
// through the device end takes, sheet rendering and JPEG coding included.

#include <benchmark/benchmark.h>

#include "SimScanner.h"
#include "tests/SimHost.h"

namespace {

void scanPages(benchmark::State& state, const std::vector<uint8_t>& ids) {
    const uint16_t dpi = uint16_t(state.range(0));
    const uint8_t composition = uint8_t(state.range(1));
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qxsim::SimScanner sim(std::vector<qxsim::Sheet>(1));
        qxsim::test::SimHost host(sim);
        for (uint8_t id : {0, 1})
            host.setWindow(id, dpi, 0, 10208, 13200, composition);
        host.scan(ids);
        state.ResumeTiming();
        qxsim::Sense end;
        bytes += host.readPage(end).size();
    }
    state.counters["stream_bytes"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}

void BM_SimplexLetterPage(benchmark::State& state) {
    scanPages(state, {0});
}
void BM_DuplexLetterPage(benchmark::State& state) {
    scanPages(state, {0, 1});
}

// Arguments: resolution, composition (2 gray, 5 colour).
BENCHMARK(BM_SimplexLetterPage)
    ->Args({300, 2})
    ->Args({300, 5})
    ->Args({600, 5})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplexLetterPage)->Args({300, 5})->Args({600, 5})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
