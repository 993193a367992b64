// An A4 300 dpi gray page (text-like strokes on an uneven, grainy background)
// binarised by the fixed slice, error diffusion, the adaptive-region kind and
// edge extraction, beside OpenCV's threshold followed by packing to 1 bit per
// pixel, and its adaptiveThreshold. Counters give megapixels per second.
#include "filters/KdiIp/BinalizeHandle.h"
#include "frame/CpuFeatures.h"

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

constexpr int32_t kWidth = 2480; // A4 at 300 dpi
constexpr int32_t kHeight = 3508;
constexpr int32_t kSlice = 132; // the stage's slice at the default brightness
constexpr int32_t kContrast = 128;
constexpr int32_t kTextSlice = 123; // kind 8's first slice at the default brightness

// Built on the first call and shared by the later ones. The fixed seed repeats the same page from
// run to run, but the order of the random draws is part of the result: adding or moving one
// changes everything drawn after it. The standard does not fix the algorithm of
// uniform_int_distribution, so strokes can differ between standard libraries.
const std::vector<uint8_t>& Page() {
    static const std::vector<uint8_t> page = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight);
        std::mt19937 rng(42);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Paper from 165 to 235 across the page, with grain.
                const int32_t base = 165 + 70 * (x + y) / (kWidth + kHeight);
                // The grain is -10 to 10, so paper stays within 155 to 244. That is above kSlice
                // (132), and the ink of 15 to 90 is below it, so a fixed slice separates the two.
                p[static_cast<size_t>(y) * kWidth + x] =
                    static_cast<uint8_t>(std::clamp(base + static_cast<int32_t>(rng() % 21) - 10, 0, 255));
            }
        // Text lines of letter-like bars, 3 pixels thick.
        std::uniform_int_distribution<int32_t> len(6, 30), ink(15, 90);
        // Bars reach at most 30 pixels down or across from (x, ly), so the bounds of 40 keep each
        // one inside the page margins and the unchecked writes below inside the buffer.
        for (int32_t ly = 120; ly + 40 < kHeight - 120; ly += 48)
            for (int32_t x = 150; x + 40 < kWidth - 150;) {
                const int32_t l = len(rng);
                const bool vertical = rng() % 3 != 0;
                const uint8_t v = static_cast<uint8_t>(ink(rng));
                for (int32_t k = 0; k < l; ++k)
                    for (int32_t t = 0; t < 3; ++t) {
                        const int32_t px = vertical ? x + t : x + k;
                        const int32_t py = vertical ? ly + k % 30 : ly + 14 + t;
                        p[static_cast<size_t>(py) * kWidth + px] = v;
                    }
                // A vertical bar takes 5 columns, 3 of ink and 2 clear; a horizontal one takes its
                // length. Up to 8 more are added, so a horizontal bar of 20 with a draw of 4 moves
                // x by 24.
                x += (vertical ? 5 : l) + static_cast<int32_t>(rng() % 9);
            }
        return p;
    }();
    return page;
}

// The image size is sync * height: 2480 * 3508 = 8699840 bytes for the gray page, 310 * 3508 =
// 1087480 for the 1-bit one.
tagKDIIMAGEINFO Record(uint8_t* p, int32_t sync, int32_t bps) {
    return {52, p, 0, 0, kWidth, kHeight, sync, static_cast<uint32_t>(sync) * kHeight, bps, 1, 0, 300, 300};
}

