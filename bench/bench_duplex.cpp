// A two-sided A4 300 dpi colour page as the scanner sends it, split and
// decoded by the raw-data collector, beside decoding the two sides' own
// streams directly.
#include "JpegStreamBuilder.h"
#include "ScannerPage.h"
#include "frame/IPBase.h"
#include "frame/Img.h"
#include "pipeline/CollectArrayForJpeg.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

using namespace bench_page;

// Measures what the collector's splitting costs over plain JPEG decoding. streams() codes two
// generated sides once, both as one interleaved duplex stream and as two single-side streams of
// the same pixels and quality. One benchmark passes the duplex stream through the collector and
// fetches the back image; the other decodes the two single streams with libjpeg. Both report their
// rate through setRate.
struct Streams {
    std::vector<uint8_t> duplex, front, back;
};

const Streams& streams() {
    // Built on the first call and then kept. Both benchmarks call streams() before their loops, so
    // the coding is never timed.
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
    // One pass handles both sides, hence the factor 2; written as 2.0, it also makes the whole
    // product a double.
    const double pixels = 2.0 * kSensorWidth * kPageLines;
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CollectorSplitAndDecode(benchmark::State& state) {
    const std::vector<uint8_t>& stream = streams().duplex;
    tagCOLLECTARRAYINFO info{kCollectArrayInfoSize, {0, 0, 0}, kSensorWidth, kPageLines, 0};
    CCollectArrayForJpeg collector(true);
    for (auto _ : state) {
        CImg raw;
        // The raw image is two sensor widths across because the stream carries both sides.
        // Creating it and copying the stream in are part of the timed work.
        raw.createJpg(2 * kSensorWidth, 8, 3, kDpi, kDpi, uint32_t(stream.size()));
        std::memcpy(static_cast<Kdi::tagIMAGEINFO*>(raw)->pImg, stream.data(), stream.size());
        if (collector.IPInterface(raw, &info) != kIPDone)
            state.SkipWithError("split failed");
        // The back side is fetched by a call of its own, which has to follow the split.
        CImg back;
        collector.getBackImage(back);
        benchmark::DoNotOptimize(static_cast<Kdi::tagIMAGEINFO*>(back)->pImg);
    }
    setRate(state);
}

std::vector<uint8_t> decodeDirect(const std::vector<uint8_t>& jpg) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which can itself report
    // errors. The standard one ends the process on a fatal error, so no return codes are checked
    // here.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpg.data(), jpg.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    const size_t stride = size_t(d.output_width) * d.output_components;
    std::vector<uint8_t> out(stride * d.output_height);
    JSAMPROW rows[16];
    while (d.output_scanline < d.output_height) {
        // Near the end, the spare pointers are held at the last row so that they stay inside out.
        // With 100 rows and 96 done, the pointers go to rows 96 to 99 and then 12 more times to
        // 99.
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
