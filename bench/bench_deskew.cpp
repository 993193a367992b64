// Deskew of an A4 300 dpi page (colour and gray) by 3 degrees through the
// rotator's whole-page call, beside OpenCV's bilinear warpAffine on one
// thread on the same page, and through the pipeline's deskew stage (a new
// page each time, the platen colour around the document); and the quarter
// and half turns of the pipeline stage beside cv::rotate.
#include "frame/Img.h"
#include "geometry/KdiIp/RotateImage.h"
#include "geometry/Rotate90x.h"
#include "geometry/SkewCorrection.h"
#include "pipeline/Shading.h"

#include <benchmark/benchmark.h>

#ifdef QX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace Kdi::Rasto;

namespace {

// Times straightening and right-angle turning of a synthetic page through the rotator, the
// pipeline stages and, where QX_BENCH_OPENCV is defined, OpenCV. scanPixels makes the picture, and
// Deskew turns the paper's four corners into a rotation request with matching buffers. deskew,
// skewStage and cvDeskew take their geometry from that one request, so they straighten the same
// sheet. The turns start from an upright page and feed each result back in as the next input. Test
// pictures are made outside the timed part.
constexpr int32_t kPaperWidth = 2480, kPaperLines = 3508; // A4 at 300 dpi
constexpr int32_t kScanWidth = 2700, kScanLines = 3700;   // the turned sheet on the belt
constexpr double kAngle = 3.0 * 3.14159265358979323846 / 180.0;
constexpr int32_t kLeft = 120, kTop = 30;

// A scan with a text-like texture, the same bytes every run.
std::vector<uint8_t> scanPixels(int spp, int32_t width, int32_t lines) {
    std::vector<uint8_t> p(size_t(width) * lines * spp);
    std::mt19937 random(7);
    for (int32_t y = 0; y < lines; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < spp; ++c)
                p[(size_t(y) * width + x) * spp + c] = uint8_t(
                    ((y / 3) % 13 == 0 && (x / 5) % 7 != 0) ? 30 + (random() & 15) : 230 + (random() & 15));
    return p;
}

// src and dst hold bare pointers into scan and out, so a copied Deskew would still point at the
// original's vectors. Build it in place and leave both vectors at their size afterwards.
struct Deskew {
    int spp;
    std::vector<uint8_t> scan, out;
    tagKDIIMAGEINFO src{}, dst{};
    tagROTATEINFO request{};