// The counter is given the work of one iteration, about 8.7 megapixels, and the library scales it
// by the iteration count and divides by time. At 10 ms an iteration it shows about 870.
void SetRate(benchmark::State& state) {
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// Shared body of the binarising benchmarks. With plain set, vector code is switched off for the
// run; the switch is not local to this call, so it is turned on again at the end for the
// benchmarks that follow.
void RunKind(benchmark::State& state, int32_t method, int32_t slice, int32_t curSlice, bool plain) {
    std::vector<uint8_t> src = Page();
    const int32_t sync = (kWidth + 7) / 8;
    std::vector<uint8_t> dst(static_cast<size_t>(sync) * kHeight);
    tagKDIIMAGEINFO s = Record(src.data(), kWidth, 8);
    tagKDIIMAGEINFO d = Record(dst.data(), sync, 1);
    Kdi::Rasto::SetVectorCode(!plain);
    for (auto _ : state) {
        // The info is made anew and released within each pass, so the setup and release of
        // whatever the call attaches to it count in the time. The release has to come before info
        // goes out of scope.
        tagBINFUNCINFO info{kBinFuncInfoSize, method, slice, curSlice, 0, nullptr};
        benchmark::DoNotOptimize(BinalizeRectEx(&d, &s, &info));
        ReleaseBinalizeHandle(&info);
        benchmark::ClobberMemory();
    }
    Kdi::Rasto::SetVectorCode(true);
    SetRate(state);
}

void BM_FixedSlice(benchmark::State& state) {
    RunKind(state, kBinSlice, kSlice, kSlice, false);
}
void BM_FixedSlicePlain(benchmark::State& state) {
    RunKind(state, kBinSlice, kSlice, kSlice, true);
}
void BM_ErrorDiffusion(benchmark::State& state) {
    RunKind(state, kBinErrorDiffusion, kSlice, kSlice, false);
}
// The adaptive kinds get the first slice and the contrast as their two levels, where the fixed
// slice and error diffusion get kSlice twice.
void BM_AdaptRegion(benchmark::State& state) {
    RunKind(state, kBinAdaptRegion, kTextSlice, kContrast, false);
}
void BM_AdaptRegionPlain(benchmark::State& state) {
    RunKind(state, kBinAdaptRegion, kTextSlice, kContrast, true);
}
void BM_ExtractEdge(benchmark::State& state) {
    RunKind(state, kBinExtractEdge, kTextSlice, kContrast, false);
}
void BM_ExtractEdgePlain(benchmark::State& state) {
    RunKind(state, kBinExtractEdge, kTextSlice, kContrast, true);
}

BENCHMARK(BM_FixedSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedSlicePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptRegionPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractEdge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractEdgePlain)->Unit(benchmark::kMillisecond);

#if defined(QX_BENCH_OPENCV)
// 0/255 bytes to 1 bit per pixel, most significant bit first, eight at a time.
void Pack(const cv::Mat& mask, std::vector<uint8_t>& out) {
    const int32_t sync = (mask.cols + 7) / 8;
    for (int32_t y = 0; y < mask.rows; ++y) {
        const uint8_t* m = mask.ptr<uint8_t>(y);
        uint8_t* o = out.data() + static_cast<size_t>(y) * sync;
        int32_t x = 0;
        for (; x + 8 <= mask.cols; x += 8) {
            // The multiplication moves the low bit of byte i to bit 63 - i. This relies on a
            // little-endian load, where m[x] is the lowest byte: 255 in the first and last of the
            // eight and 0 between gives 0x81.
            uint64_t v;
            std::memcpy(&v, m + x, 8);
            // One bit of each byte gathered into the top byte, byte 0 highest.
            o[x / 8] = static_cast<uint8_t>(((v & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
        }
        // The last 1 to 7 pixels of a row fill their byte from the top and leave the rest 0. With
        // 10 columns, pixels 8 and 9 become bits 7 and 6 of byte 1. A width of 2480 divides by 8
        // and skips this.
        if (x < mask.cols) {
            uint8_t b = 0;
            for (int32_t i = 0; x + i < mask.cols; ++i)
                b |= static_cast<uint8_t>((m[x + i] & 1) << (7 - i));
            o[x / 8] = b;
        }
    }
}

// The Mat wraps the buffer without copying or owning it, so the buffer is static to outlive the
// returned header. All callers share it and must use it as a source, never as a destination.
cv::Mat CvPage() {
    static std::vector<uint8_t> copy = Page();
    return cv::Mat(kHeight, kWidth, CV_8UC1, copy.data());
}

void BM_CvThreshold(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat src = CvPage();
    cv::Mat mask;
    for (auto _ : state) {
        // THRESH_BINARY_INV marks values at or below the threshold, so kSlice - 1 marks 131 and
        // darker, that is, everything under 132.
        cv::threshold(src, mask, kSlice - 1, 255, cv::THRESH_BINARY_INV);
        benchmark::DoNotOptimize(mask.data);
    }
    SetRate(state);
}

void BM_CvThresholdPack(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat src = CvPage();
    cv::Mat mask;
    std::vector<uint8_t> out(static_cast<size_t>((kWidth + 7) / 8) * kHeight);
    // The mask and output are reused between passes. The time above that of BM_CvThreshold is the
    // cost of packing.
    for (auto _ : state) {
        cv::threshold(src, mask, kSlice - 1, 255, cv::THRESH_BINARY_INV);
        Pack(mask, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_CvAdaptiveThreshold(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat src = CvPage();
    cv::Mat mask;
    // A pixel is marked when it is at or below its window's mean less 10: with a mean of 200, at
    // 190 or darker. The result stays at one byte per pixel, so no packing is included.
    for (auto _ : state) {
        // A 31-pixel mean window (about 2.6 mm) and an offset of 10 levels.
        cv::adaptiveThreshold(src, mask, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 31, 10);
        benchmark::DoNotOptimize(mask.data);
    }
    SetRate(state);
}

BENCHMARK(BM_CvThreshold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvThresholdPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvAdaptiveThreshold)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
