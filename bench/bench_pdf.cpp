// A 20-page A4 job at 300 dpi (bilevel, gray and colour pages of running
// text) written as one PDF through the page-analysis library's calls, beside
// img2pdf on the same pages as JPEG and group 4 TIFF files (it only wraps
// them), and, with the recognised text layer on, beside `tesseract ... pdf`
// on the same files.  Counters: pages per second and the file's bytes.
// The tools run as separate processes; their start-up is part of their time.
#include "platform/pageanalysis/PdfCodecs.h"
#include "platform/pageanalysis/dovlib2.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qx::dox;

namespace {

constexpr int kPages = 20;
constexpr int kWidth = 2480; // A4 at 300 dpi
constexpr int kHeight = 3508;
constexpr int kDpi = 300;
constexpr int kQuality = 75; // the application's default step

struct Page {
    std::vector<uint8_t> pixels;
    DOXPAGE record{};
    std::string file; // the same page as JPEG or group 4 TIFF
};

const char* kWords[] = {"invoice", "delivery", "payment",  "account",   "amount", "customer",
                        "order",   "total",    "number",   "reference", "date",   "address",
                        "service", "product",  "quantity", "price"};

// Running text on white, a colour block on colour pages; type by page number.
Page makePage(int n) {
    static int argc = 1;
    static char name[] = "bench_pdf";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // no display needed
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    const int type = n % 3 == 0 ? DOX_IMAGE_BILEVEL : n % 3 == 1 ? DOX_IMAGE_GRAY : DOX_IMAGE_RGB;
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        QFont font("DejaVu Sans");
        font.setPixelSize(40);
        p.setFont(font);
        p.setPen(Qt::black);
        for (int line = 0; line < 50; ++line) {
            QString text;
            for (int w = 0; w < 9; ++w) {
                text += QString(kWords[(line * 5 + w * 3 + n) % 16]) + " ";
            }
            p.drawText(200, 250 + line * 62, text);
        }
        if (type == DOX_IMAGE_RGB) {
            p.fillRect(1300, 2600, 900, 700, QColor(40 + n * 5, 120, 200));
        }
    }
    Page page;
    const int line = type == DOX_IMAGE_RGB ? kWidth * 3 : type == DOX_IMAGE_GRAY ? kWidth : (kWidth + 7) / 8;
    page.pixels.assign(size_t(line) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* src = image.constScanLine(y);
        uint8_t* dst = page.pixels.data() + size_t(y) * line;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* rgb = src + 3 * x;
            const int gray = (rgb[0] * 3 + rgb[1] * 6 + rgb[2]) / 10;
            if (type == DOX_IMAGE_BILEVEL) {
                dst[x / 8] |= gray < 128 ? uint8_t(0x80 >> (x % 8)) : 0;
            } else if (type == DOX_IMAGE_GRAY) {
                dst[x] = uint8_t(gray);
            } else {
                dst[3 * x] = rgb[2];
                dst[3 * x + 1] = rgb[1];
                dst[3 * x + 2] = rgb[0];
            }
        }
    }
    page.record = DOXPAGE{page.pixels.data(), line, kWidth, kHeight, kDpi, kDpi, type, 0, 0};
    return page;
}

std::string folder() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/bench-pdf-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return dir;
}

