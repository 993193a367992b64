// A two-sided A4 300 dpi colour page as the scanner sends it (full sensor
// width, 10 mm extra above and below), split and decoded by the raw-data
// collector, beside decoding the two sides' own streams directly.
#include "JpegStreamBuilder.h"
#include "frame/IPBase.h"
#include "frame/Img.h"
#include "pipeline/CollectArrayForJpeg.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <random>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

constexpr int kDpi = 300;
constexpr int kSensorWidth = 10208 * kDpi / 1200;            // full sensor width in pixels
constexpr int kPageLines = (297 + 2 * 10) * kDpi * 10 / 254; // A4 length plus two 10 mm margins
constexpr int kPaperWidth = 210 * kDpi * 10 / 254;           // A4 width
constexpr int kQuality = 80;

// Off-white paper with text-like strokes, rules and a photo block, on the
// darker platen where the sensor sees past the paper.
std::vector<uint8_t> sidePage(unsigned seed) {
    std::vector<uint8_t> px(size_t(kSensorWidth) * kPageLines * 3);
    std::mt19937 rng(seed);
    const int left = (kSensorWidth - kPaperWidth) / 2, top = 10 * kDpi * 10 / 254;
    for (int y = 0; y < kPageLines; ++y) {
        const bool onPaperRows = y >= top && y < kPageLines - top;
        const bool textLine = (y / 40) % 2 == 0 && y % 40 > 8;
        const bool rule = y % 600 == 0;
        for (int x = 0; x < kSensorWidth; ++x) {
            uint8_t* p = &px[(size_t(y) * kSensorWidth + x) * 3];
            if (!onPaperRows || x < left || x >= left + kPaperWidth) {
                p[0] = p[1] = p[2] = uint8_t(60 + rng() % 6);
                continue;
            }
            int v = 238 + int(rng() % 10);
            if (rule || (textLine && ((x / 7 + y / 3) % 5 == 0 || x % 23 < 2)))
                v = 25 + int(rng() % 30);
            const bool photo = x > 600 && x < 1900 && y > 1500 && y < 2600;
            for (int c = 0; c < 3; ++c)
                p[c] =
                    photo ? uint8_t((x * (c + 1) / 7 + y / 5 + int(rng() % 20)) & 0xFF) : uint8_t(v - c * 3);
        }
    }
    return px;
}

struct Streams {
    std::vector<uint8_t> duplex, front, back;
};

const Streams& streams() {
    static const Streams s = [] {
        const std::vector<uint8_t> f = sidePage(1), b = sidePage(2);
        const qxsim::SidePixels fs{f.data(), kSensorWidth, kPageLines, 0, 3, kDpi};
        const qxsim::SidePixels bs{b.data(), kSensorWidth, kPageLines, 0, 3, kDpi};
        return Streams{qxsim::buildDuplexJpeg(fs, bs, kQuality), qxsim::buildSimplexJpeg(fs, kQuality, 1),
                       qxsim::buildSimplexJpeg(bs, kQuality, 1)};
    }();
    return s;
}

void setRate(benchmark::State& state) {
    const double pixels = 2.0 * kSensorWidth * kPageLines;
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CollectorSplitAndDecode(benchmark::State& state) {
    const std::vector<uint8_t>& stream = streams().duplex;
    tagCOLLECTARRAYINFO info{kCollectArrayInfoSize, {0, 0, 0}, kSensorWidth, kPageLines, 0};
    CCollectArrayForJpeg collector(true);
    for (auto _ : state) {
        CImg raw;
        raw.createJpg(2 * kSensorWidth, 8, 3, kDpi, kDpi, uint32_t(stream.size()));
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(raw)->pImg, stream.data(), stream.size());
        if (collector.IPInterface(raw, &info) != kIPDone)
            state.SkipWithError("split failed");
        CImg back;
        collector.getBackImage(back);
        benchmark::DoNotOptimize(static_cast<Kdi::tagIMAGEINFO*>(back)->pImg);
    }
    setRate(state);
}

std::vector<uint8_t> decodeDirect(const std::vector<uint8_t>& jpg) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpg.data(), jpg.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    const size_t stride = size_t(d.output_width) * d.output_components;
    std::vector<uint8_t> out(stride * d.output_height);
    JSAMPROW rows[16];
    while (d.output_scanline < d.output_height) {
        for (int i = 0; i < 16; ++i)
            rows[i] = out.data() + stride * std::min<size_t>(d.output_scanline + i, d.output_height - 1);
        jpeg_read_scanlines(&d, rows, 16);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

void BM_DirectDecodeOfBothSides(benchmark::State& state) {
    const Streams& s = streams();
    for (auto _ : state) {
        // Both sides live until the page is done, as they do in the collector.
        const std::vector<uint8_t> front = decodeDirect(s.front);
        const std::vector<uint8_t> back = decodeDirect(s.back);
        benchmark::DoNotOptimize(front.data());
        benchmark::DoNotOptimize(back.data());
    }
    setRate(state);
}

BENCHMARK(BM_CollectorSplitAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDecodeOfBothSides)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
