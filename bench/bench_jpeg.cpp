// A4 pages at 300 dpi coded to JPEG and back, once through the image class
// and its coder wrappers, once by calling libjpeg directly with the same
// settings (fast integer DCT, forced baseline, density in dpi).
#include "frame/Img.h"
#include "frame/ImgJpg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

using Kdi::tagIMAGEINFO;
using Kdi::Rasto::CImg;
using Kdi::Rasto::CImgJpg;

namespace {

// Compares three routes for coding and decoding the same page: the image class, its coder wrappers
// and bare libjpeg. page() draws a gray or colour page once and keeps it, and jpegPage() keeps the
// coded form of it that the decoding benchmarks read. Each benchmark takes the samples per pixel
// from its argument and ends in setRate, so the rates share one pixel count. The gap between the
// class and wrapper figures is bookkeeping; the gap between wrappers and libjpeg is the wrappers'
// own cost.
constexpr int32_t kWidth = 2480; // A4 at 300 dpi
constexpr int32_t kHeight = 3508;
constexpr int32_t kDpi = 300;
constexpr int kQuality = 80; // a typical page quality

// Needs a non-const image, which is why benchmarks that only hold a const page make a CImg of
// their own before calling it.
tagIMAGEINFO& rec(CImg& img) {
    return *static_cast<tagIMAGEINFO*>(img);
}

// Text-like dark strokes on a light, slightly noisy paper with a photo
// block, so the coder sees what a scanned page gives it.
const CImg& page(int32_t spp) {
    // The samples per pixel index the array directly, so 1 and 3 use slots 1 and 3. A filled slot
    // is returned as it is, and callers must not change it.
    static CImg pages[4];
    CImg& img = pages[spp];
    if (!img.isNull()) {
        return img;
    }
    img.createImg(kWidth, kHeight, 8, spp, 0, kDpi, kDpi);
    std::mt19937 rng(1234);
    const tagIMAGEINFO& r = rec(img);
    for (int32_t y = 0; y < kHeight; ++y) {
        unsigned char* line = r.pImg + std::size_t(y) * r.lSync;
        // Text fills rows 9 to 39 of each 80: row 39 has strokes, rows 40 to 88 are blank paper,
        // and row 89 starts the next band.
        const bool textLine = (y / 40) % 2 == 0 && y % 40 > 8;
        for (int32_t x = 0; x < kWidth; ++x) {
            int v = 235 + int(rng() % 12);
            // Two patterns overlap here: slanted strokes 7 pixels wide that shift as y grows, and
            // upright ones 2 pixels wide every 23.
            if (textLine && ((x / 7 + y / 3) % 5 == 0 || (x % 23) < 2)) {
                v = 20 + int(rng() % 30);
            }
            const bool photo = x > 400 && x < 1800 && y > 1500 && y < 2600;
            for (int32_t s = 0; s < spp; ++s) {
                // The ramp wraps at 256 and is steeper in each further channel, which gives the
                // photo colour. At x = 700, y = 2000 the sums are 500, 600 and 700 before noise,
                // stored as 244, 88 and 188. Outside the photo the channels are equal.
                const int value = photo ? (x * (s + 1) / 7 + y / 5 + int(rng() % 20)) & 0xFF : v;
                line[std::size_t(x) * spp + s] = static_cast<unsigned char>(value);
            }
        }
    }
    return img;
}

const CImg& jpegPage(int32_t spp) {
    static CImg jpegs[4];
    CImg& jpeg = jpegs[spp];
    // Coded once per sample count, so the decoding benchmarks read identical bytes.
    if (jpeg.isNull()) {
        jpeg = page(spp);
        jpeg.convertToJpg(kQuality);
    }
    return jpeg;
}

void setRate(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Compress_CImg(benchmark::State& state) {
    const int32_t spp = static_cast<int32_t>(state.range(0));
    const CImg& raw = page(spp);
    for (auto _ : state) {
        // convertToJpg replaces the picture in place, so each pass needs a raw page again; making
        // that copy is not timed.
        state.PauseTiming();
        CImg work(raw);
        state.ResumeTiming();
        if (!work.convertToJpg(kQuality)) {
            state.SkipWithError("convertToJpg failed");
            // A range-for benchmark loop does not stop by itself after SkipWithError, so the break
            // is needed.
            break;
        }
        benchmark::DoNotOptimize(rec(work).tImageSize);
        // After the conversion tImageSize is the coded size. The counter is overwritten on each
        // pass and the last value is reported.
        state.counters["JPEG kB"] = rec(work).tImageSize / 1024.0;
        state.PauseTiming();
        work.deleteImg();
        state.ResumeTiming();
    }
    setRate(state);
}

// The coder wrappers alone, into a block of the caller's as the image class
// uses them, to tell their cost from the image bookkeeping.
void BM_Compress_Coder(benchmark::State& state) {
    const int32_t spp = static_cast<int32_t>(state.range(0));
    CImg source(page(spp));
    const tagIMAGEINFO& r = rec(source);
    for (auto _ : state) {
        // The block is as large as the raw page, and outSize tells the coder so. The unique_ptr
        // frees it on the failing path too.
        std::unique_ptr<unsigned char, decltype(&std::free)> block(
            static_cast<unsigned char*>(std::malloc(r.tImageSize)), &std::free);
        unsigned char* out = block.get();
        unsigned long outSize = r.tImageSize;
        jpeg_compress_struct coder{};
        jpeg_error_mgr err{};
        jmp_buf jump;
        createErrorMgr(&coder, &err, &jump);
        // The three steps run strictly in this order, and a failure in one skips those after it.
        if (initJpegCompress(&coder, &out, &outSize, kQuality, kWidth, kHeight, spp, kDpi, kDpi) != 0 ||
            compressToJpegFile(&coder, r.lSync, kHeight, r.pImg) != 0 || termJpegCompress(&coder) != 0) {
            state.SkipWithError("coding failed");
            break;
        }
        benchmark::DoNotOptimize(outSize);
    }
    setRate(state);
}

void BM_Compress_Direct(benchmark::State& state) {
    const int32_t spp = static_cast<int32_t>(state.range(0));
    CImg source(page(spp));
    const tagIMAGEINFO& r = rec(source);
    // The row table is built once, outside the timing; it points into source, which has to stay
    // alive and unchanged.
    std::vector<JSAMPROW> rows(kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        rows[y] = r.pImg + std::size_t(y) * r.lSync;
    }
    for (auto _ : state) {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        // Given a null buffer, jpeg_mem_dest allocates and grows one with malloc.
        // jpeg_destroy_compress does not release it, so the free at the end of the pass is
        // required.
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        jpeg_mem_dest(&cinfo, &out, &outSize);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = spp;
        cinfo.in_color_space = spp == 3 ? JCS_RGB : JCS_GRAYSCALE;
        // This reads in_color_space and resets the other coding parameters, so the colour space is
        // set before it and the DCT method, density and quality after it.
        jpeg_set_defaults(&cinfo);
        cinfo.dct_method = JDCT_IFAST;
        cinfo.density_unit = 1;
        cinfo.X_density = kDpi;
        cinfo.Y_density = kDpi;
        jpeg_set_quality(&cinfo, kQuality, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        // Offers all the remaining rows in one call; the loop covers the case where libjpeg takes
        // fewer than offered.
        while (cinfo.next_scanline < cinfo.image_height) {
            jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline,
                                 cinfo.image_height - cinfo.next_scanline);
        }
        // Finishing writes out the last bytes and sets out and outSize, so neither is final before
        // this call.
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        benchmark::DoNotOptimize(outSize);
        std::free(out);
    }
    setRate(state);
}

void BM_Decompress_CImg(benchmark::State& state) {
    const int32_t spp = static_cast<int32_t>(state.range(0));
    const CImg& jpeg = jpegPage(spp);
    for (auto _ : state) {
        // Decompress turns the image it is given into pixels, so each pass starts from a new,
        // untimed copy of the JPEG.
        state.PauseTiming();
        CImg work(jpeg);
        state.ResumeTiming();
        if (!CImgJpg::Decompress(work, kHeight)) {
            state.SkipWithError("Decompress failed");
            break;
        }
        benchmark::DoNotOptimize(rec(work).pImg[0]);
    }
    setRate(state);
}

// The coder wrappers alone, into a block that is not cleared first.
void BM_Decompress_Coder(benchmark::State& state) {
    const int32_t spp = static_cast<int32_t>(state.range(0));
    CImg jpeg(jpegPage(spp));
    const tagIMAGEINFO& j = rec(jpeg);
    for (auto _ : state) {
        jpeg_decompress_struct coder{};
        jpeg_error_mgr err{};
        jmp_buf jump;
        createDecompErrorMgr(&coder, &err, &jump);
        if (initJpegDecompress(&coder, j.pImg, j.tImageSize, kHeight) != 0) {
            state.SkipWithError("decoding failed");
            break;
        }
        // The output size is known only once initJpegDecompress has succeeded, so the block cannot
        // be allocated earlier.
        const int stride = static_cast<int>(coder.output_width) * coder.output_components;
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[std::size_t(stride) * kHeight]);
        if (decompressFromJpegFile(&coder, stride, kHeight, pixels.get()) != 0 ||
            termJpegDecompress(&coder) != 0) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(pixels[0]);
    }
    setRate(state);
}

void BM_Decompress_Direct(benchmark::State& state) {
    const int32_t spp = static_cast<int32_t>(state.range(0));
    CImg jpeg(jpegPage(spp));
    const tagIMAGEINFO& j = rec(jpeg);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, j.pImg, j.tImageSize);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        const std::size_t stride = std::size_t(cinfo.output_width) * cinfo.output_components;
        // Plain new leaves the bytes uninitialised, as in the wrapper benchmark, so neither figure
        // includes clearing the page.
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[stride * cinfo.output_height]);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Each call yields at most this one row and advances output_scanline, which moves the
            // row pointer and ends the loop.
            JSAMPROW row = pixels.get() + stride * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels[0]);
    }
    setRate(state);
}

} // namespace

// The argument is the samples per pixel: 1 for gray, 3 for RGB. UseRealTime bases the iteration
// count and the MP/s rate on wall time instead of CPU time.
BENCHMARK(BM_Compress_CImg)->ArgName("spp")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compress_Coder)->ArgName("spp")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compress_Direct)->ArgName("spp")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decompress_CImg)->ArgName("spp")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decompress_Coder)->ArgName("spp")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decompress_Direct)->ArgName("spp")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