// The pages, and each of them as a file for the tools: JPEG at the same
// quality, bilevel as a group 4 TIFF.
std::vector<Page>& pages() {
    static std::vector<Page> all = [] {
        std::vector<Page> v;
        std::ofstream list(folder() + "/pages.txt");
        for (int n = 0; n < kPages; ++n) {
            Page p = makePage(n);
            PdfPageImage image{p.record.pixels,      p.record.lineBytes,   p.record.width,    p.record.height,
                               p.record.xResolution, p.record.yResolution, p.record.imageType};
            char name[32];
            if (p.record.imageType == DOX_IMAGE_BILEVEL) {
                std::snprintf(name, sizeof name, "/p%02d.tif", n);
                p.file = folder() + name;
                std::vector<uint8_t> g4;
                encodeGroup4(image, g4);
                TIFF* t = TIFFOpen(p.file.c_str(), "w");
                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
                TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
                TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
                TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
                TIFFSetField(t, TIFFTAG_XRESOLUTION, float(kDpi));
                TIFFSetField(t, TIFFTAG_YRESOLUTION, float(kDpi));
                TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
                TIFFWriteRawStrip(t, 0, g4.data(), tmsize_t(g4.size()));
                TIFFClose(t);
            } else {
                std::snprintf(name, sizeof name, "/p%02d.jpg", n);
                p.file = folder() + name;
                std::vector<uint8_t> jpeg;
                encodeJpeg(image, kQuality, false, jpeg);
                std::ofstream(p.file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            }
            list << p.file << "\n";
            v.push_back(std::move(p));
        }
        return v;
    }();
    return all;
}

void report(benchmark::State& state, const std::string& pdf) {
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(fs::file_size(pdf));
}

void writeOurs(benchmark::State& state, int32_t language) {
    auto& all = pages();
    const std::string pdf = folder() + (language ? "/ours-text.pdf" : "/ours.pdf");
    const DOXFORMATMODE format{1, 16, DOX_PDF_PLAIN, {}};
    const DOXQUALITYMODE quality{1, 8, kQuality};
    // The recognition data loads once, before the job, as between files of a job.
    if (DOXC_exmodeset(DOX_PDF_NORMAL, language, 0) != DOX_OK) {
        state.SkipWithError("mode");
        return;
    }
    for (auto _ : state) {
        bool ok = DOXC_exmodeset(DOX_PDF_NORMAL, language, 0) == DOX_OK &&
                  DOXC_exopen(pdf.c_str(), language ? 1 : 0, 0) == DOX_OK &&
                  DOXC_submodeset(DOX_SUB_FORMAT, &format) == DOX_OK &&
                  DOXC_submodeset(DOX_SUB_QUALITY, &quality) == DOX_OK;
        for (const Page& p : all) {
            const DOXAREA area{0, 0, p.record.width, p.record.height};
            ok = ok && DOXC_spmake(&p.record, &area) == DOX_OK;
        }
        ok = DOXC_exclose(0) == DOX_OK && ok;
        if (!ok) {
            state.SkipWithError("write");
            return;
        }
    }
    report(state, pdf);
}

void runTool(benchmark::State& state, const std::string& command, const std::string& pdf) {
    pages();
    for (auto _ : state) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            state.SkipWithError(command.c_str());
            return;
        }
    }
    report(state, pdf);
}

void BM_Pdf_Ours(benchmark::State& state) {
    writeOurs(state, 0);
}

// The coding alone (JPEG and group 4 from the raw pages): what our writer
// does before img2pdf's share of the work begins.
void BM_Pdf_CodingOnly(benchmark::State& state) {
    auto& all = pages();
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const Page& p : all) {
            const PdfPageImage image{p.record.pixels,   p.record.lineBytes,   p.record.width,
                                     p.record.height,   p.record.xResolution, p.record.yResolution,
                                     p.record.imageType};
            std::vector<uint8_t> data;
            const bool ok = p.record.imageType == DOX_IMAGE_BILEVEL
                                ? encodeGroup4(image, data)
                                : encodeJpeg(image, kQuality, false, data);
            bytes += ok ? data.size() : 0;
        }
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}

void BM_Pdf_Img2pdf(benchmark::State& state) {
    std::string files;
    for (const Page& p : pages()) {
        files += " '" + p.file + "'";
    }
    const std::string pdf = folder() + "/img2pdf.pdf";
    runTool(state, "img2pdf" + files + " -o '" + pdf + "'", pdf);
}

void BM_PdfText_Ours(benchmark::State& state) {
    writeOurs(state, 2);
}

void BM_PdfText_Tesseract(benchmark::State& state) {
    const std::string base = folder() + "/tesseract";
    runTool(state, "tesseract '" + folder() + "/pages.txt' '" + base + "' -l eng pdf", base + ".pdf");
}

} // namespace

BENCHMARK(BM_Pdf_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pdf_CodingOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pdf_Img2pdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PdfText_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfText_Tesseract)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(folder(), ignored); // the pages and the PDFs of every run
    return 0;
}
