// A 20-page A4 job at 300 dpi written as a bilevel multi-page TIFF (G4), as
// gray JPEG files and as colour PNG files by the application's writers,
// beside the libraries called directly on the same pages and beside the
// command-line tools a user would reach for (tiffcp, cjpeg).  Counters:
// pages per second and the bytes written per job.
#include "app/controller/output/ImageEncoders.h"
#include "app/controller/output/OutputFileWriters.h"
#include "app/controller/output/WrittenFileList.h"
#include "app/foundation/PgwUtilsMethod.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pgw;

namespace {

constexpr int kPages = 20;
constexpr int kWidth = 2480; // A4 at 300 dpi
constexpr int kHeight = 3508;
constexpr double kDpi = 300.0;

// Text-like pages: lines of dark strokes on white, a photo block on the
// gray and colour pages; each page shifted so that no two are alike.
ImageRep makePage(int bpp, int seed) {
    ImageRep rep = *ImageRep::make(kWidth, kHeight, bpp);
    // The size is in points, 1/72 inch: 2480 * 72 / 300 = 595.2 wide and 841.92 high, which gives
    // back 300 dpi when pixels are divided by size.
    rep.setSize(kWidth * 72.0 / kDpi, kHeight * 72.0 / kDpi);
    std::mt19937 rng(uint32_t(seed * 7919 + bpp));
    const int spp = bpp == 24 ? 3 : 1;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = rep.row(y);
        // Bands of 40 rows alternate between blank and text. Row 200 falls in band 5, an odd one,
        // so the first text rows are 201 to 239 and the next 280 to 319.
        bool textLine = (y / 40) % 2 == 1 && y > 200 && y < 3300;
        for (int x = 0; x < kWidth; ++x) {
            // Strokes are 18 pixels wide in every 63 and step 9 pixels to the left every 5 rows;
            // the seed slides them 13 pixels a page. The random draw comes last, so it happens
            // only inside a stroke, and it leaves about one stroke pixel in four as paper for a
            // ragged edge.
            bool ink =
                textLine && x > 200 && x < 2280 && ((x + seed * 13) / 9 + y / 5) % 7 < 2 && (rng() & 3) != 0;
            bool photo = bpp != 1 && y > 2400 && y < 3200 && x > 1200 && x < 2200;
            if (bpp == 1) {
                // 1 is white in a raw bilevel page.
                if (!ink) {
                    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte
                    // 1. Ink pixels are left untouched.
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
                }
                continue;
            }
            for (int s = 0; s < spp; ++s) {
                // Each sample draws its own grain, ink 20 to 35 and paper 235 to 242, so on colour
                // pages the three channels differ slightly.
                uint8_t v = ink ? uint8_t(20 + (rng() & 15)) : uint8_t(235 + (rng() & 7));
                if (photo) {
                    // The ramp wraps at 256 and climbs faster in each further channel. On page 0,
                    // x = 1300 and y = 2500 give 1300 + 5000 = 6300, which is 156 in the first
                    // sample. It replaces ink or paper after the draw above, so the random
                    // sequence does not depend on the photo block.
                    v = uint8_t((x * (s + 1) + y * 2 + seed) & 0xFF);
                }
                row[size_t(x) * spp + s] = v;
            }
        }
    }
    return rep;
}

// Builds the pages of one depth at the first call and keeps them until the process ends, so the
// returned reference stays valid and later calls cost nothing. The benchmarks call it ahead of
// their timed loops to keep the drawing out of the figures. A depth other than 1 or 8 lands in the
// colour set.
const std::vector<ImageRep>& pages(int bpp) {
    static std::vector<ImageRep> bw, gray, colour;
    auto& v = bpp == 1 ? bw : bpp == 8 ? gray : colour;
    if (v.empty()) {
        for (int i = 0; i < kPages; ++i) {
            v.push_back(makePage(bpp, i));
            if (bpp == 1) {
                // What the dispatch hands the TIFF writer: 1 is black.
                for (auto& b : v.back().pixels) {
                    // Done in place and only while the set is being filled; a second pass would
                    // turn the pages back to 1 for white.
                    b = uint8_t(~b);
                }
            }
        }
    }
    return v;
}

