// Megapixels per second of the tone, dropout and edge-emphasis stages on an
// A4 page at 300 dpi, and of OpenCV's filter2D (3 x 3 sharpening) and LUT on
// the same page.
#include "filters/DropOutColor.h"
#include "filters/GRC.h"
#include "filters/RastoQXTamrin/EmphasisEdge.h"
#include "filters/RastoQXTamrin/EmphasisEdgeParameters.h"
#include "frame/Img.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef QX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Kdi::Rasto::CImg;

// A4 at 300 dpi.
constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;

// Paper with text-like strokes and a photo-like gradient block, seeded.
std::vector<uint8_t> makePageBytes(int32_t spp) {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * spp);
    std::mt19937 rng(72);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            int v = 235 + noise(rng);
            const bool stroke = (y % 40) < 24 && (x % 13) < 3 && ((x / 13 + y / 40) % 5) != 0;
            if (stroke)
                v = 30 + noise(rng);
            if (y > 2200 && y < 3200 && x > 300 && x < 2100)
                v = (x + y) % 256;
            for (int32_t c = 0; c < spp; ++c)
                px[(size_t(y) * kWidth + x) * spp + c] = uint8_t(std::clamp(v + 20 * c, 0, 255));
        }
    }
    return px;
}

CImg makePage(int32_t spp) {
    static const std::vector<uint8_t> gray = makePageBytes(1);
    static const std::vector<uint8_t> colour = makePageBytes(3);
    CImg img;
    img.createImg(kWidth, kHeight, 8, spp, 0, 300, 300);
    const auto& src = spp == 1 ? gray : colour;
    std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(img)->pImg, src.data(), src.size());
    return img;
}

void reportRate(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The stage over the whole page, in place, once per iteration. The page is
// put back before each pass (outside the timing): a stage that works on its
// own output again would time other pixels (a sharpened page sharpens
// differently) than the comparison does.
void runStage(benchmark::State& state, Kdi::Rasto::CIPBase& stage, int32_t spp, void* info) {
    const CImg original = makePage(spp);
    const auto& from = *static_cast<const Kdi::tagIMAGEINFO*>(original);
    CImg page = makePage(spp);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(page)->pImg, from.pImg, from.tImageSize);
        state.ResumeTiming();
        int r = stage.IPInterface(page, info);
        benchmark::DoNotOptimize(r);
    }
    reportRate(state);
}

void BM_EmphasisEdge(benchmark::State& state) {
    const int32_t spp = int32_t(state.range(0));
    Kdi::Rasto::tagEMPHASISEDGEV3INFO info{};
    Kdi::Rasto::buildEmphasisEdgeV3Info(3, spp, info);
    Kdi::Rasto::CEmphasisEdge stage;
    runStage(state, stage, spp, &info);
}
BENCHMARK(BM_EmphasisEdge)->Arg(1)->Arg(3)->ArgName("spp")->Unit(benchmark::kMillisecond);

void BM_GRC(benchmark::State& state) {
    const int32_t spp = int32_t(state.range(0));
    Kdi::Rasto::tagGRCINFO info{};
    info.ulSize = Kdi::Rasto::kGRCInfoSize;
    info.ucBrightness = 140;
    info.ucContrast = 160;
    Kdi::Rasto::CGRC stage;
    stage.setMode(spp == 3 ? Kdi::Rasto::kColorModeColor : Kdi::Rasto::kColorModeGray, false, false);
    runStage(state, stage, spp, &info);
}
BENCHMARK(BM_GRC)->Arg(1)->Arg(3)->ArgName("spp")->Unit(benchmark::kMillisecond);

void BM_DropOutColor(benchmark::State& state) {
    Kdi::Rasto::tagDROPOUTCOLORINFO info{};
    info.ulSize = Kdi::Rasto::kColorChannelInfoSize;
    info.ulColor = 1;
    Kdi::Rasto::CDropOutColor stage;
    runStage(state, stage, 3, &info);
}
BENCHMARK(BM_DropOutColor)->Unit(benchmark::kMillisecond);

#ifdef QX_BENCH_OPENCV
cv::Mat makeMat(int32_t spp) {
    static const std::vector<uint8_t> gray = makePageBytes(1);
    static const std::vector<uint8_t> colour = makePageBytes(3);
    cv::Mat m(kHeight, kWidth, spp == 1 ? CV_8UC1 : CV_8UC3);
    std::memcpy(m.data, (spp == 1 ? gray : colour).data(), m.total() * m.elemSize());
    return m;
}

// OpenCV's thread count for one benchmark (0 keeps its default).
class OpenCVThreads {
public:
    explicit OpenCVThreads(int64_t threads) : m_default(cv::getNumThreads()) {
        if (threads > 0)
            cv::setNumThreads(int(threads));
    }
    ~OpenCVThreads() { cv::setNumThreads(m_default); }

private:
    int m_default;
};

// range(0): samples per pixel; range(1): OpenCV threads (0 = its default).
template <class Op> void runOpenCV(benchmark::State& state, Op op) {
    OpenCVThreads threads(state.range(1));
    cv::Mat src = makeMat(int32_t(state.range(0)));
    cv::Mat dst;
    for (auto _ : state) {
        op(src, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    reportRate(state);
}

void BM_OpenCV_filter2D(benchmark::State& state) {
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    runOpenCV(state, [&](const cv::Mat& src, cv::Mat& dst) { cv::filter2D(src, dst, -1, kernel); });
}

void BM_OpenCV_LUT(benchmark::State& state) {
    cv::Mat lut(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        lut.at<uint8_t>(i) = uint8_t(255 - i);
    runOpenCV(state, [&](const cv::Mat& src, cv::Mat& dst) { cv::LUT(src, lut, dst); });
}

// One and three samples per pixel, on one thread and on OpenCV's default.
void openCVCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"spp", "threads"})->Unit(benchmark::kMillisecond);
    for (int64_t threads : {1, 0})
        for (int64_t spp : {1, 3})
            b->Args({spp, threads});
}
BENCHMARK(BM_OpenCV_filter2D)->Apply(openCVCases);
BENCHMARK(BM_OpenCV_LUT)->Apply(openCVCases);
#endif

} // namespace

BENCHMARK_MAIN();
