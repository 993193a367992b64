// The page-analysis stages on an A4 page (a text page with a photograph,
// from the simulator) beside the JPEG decode of the same page: the blank-page
// test at each depth, the colour-or-gray decision at 300 and 200 dpi, and
// the useful-resolution detection.
#include "SheetRenderer.h"
#include "analysis/KdiIp/InkMarks.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"
#include "frame/ImgJpg.h"
#include "pipeline/NormalFilterInfo.h"
#include "pipeline/StageFactory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <tuple>

using namespace Kdi::Rasto;

namespace {

constexpr int kQuality = 80;

// The cast is applied to the object itself, so it goes through CImg's own conversion to a header
// pointer. The result is dereferenced without a check, so the image must have a header to give.
Kdi::tagIMAGEINFO& rec(CImg& img) {
    return *static_cast<Kdi::tagIMAGEINFO*>(img);
}

const Kdi::tagIMAGEINFO& rec(const CImg& img) {
    return *static_cast<const Kdi::tagIMAGEINFO*>(img);
}

// The decoded page of `spp` samples (1 bit when spp is 0) at `res`, and its
// JPEG coding.
struct Page {
    CImg pixels;
    CImg jpeg;
};

// Renders each combination of samples, resolution and content once and returns the stored page
// afterwards. Map nodes do not move when others are added, so a returned reference stays valid
// while further pages are built. The benchmarks call this ahead of their timed loops, which keeps
// rendering and coding out of the figures.
const Page& page(int32_t spp, int32_t res, qxsim::SheetContent content = qxsim::SheetContent::Photo) {
    static std::map<std::tuple<int32_t, int32_t, qxsim::SheetContent>, Page> pages;
    Page& p = pages[{spp, res, content}];
    // The lookup has just made an empty entry if the key is new, so null pixels mark a page still
    // to be rendered.
    if (!p.pixels.isNull())
        return p;
    qxsim::Sheet sheet;
    sheet.width = 9921;
    sheet.length = 14031;
    sheet.front = content;
    int w = 0, h = 0;
    // Depth 0 is rendered as gray too, then reduced to 1 bit below.
    const std::vector<uint8_t> px = qxsim::renderPage(sheet, false, spp == 3 ? 3 : 1, res, res, w, h);
    if (spp == 0) {
        p.pixels.createImg(w, h, 1, 1, 0, res, res);
        // Bits run from the most significant down: a dark sample at x = 10 goes to byte 1 with
        // mask 0x80 >> 2 = 0x20. Samples of 128 and above set nothing.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (px[size_t(y) * size_t(w) + size_t(x)] < 128)
                    rec(p.pixels).pImg[int64_t(y) * rec(p.pixels).lSync + x / 8] |= uint8_t(0x80u >> (x % 8));
        // The 1-bit page gets no JPEG coding, so its jpeg member stays as constructed.
        return p;
    }
    p.pixels.createImg(w, h, 8, spp, 0, res, res);
    // Rendered rows are packed at w * spp bytes while the image's rows lie lSync bytes apart,
    // hence a copy per row.
    for (int y = 0; y < h; ++y)
        std::memcpy(rec(p.pixels).pImg + int64_t(y) * rec(p.pixels).lSync,
                    px.data() + size_t(y) * size_t(w) * spp, size_t(w) * spp);
    p.jpeg = p.pixels;
    p.jpeg.convertToJpg(kQuality);
    return p;
}

void BM_JpegDecode(benchmark::State& state) {
    const int32_t spp = int32_t(state.range(0));
    // The depth must be 3 or 1 here, because the page of depth 0 has no JPEG to decode.
    const Page& p = page(spp, 300);
    for (auto _ : state) {
        // Decompress works on the image it is given, so each pass starts from a new copy of the
        // JPEG, made with the clock stopped.
        state.PauseTiming();
        CImg work(p.jpeg);
        state.ResumeTiming();
        if (!CImgJpg::Decompress(work, rec(p.pixels).lHeight)) {
            state.SkipWithError("decode failed");
            // SkipWithError does not end a range-based loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(rec(work).pImg);
    }
}
BENCHMARK(BM_JpegDecode)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

// Depth 0 is the 1-bit page.
void BM_IsBlankPage(benchmark::State& state) {
    CImg work(page(int32_t(state.range(0)), 300).pixels);
    std::unique_ptr<CIPBase> stage = createIsBlankPage();
    uint8_t blank = 0;
    tagISBLANKPAGESTAGEINFO record{kIsBlankPageStageInfoSize, 0, 10, 0, &blank, 128, 128};
    for (auto _ : state) {
        if (stage->IPInterface(work, &record) != kIPDone) {
            state.SkipWithError("stage failed");
            break;
        }
        benchmark::DoNotOptimize(blank);
    }
}
BENCHMARK(BM_IsBlankPage)->Arg(3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The ink check the blank test makes before it drops a page, on a blank A4
// sheet at 300 dpi (nothing found: every cell is looked at) inside the
// test's 5 mm margins. Depth 0 is the 1-bit page.
void BM_InkMarks(benchmark::State& state) {
    const CImg& work = page(int32_t(state.range(0)), 300, qxsim::SheetContent::BlankPaper).pixels;
    const tagKDIIMAGEINFO image = toKdiInfo(rec(work));
    // Integer arithmetic with 25 mm to the inch: 1500 / 25 = 60 pixels, where 25.4 would give
    // about 59.
    const int32_t margin = 300 * 5 / 25;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Analysis::HoldsInkMark(image, margin, margin, image.lWidth - margin, image.lHeight - margin));
}
BENCHMARK(BM_InkMarks)->Arg(3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The argument is the resolution, not the depth; the page is the 3-sample one in both runs.
void BM_DetectColorOrGray(benchmark::State& state) {
    CImg work(page(3, int32_t(state.range(0))).pixels);
    std::unique_ptr<CIPBase> stage = createDetectColorOrGray();
    tagDETECTCOLORORGRAYINFO settings{kDetectColorOrGrayInfoSize, 2, 2, 0, 0, 0, 0, 2, 2};
    int32_t verdict = -1;
    for (auto _ : state) {
        // A new builder for each pass, so its creation is part of the measured time. The record
        // holds just the raw pointer, so this shared_ptr must outlive the IPInterface call.
        const std::shared_ptr<void> builder = createColorOrGrayThresholdBuilder(2, false, 2);
        tagDETECTCOLORORGRAYSTAGEINFO record{kDetectColorOrGrayStageInfoSize,
                                             &settings,
                                             builder.get(),
                                             144,
                                             230,
                                             89,
                                             174,
                                             &verdict,
                                             {0, 0, 0}};
        if (stage->IPInterface(work, &record) != kIPDone) {
            state.SkipWithError("stage failed");
            break;
        }
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_DetectColorOrGray)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_DetectRes(benchmark::State& state) {
    CImg work(page(1, 300).pixels);
    std::unique_ptr<CIPBase> stage = createDetectRes();
    int32_t found = 0;
    tagDETECTRESSTAGEINFO record{kDetectResStageInfoSize, &found, 0, 0, 0, 0};
    for (auto _ : state) {
        if (stage->IPInterface(work, &record) != kIPDone) {
            state.SkipWithError("stage failed");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_DetectRes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