// The scratch folder and the job objects that the writers work from, shared by all benchmarks
// through ws(). The member order matters: files is initialised from running, and writers from
// both, so they must be declared after what they use.
struct Workspace {
    Workspace() {
        // mkdtemp overwrites the six X characters in this very string, so it has to be a writable
        // buffer, and root is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "bench-writers-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        root = pattern;
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        fs::create_directories(root + "/home");
        fs::create_directories(root + "/cache");
        // Must follow the environment changes and the creation of both folders, so that a lookup
        // of HOME or XDG_CACHE_HOME from here on leads into root and not to the user's own
        // folders.
        PgwUtilsMethod::createTmpFolder();
        job = std::make_shared<JobModel>();
        out = std::make_shared<OutputModel>();
        job->jobOutputModel_List.set({out});
        running.set(job);
    }
    ~Workspace() {
        PgwUtilsMethod::removeTmpFolder();
        fs::remove_all(root);
    }
    // Empties the named folder and makes it anew, so the byte counts cover one iteration's output.
    // Clearing the previous iteration's files falls inside the timed loops, for our writers and
    // for the others alike. Inputs that must outlive an iteration need a name of their own, such
    // as tiffcp-in beside tiffcp.
    std::string fresh(const std::string& name) {
        std::string dir = root + "/" + name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }
    std::string root;
    std::shared_ptr<JobModel> job;
    std::shared_ptr<OutputModel> out;
    RunningJobSlot running;
    WrittenFileList files{running};
    OutputFileWriters writers{running, files};
};

Workspace& ws() {
    static Workspace w;
    return w;
}

uint64_t folderBytes(const std::string& dir) {
    uint64_t n = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        n += e.file_size();
    }
    return n;
}

// The byte count is that of the last iteration, not a sum. The page rate divides by wall time,
// because the benchmarks are registered with UseRealTime: 3 iterations in 6 seconds give 20 * 3 /
// 6 = 10 pages per second.
void report(benchmark::State& state, uint64_t bytes) {
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["job_bytes"] = double(bytes);
}

bool haveTool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    // The shell's lookup exits with 0 only when it finds the name, so a missing tool skips its
    // benchmark and does not fail the run.
    return std::system(cmd.c_str()) == 0;
}

// ---- bilevel multi-page TIFF, G4 ----

void BM_Ours_TiffG4(benchmark::State& state) {
    const auto& p = pages(1);
    Workspace& w = ws();
    // Set on the OutputModel that the running job lists; since the workspace is shared, the value
    // stays in place for the benchmarks that follow.
    w.out->fileFormatType = 1;
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::string dir = w.fresh("tiff");
        std::string file = dir + "/job.tiff";
        w.files.setWriteFilePathArray(std::vector<std::string>{file});
        for (int i = 0; i < kPages; ++i) {
            // Page 0 brings the path and the later pages pass none, so they must follow in order
            // to end up in the same file.
            w.writers.writeToTIFF(&p[size_t(i)], 1, i == 0 ? std::optional(file) : std::nullopt, i, false);
        }
        // This throws when the file is not there, so a job that wrote nothing cannot pass as a
        // fast one.
        bytes = fs::file_size(file);
    }
    report(state, bytes);
}

void BM_LibTiff_TiffG4(benchmark::State& state) {
    const auto& p = pages(1);
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::string file = ws().fresh("libtiff") + "/job.tiff";
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        for (const ImageRep& rep : p) {
            // The tags are set again for each page because TIFFWriteDirectory closes the current
            // directory and starts an empty one.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            // Matches the inverted bilevel pages, where a set bit is black.
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(kDpi));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(kDpi));
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            // One strip holds the whole page, so G4 codes it as a single run of rows without
            // restarting its reference line.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
            std::vector<uint8_t> row(size_t(rep.bytesPerRow));
            for (int y = 0; y < kHeight; ++y) {
                // TIFFWriteScanline takes a writable buffer and the pages are shared and const, so
                // each row goes through a copy.
                std::copy(rep.row(y), rep.row(y) + rep.bytesPerRow, row.begin());
                TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
            }
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        bytes = fs::file_size(file);
    }
    report(state, bytes);
}

void BM_Tiffcp_TiffG4(benchmark::State& state) {
    if (!haveTool("tiffcp")) {
        state.SkipWithError("tiffcp is not installed");
        return;
    }
    // Uncompressed one-page inputs, made once, as tiffcp takes them.
    static std::string inputs;
    // Prepared before the loop, so writing the inputs is not timed; reading them and starting the
    // process are part of the tool's figure.
    if (inputs.empty()) {
        std::string dir = ws().fresh("tiffcp-in");
        for (int i = 0; i < kPages; ++i) {
            std::string path = dir + "/p" + std::to_string(100 + i) + ".tif";
            auto bytes = ImageEncoders::tiffRepresentation(pages(1)[size_t(i)], TiffCompression::None);
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before tiffcp opens it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
            // Every path brings its own leading space, so the list can follow "g4" directly in the
            // command. The order of the list is the page order in the output.
            inputs += " " + path;
        }
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::string file = ws().fresh("tiffcp") + "/job.tiff";
        std::string cmd = "tiffcp -c g4" + inputs + " " + file;
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("tiffcp failed");
            return;
        }
        bytes = fs::file_size(file);
    }
    report(state, bytes);
}

// ---- gray JPEG, one file per page, quality 60 ----

