// An A4 600 dpi colour page (grainy paper with text-like strokes and a photo
// block) brought to 300 and 200 dpi by the plain and the moire-reducing
// conversion, beside OpenCV's resize with INTER_AREA (200 dpi from a page cut
// to a multiple of 3, OpenCV's whole-factor case); shadow removal and
// colour saturation on an A4 300 dpi page. Counters give source megapixels
// per second.
#include "filters/ColorSaturate.h"
#include "filters/ResolutionConvertNormal.h"
#include "filters/ResolutionConvertWithReduceMoire.h"
#include "filters/RmvShadow.h"
#include "frame/Img.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#if defined(QX_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Kdi::Rasto::CImg;

struct A4 {
    int32_t width, height, dpi;
};
constexpr A4 k600 = {4960, 7016, 600};
constexpr A4 k300 = {2480, 3508, 300};
// 600 to 200 dpi runs on the page cut to a multiple of 3 each way: on 4960
// columns OpenCV leaves its whole-factor area path for the general
// fractional one, and the comparison would time that instead.
constexpr A4 k600By3 = {4959, 7014, 600};

const A4& sourceFor(int32_t out) {
    return out == 200 ? k600By3 : k600;
}

// Paper (about 230, 225, 215) with grain, rows of dark strokes and a photo
// block of smooth colour in the middle third.
std::vector<uint8_t> makePage(const A4& a) {
    std::vector<uint8_t> p(size_t(a.width) * a.height * 3);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            uint8_t* px = p.data() + (size_t(y) * a.width + x) * 3;
            const int grain = int(rng() % 9) - 4;
            const bool photo = y > a.height / 3 && y < a.height / 2 && x > a.width / 4 && x < 3 * a.width / 4;
            for (int c = 0; c < 3; ++c)
                px[c] = photo ? uint8_t((x * (c + 1) + y * (3 - c)) / 16)
                              : uint8_t(std::clamp(230 - 5 * c + grain, 0, 255));
        }
    const int32_t stroke = a.dpi / 100, line = a.dpi / 6;
    for (int32_t ly = line; ly + line < a.height / 3; ly += line)
        for (int32_t x = a.dpi / 2; x + 4 * stroke < a.width - a.dpi / 2;
             x += 3 * stroke + int32_t(rng() % 7))
            for (int32_t k = 0; k < line / 2; ++k)
                for (int32_t t = 0; t < stroke; ++t)
                    std::memset(p.data() + (size_t(ly + k) * a.width + x + t) * 3, 20, 3);
    return p;
}

const std::vector<uint8_t>& page(const A4& a) {
    static const std::vector<uint8_t> p600 = makePage(k600);
    static const std::vector<uint8_t> p600By3 = makePage(k600By3);
    static const std::vector<uint8_t> p300 = makePage(k300);
    return a.dpi == 300 ? p300 : a.width == k600By3.width ? p600By3 : p600;
}

void fill(CImg& img, const A4& a) {
    if (img.isNull())
        img.createImg(a.width, a.height, 8, 3, 0, a.dpi, a.dpi);
    auto& info = *static_cast<Kdi::tagIMAGEINFO*>(img);
    std::memcpy(info.pImg, page(a).data(), page(a).size());
}

void setRate(benchmark::State& state, const A4& a) {
    state.counters["MP/s"] = benchmark::Counter(double(a.width) * a.height * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

template <class Stage> void Convert(benchmark::State& state) {
    const int32_t out = int32_t(state.range(0));
    const A4& a = sourceFor(out);
    Kdi::Rasto::tagRESOLUTIONCONVERTINFO info{
        36, a.width * out / 600, a.height * out / 600, out, out, a.width, a.height, 600, 600};
    Stage stage;
    for (auto _ : state) {
        state.PauseTiming();
        CImg img;
        fill(img, a);
        state.ResumeTiming();
        if (stage.IPInterface(img, &info) != 0)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(img.isNull());
        state.PauseTiming();
        img.deleteImg();
        state.ResumeTiming();
    }
    setRate(state, a);
}

void PlainConvert(benchmark::State& state) {
    Convert<Kdi::Rasto::CResolutionConvertNormal>(state);
}
BENCHMARK(PlainConvert)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void MoireConvert(benchmark::State& state) {
    Convert<Kdi::Rasto::CResolutionConvertWithReduceMoire>(state);
}
BENCHMARK(MoireConvert)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(QX_BENCH_OPENCV)
void OpenCvArea(benchmark::State& state) {
    const int32_t out = int32_t(state.range(0));
    const A4& a = sourceFor(out);
    cv::setNumThreads(1); // our conversion runs on one thread
    const cv::Mat src(a.height, a.width, CV_8UC3, const_cast<uint8_t*>(page(a).data()));
    for (auto _ : state) {
        // A new output image each time, as the stage makes one.
        cv::Mat dst;
        cv::resize(src, dst, cv::Size(a.width * out / 600, a.height * out / 600), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state, a);
}
BENCHMARK(OpenCvArea)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

template <class Run> void OnA4At300(benchmark::State& state, Run run) {
    CImg img;
    for (auto _ : state) {
        state.PauseTiming();
        fill(img, k300);
        state.ResumeTiming();
        benchmark::DoNotOptimize(run(img));
    }
    setRate(state, k300);
}

void ShadowRemoval(benchmark::State& state) {
    Kdi::Rasto::QXT72::CRmvShadow stage;
    Kdi::Rasto::QXT72::tagRMVSHADOWINFO info{16, k300.height - 200, 100, 1};
    OnA4At300(state, [&](CImg& img) { return stage.IPInterface(img, &info); });
}
BENCHMARK(ShadowRemoval)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColourSaturation(benchmark::State& state) {
    Kdi::Rasto::QXT72::CColorSaturate stage;
    OnA4At300(state, [&](CImg& img) { return stage.IPInterface(img, nullptr); });
}
BENCHMARK(ColourSaturation)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
