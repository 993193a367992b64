// Speed of finding the document on one side: an A4 sheet at 300 dpi on a
// light belt, handed to the kind-13 detector in bands as the four-point stage
// does, with the deep lead-edge shadow the shadow search finds and with a
// faint one that leaves the sheet to be found by its level.

#include "BeltLooks.h"
#include "BeltScene.h"
#include "OneSideDetect.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

struct Page {
    qxsim::BeltScan scan;
    std::vector<uint8_t> pixels;
};

Page a4(bench_belt::LeadShadow shadow) {
    qxsim::SheetOnBelt sheet;
    sheet.skewDegrees = 1.5;
    sheet.seed = 5;
    Page p;
    p.scan = qxsim::scanAround(sheet, 8, 10, 8, 12, 300, 300);
    p.pixels = qxsim::renderOnBelt(sheet, bench_belt::lookFor(5, shadow), p.scan);
    return p;
}

void BM_FindOneSide(benchmark::State& state) {
    static const Page deep = a4(bench_belt::LeadShadow::Deep);
    static const Page faint = a4(bench_belt::LeadShadow::Faint);
    const Page& page = state.range(0) == 0 ? deep : faint;
    const qxsim::BeltScan& scan = page.scan;
    for (auto _ : state) {
        int result = 0;
        const tagDETECTSLANTSIZEEX_ONERADIATE_EX request = bench_detect::oneSide(
            page.pixels.data(), scan.width, scan.lines, scan.xdpi, scan.ydpi, false, result);
        benchmark::DoNotOptimize(request.slantVector);
        benchmark::DoNotOptimize(result);
    }
}
// 0 deep shadow, 1 faint shadow.
BENCHMARK(BM_FindOneSide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