void BM_Ours_GrayJpeg(benchmark::State& state) {
    const auto& p = pages(8);
    Workspace& w = ws();
    // The libjpeg and cjpeg runs ask for quality 60 by number; change all three together or the
    // sizes and times stop being comparable.
    w.out->compRate_JPEG = 3;
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::string dir = w.fresh("jpeg");
        for (int i = 0; i < kPages; ++i) {
            w.writers.writeToJPEG(p[size_t(i)], dir + "/p" + std::to_string(i) + ".jpg", i);
        }
        bytes = folderBytes(dir);
    }
    report(state, bytes);
}

void BM_LibJpeg_GrayJpeg(benchmark::State& state) {
    const auto& p = pages(8);
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::string dir = ws().fresh("libjpeg");
        for (int i = 0; i < kPages; ++i) {
            FILE* f = fopen((dir + "/p" + std::to_string(i) + ".jpg").c_str(), "wb");
            jpeg_compress_struct c;
            jpeg_error_mgr err;
            // The error manager has to be in place before jpeg_create_compress, which already
            // reports through it.
            c.err = jpeg_std_error(&err);
            jpeg_create_compress(&c);
            jpeg_stdio_dest(&c, f);
            c.image_width = kWidth;
            c.image_height = kHeight;
            c.input_components = 1;
            c.in_color_space = JCS_GRAYSCALE;
            // Needs the input colour space set first, and resets quality and density, so both are
            // set after it.
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, 60, TRUE);
            c.density_unit = 1;
            c.X_density = c.Y_density = 300;
            jpeg_start_compress(&c, TRUE);
            // The library advances next_scanline itself as rows are written.
            while (c.next_scanline < c.image_height) {
                JSAMPROW row = const_cast<JSAMPROW>(p[size_t(i)].row(int(c.next_scanline)));
                jpeg_write_scanlines(&c, &row, 1);
            }
            jpeg_finish_compress(&c);
            jpeg_destroy_compress(&c);
            fclose(f);
        }
        bytes = folderBytes(dir);
    }
    report(state, bytes);
}

void BM_Cjpeg_GrayJpeg(benchmark::State& state) {
    if (!haveTool("cjpeg")) {
        state.SkipWithError("cjpeg is not installed");
        return;
    }
    static std::vector<std::string> inputs;
    if (inputs.empty()) {
        std::string dir = ws().fresh("cjpeg-in");
        for (int i = 0; i < kPages; ++i) {
            std::string path = dir + "/p" + std::to_string(i) + ".pgm";
            std::ofstream out(path, std::ios::binary);
            out << "P5\n" << kWidth << " " << kHeight << "\n255\n";
            // The pixels go out in one block, which fits the PGM format only while a gray row
            // takes exactly kWidth bytes with no padding.
            out.write(reinterpret_cast<const char*>(pages(8)[size_t(i)].pixels.data()),
                      std::streamsize(pages(8)[size_t(i)].pixels.size()));
            inputs.push_back(path);
        }
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::string dir = ws().fresh("cjpeg");
        for (int i = 0; i < kPages; ++i) {
            // One process a page, so each iteration includes 20 program starts.
            std::string cmd =
                "cjpeg -quality 60 -outfile " + dir + "/p" + std::to_string(i) + ".jpg " + inputs[size_t(i)];
            if (std::system(cmd.c_str()) != 0) {
                state.SkipWithError("cjpeg failed");
                return;
            }
        }
        bytes = folderBytes(dir);
    }
    report(state, bytes);
}

// ---- colour PNG, one file per page: ours with the settings for scanned pages, libpng at its defaults ----

void BM_Ours_ColourPng(benchmark::State& state) {
    const auto& p = pages(24);
    Workspace& w = ws();
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::string dir = w.fresh("png");
        for (int i = 0; i < kPages; ++i) {
            w.writers.writeToPNG(p[size_t(i)], dir + "/p" + std::to_string(i) + ".png", i);
        }
        bytes = folderBytes(dir);
    }
    report(state, bytes);
}

void BM_LibPng_ColourPng(benchmark::State& state) {
    const auto& p = pages(24);
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::string dir = ws().fresh("libpng");
        for (int i = 0; i < kPages; ++i) {
            FILE* f = fopen((dir + "/p" + std::to_string(i) + ".png").c_str(), "wb");
            png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(png);
            png_init_io(png, f);
            png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            // Pixels per metre: 300 / 0.0254 is 11811 when rounded.
            png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
            png_write_info(png, info);
            for (int y = 0; y < kHeight; ++y) {
                png_write_row(png, p[size_t(i)].row(y));
            }
            png_write_end(png, info);
            png_destroy_write_struct(&png, &info);
            fclose(f);
        }
        bytes = folderBytes(dir);
    }
    report(state, bytes);
}

} // namespace

// Fixed iteration counts keep the run short, as each iteration is a whole job. Wall time is needed
// because the tools work in child processes, whose CPU time would not show in the benchmark's own.
BENCHMARK(BM_Ours_TiffG4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibTiff_TiffG4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Tiffcp_TiffG4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Ours_GrayJpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibJpeg_GrayJpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Cjpeg_GrayJpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Ours_ColourPng)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LibPng_ColourPng)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