    explicit Deskew(int s) : spp(s), scan(scanPixels(s, kScanWidth, kScanLines)) {
        const double c = std::cos(kAngle), sn = std::sin(kAngle);
        // Turns a paper point (u, v) by kAngle about the paper's top-left corner and places it in
        // the scan. at(0, 0) gives (120, 170); at(2480, 0) gives (120 + 2476.6, 170 + 129.8),
        // rounded to (2597, 300).
        auto at = [&](double u, double v) {
            return Kdi::tagPOINT{int32_t(std::lround(kLeft + u * c - v * sn)),
                                 int32_t(std::lround(kTop + 140 + u * sn + v * c))};
        };
        request.ulSize = kRotateInfoSize;
        request.ptLeftTop = at(0, 0);
        request.ptRightTop = at(kPaperWidth, 0);
        request.ptLeftBottom = at(0, kPaperLines);
        request.ptRightBottom = at(kPaperWidth, kPaperLines);
        request.lBitsPerPixel = 8 * spp;
        request.lSrcWidth = kScanWidth;
        request.bInterpolate = 1;
        request.bWholePage = 1;
        // Supplies lDstWidth and lDstHeight, so it has to run after the corners are set and before
        // out is sized and dst is filled.
        GetRotateImagePaperSize(&request);
        out.resize(size_t(request.lDstWidth) * request.lDstHeight * spp);
        src = {52, scan.data(), 0, 0,   kScanWidth, kScanLines, kScanWidth * spp, uint32_t(scan.size()),
               8,  spp,         0, 300, 300};
        dst = {52,
               out.data(),
               0,
               0,
               request.lDstWidth,
               request.lDstHeight,
               request.lDstWidth * spp,
               uint32_t(out.size()),
               8,
               spp,
               0,
               300,
               300};
    }
};

void deskew(benchmark::State& state, int spp) {
    Deskew d(spp);
    for (auto _ : state) {
        // The rotator takes the request by non-const pointer; a new copy each pass keeps anything
        // written there out of the next one.
        tagROTATEINFO r = d.request;
        if (RotateImagePage(&d.src, &d.dst, &r) != 0)
            state.SkipWithError("rotation failed");
        benchmark::DoNotOptimize(d.out.data());
    }
    // Each pass counts as the paper's 2480 x 3508 = 8.7 million pixels, whatever the destination's
    // size. cvDeskew counts the same, so the two rates compare directly.
    state.counters["Mpixel/s"] = benchmark::Counter(double(kPaperWidth) * kPaperLines / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DeskewColour3Degrees(benchmark::State& state) {
    deskew(state, 3);
}
void BM_DeskewGray3Degrees(benchmark::State& state) {
    deskew(state, 1);
}

// The stage as the pipeline runs it: on the page the stage before made, into
// a page of its own.
void skewStage(benchmark::State& state, int spp) {
    const Deskew d(spp);
    CImg platenLine, scan;
    platenLine.createImg(8, 1, 8, spp, 0, 300, 300);
    // The platen is one line of 8 pixels at level 236, filled before makeShadingData reads it.
    std::memset(static_cast<Kdi::tagIMAGEINFO*>(platenLine)->pImg, 236, size_t(8 * spp));
    QXT72::CShading shading;
    shading.makeShadingData(platenLine);
    scan.createImg(kScanWidth, kScanLines, 8, spp, 0, 300, 300);
    // Copying in one block needs the image's rows to be packed like the vector's, at 2700 or 8100
    // bytes a line.
    std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(scan)->pImg, d.scan.data(), d.scan.size());
    tagSKEWCORRECTIONINFO record{};
    record.LeftTop = d.request.ptLeftTop;
    record.RightTop = d.request.ptRightTop;
    record.LeftBottom = d.request.ptLeftBottom;
    record.RightBottom = d.request.ptRightBottom;
    record.vectorSlant = {1, 0};
    record.bAutoSize = 1;
    // The record only points at shading, which therefore has to outlive the loop.
    record.pShading = &shading;
    CSkewCorrection stage;
    for (auto _ : state) {
        // The stage leaves its result in the image it is given, so each pass starts again from the
        // skewed scan; otherwise the second would work on an already straightened page. Making the
        // copy is not timed.
        state.PauseTiming();
        CImg page = scan;
        tagSKEWCORRECTIONINFO r = record;
        state.ResumeTiming();
        if (stage.IPInterface(page, &r) != kIPDone)
            state.SkipWithError("the stage failed");
        benchmark::DoNotOptimize(static_cast<Kdi::tagIMAGEINFO*>(page)->pImg);
    }
}

void BM_SkewStageColour3Degrees(benchmark::State& state) {
    skewStage(state, 3);
}
void BM_SkewStageGray3Degrees(benchmark::State& state) {
    skewStage(state, 1);
}

CImg page(int spp) {
    CImg p;
    p.createImg(kPaperWidth, kPaperLines, 8, spp, 0, 300, 300);
    const std::vector<uint8_t> pixels = scanPixels(spp, kPaperWidth, kPaperLines);
    std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(p)->pImg, pixels.data(), pixels.size());
    return p;
}

// At 90 degrees the page alternates between 2480 x 3508 and 3508 x 2480, so the figure averages
// both shapes. At 180 it keeps its shape, and every second pass brings the first picture back.
void turn(benchmark::State& state, int spp, int32_t degree) {
    CImg p = page(spp);
    CRotate90x stage;
    tagROTATE90XINFO info{kRotate90xInfoSize, degree};
    for (auto _ : state) {
        // Each turn works on the last one's result: the page keeps its size in pixels.
        if (stage.IPInterface(p, &info) != kIPDone)
            state.SkipWithError("turn failed");
        benchmark::DoNotOptimize(static_cast<Kdi::tagIMAGEINFO*>(p)->pImg);
    }
}

void BM_Turn90Colour(benchmark::State& state) {
    turn(state, 3, 90);
}
void BM_Turn90Gray(benchmark::State& state) {
    turn(state, 1, 90);
}
void BM_Turn180Colour(benchmark::State& state) {
    turn(state, 3, 180);
}
void BM_Turn180Gray(benchmark::State& state) {
    turn(state, 1, 180);
}

BENCHMARK(BM_DeskewColour3Degrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewGray3Degrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkewStageColour3Degrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkewStageGray3Degrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn90Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn90Gray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn180Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn180Gray)->Unit(benchmark::kMillisecond);

#ifdef QX_BENCH_OPENCV
void cvDeskew(benchmark::State& state, int spp) {
    cv::setNumThreads(1);
    Deskew d(spp);
    // This Mat wraps d.scan without copying it, so d has to live as long as src.
    const cv::Mat src(kScanLines, kScanWidth, spp == 3 ? CV_8UC3 : CV_8UC1, d.scan.data());
    cv::Mat out(d.request.lDstHeight, d.request.lDstWidth, spp == 3 ? CV_8UC3 : CV_8UC1);
    // Destination (u, v) samples the scan at top-left + R(angle)(u, v).
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    // WARP_INVERSE_MAP makes OpenCV take m as destination to source. It sends (2480, 0) to
    // (2596.6, 299.8), the request's right-top corner before rounding.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << c, -s, d.request.ptLeftTop.x, s, c, d.request.ptLeftTop.y);
    for (auto _ : state) {
        cv::warpAffine(src, out, m, out.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(kPaperWidth) * kPaperLines / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CvWarpAffineColour3Degrees(benchmark::State& state) {
    cvDeskew(state, 3);
}
void BM_CvWarpAffineGray3Degrees(benchmark::State& state) {
    cvDeskew(state, 1);
}

void cvTurn(benchmark::State& state, int spp, cv::RotateFlags flag) {
    cv::setNumThreads(1);
    const std::vector<uint8_t> pixels = scanPixels(spp, kPaperWidth, kPaperLines);
    // The Mat constructor wants a non-const pointer, but a is only read, by the clone below. The
    // clone owns its memory, which matters because later passes write into it.
    cv::Mat a(kPaperLines, kPaperWidth, spp == 3 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(pixels.data()));
    cv::Mat src = a.clone(), dst;
    for (auto _ : state) {
        cv::rotate(src, dst, flag);
        // The swap makes the result the next input and the old input the next target. That target
        // already has the shape the next turn needs, so only the first pass allocates.
        std::swap(src, dst);
        benchmark::DoNotOptimize(src.data);
    }
}

void BM_CvRotate90Colour(benchmark::State& state) {
    cvTurn(state, 3, cv::ROTATE_90_CLOCKWISE);
}
void BM_CvRotate90Gray(benchmark::State& state) {
    cvTurn(state, 1, cv::ROTATE_90_CLOCKWISE);
}
void BM_CvRotate180Colour(benchmark::State& state) {
    cvTurn(state, 3, cv::ROTATE_180);
}
void BM_CvRotate180Gray(benchmark::State& state) {
    cvTurn(state, 1, cv::ROTATE_180);
}

BENCHMARK(BM_CvWarpAffineColour3Degrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvWarpAffineGray3Degrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvRotate90Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvRotate90Gray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvRotate180Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvRotate180Gray)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
