// A 20-page A4 job at 300 dpi (bilevel, gray and colour pages of running
// text) written as one PDF through the page-analysis library's calls, beside
// img2pdf on the same pages as JPEG and group 4 TIFF files (it only wraps
// them), and, with the recognised text layer on, beside `tesseract ... pdf`
// on the same files and beside OCRmyPDF with one job per core.  The text
// layer runs as before the pool (one page at a time), on one engine and on
// one per core, each checked against the first's words; a last run hands
// 40 pages (20 duplex sheets) over at the scanner's pace and times the
// finished PDF after the last page.  Counters: pages per second, the file's bytes, the
// peak memory of the run.  The tools run as separate processes; their
// start-up is part of their time.
#include "platform/pageanalysis/PdfCodecs.h"
#include "platform/pageanalysis/PdfSession.h"
#include "platform/pageanalysis/RecognitionPool.h"
#include "platform/pageanalysis/TextRecognizer.h"
#include "platform/pageanalysis/dovlib2.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// Resident memory, sampled while a run goes on: its peak, and what the run
// added to what the process held before (the pages themselves, held by the
// benchmark, are in both).
class MemoryPeak {
public:
    MemoryPeak() : before_(resident()), peak_(before_) {
        sampler_ = std::thread([this] {
            while (!stop_) {
                peak_ = std::max(peak_.load(), resident());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~MemoryPeak() { stop(); }
    void report(benchmark::State& state) {
        stop();
        state.counters["peakMB"] = double(peak_) / double(1 << 20);
        state.counters["addedMB"] = double(peak_ - before_) / double(1 << 20);
    }

private:
    static uint64_t resident() {
        std::ifstream in("/proc/self/statm");
        uint64_t size = 0, pages = 0;
        in >> size >> pages;
        return pages * uint64_t(::sysconf(_SC_PAGESIZE));
    }
    void stop() {
        stop_ = true;
        if (sampler_.joinable()) {
            sampler_.join();
        }
    }
    uint64_t before_;
    std::atomic<uint64_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

void report(benchmark::State& state, const std::string& pdf) {
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(fs::file_size(pdf));
}

// The words and boxes of every page as pdftotext reads them, past the dates.
std::string textLayer(const std::string& pdf) {
    std::string out;
    if (FILE* p = ::popen(("pdftotext -bbox '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) {
            out.append(buffer, n);
        }
        ::pclose(p);
    }
    const size_t doc = out.find("<doc>");
    return doc == std::string::npos ? "" : out.substr(doc);
}

std::string& sequentialText() {
    static std::string text;
    return text;
}

// Opens the document as the application does; false on any failure.
bool openOurs(const std::string& pdf, int32_t language) {
    const DOXFORMATMODE format{1, 16, DOX_PDF_PLAIN, {}};
    const DOXQUALITYMODE quality{1, 8, kQuality};
    return DOXC_exmodeset(DOX_PDF_NORMAL, language, 0) == DOX_OK &&
           DOXC_exopen(pdf.c_str(), language ? 1 : 0, 0) == DOX_OK &&
           DOXC_submodeset(DOX_SUB_FORMAT, &format) == DOX_OK &&
           DOXC_submodeset(DOX_SUB_QUALITY, &quality) == DOX_OK;
}

bool addPage(const Page& p) {
    const DOXAREA area{0, 0, p.record.width, p.record.height};
    return DOXC_spmake(&p.record, &area) == DOX_OK;
}

// `engines` 0 writes without a text layer.
void writeOurs(benchmark::State& state, size_t engines) {
    auto& all = pages();
    const int32_t language = engines ? 2 : 0;
    const std::string pdf = folder() + (language ? "/ours-text.pdf" : "/ours.pdf");
    setRecognitionEngines(engines);
    // The recognition data loads before the job, as between files of a job:
    // a page through every engine loads them all.
    if (language) {
        const std::string warm = folder() + "/warm.pdf";
        bool ok = openOurs(warm, language);
        for (size_t i = 0; ok && i < engines; ++i) {
            ok = addPage(all[i % all.size()]);
        }
        if (DOXC_exclose(0) != DOX_OK || !ok) {
            state.SkipWithError("warm-up");
            return;
        }
    }
    MemoryPeak memory;
    for (auto _ : state) {
        bool ok = openOurs(pdf, language);
        for (const Page& p : all) {
            ok = ok && addPage(p);
        }
        ok = DOXC_exclose(0) == DOX_OK && ok;
        if (!ok) {
            state.SkipWithError("write");
            return;
        }
    }
    memory.report(state);
    // What ran, after the cores and the memory had their say.
    state.counters["engines"] = language ? double(pdfRecognitionEngines()) : 0.0;
    if (language && !sequentialText().empty()) {
        state.counters["sameText"] = textLayer(pdf) == sequentialText() ? 1 : 0;
    }
    report(state, pdf);
}

// The writer as it was before the pool: each page recognised on the
// calling thread while a second one codes its images.  Its text layer is
// the one the pool must match.
void BM_PdfText_Sequential(benchmark::State& state) {
    auto& all = pages();
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    TextRecognizer recognizer;
    if (recognizer.load({"eng"}, prefix ? prefix : "") != DOX_OK) {
        state.SkipWithError("eng");
        return;
    }
    const std::string pdf = folder() + "/sequential.pdf";
    MemoryPeak memory;
    for (auto _ : state) {
        PdfDocument document;
        PdfOptions options;
        options.quality = kQuality;
        bool ok = document.open(pdf) == DOX_OK;
        document.setOptions(options);
        for (const Page& p : all) {
            const PdfPageImage image{p.record.pixels,   p.record.lineBytes,   p.record.width,
                                     p.record.height,   p.record.xResolution, p.record.yResolution,
                                     p.record.imageType};
            ok = ok && document.addPage(image, [&](std::vector<RecognizedWord>& words) {
                return recognizer.recognize(image, words);
            }) == DOX_OK;
        }
        ok = document.close() == DOX_OK && ok;
        if (!ok) {
            state.SkipWithError("write");
            return;
        }
    }
    memory.report(state);
    sequentialText() = textLayer(pdf);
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

// The cores the run may use (taskset), not the machine's.
size_t cores() {
    return usableCores();
}

// Argument: engines, 0 for one per core.
void BM_PdfText_Ours(benchmark::State& state) {
    writeOurs(state, state.range(0) ? size_t(state.range(0)) : cores());
}

void BM_PdfText_Tesseract(benchmark::State& state) {
    const std::string base = folder() + "/tesseract";
    runTool(state, "tesseract '" + folder() + "/pages.txt' '" + base + "' -l eng pdf", base + ".pdf");
}

// OCRmyPDF on img2pdf's file of the same pages, one job per core; plain
// PDF output without optimisation, as ours writes.
void BM_PdfText_OcrMyPdf(benchmark::State& state) {
    std::string files;
    for (const Page& p : pages()) {
        files += " '" + p.file + "'";
    }
    const std::string images = folder() + "/images.pdf";
    if (std::system(("img2pdf" + files + " -o '" + images + "' >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("img2pdf");
        return;
    }
    const std::string pdf = folder() + "/ocrmypdf.pdf";
    runTool(state,
            "ocrmypdf -l eng --jobs " + std::to_string(cores()) + " --output-type pdf --optimize 0 '" +
                images + "' '" + pdf + "'",
            pdf);
    state.counters["jobs"] = double(cores());
}

// A 20-sheet duplex job behind the scan: 40 pages handed over one a
// second (a sheet every two seconds), one engine per core; the time that
// counts is from the last page's arrival to the finished file.
constexpr int kSheets = 20;
constexpr auto kPagePace = std::chrono::milliseconds(1000);

void BM_PdfText_BehindTheScan(benchmark::State& state) {
    auto& all = pages();
    setRecognitionEngines(cores());
    const std::string pdf = folder() + "/scan.pdf";
    double tail = 0.0;
    MemoryPeak memory;
    for (auto _ : state) {
        bool ok = openOurs(pdf, 2);
        auto next = std::chrono::steady_clock::now();
        auto last = next;
        for (int n = 0; ok && n < 2 * kSheets; ++n) {
            std::this_thread::sleep_until(next);
            last = std::chrono::steady_clock::now();
            ok = addPage(all[size_t(n) % all.size()]);
            next += kPagePace;
        }
        ok = DOXC_exclose(0) == DOX_OK && ok;
        tail = std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count();
        if (!ok) {
            state.SkipWithError("write");
            return;
        }
    }
    memory.report(state);
    state.counters["engines"] = double(pdfRecognitionEngines());
    state.counters["afterLastPage_s"] = tail;
    state.counters["pages"] = 2 * kSheets;
    state.counters["bytes"] = double(fs::file_size(pdf));
}

} // namespace

BENCHMARK(BM_Pdf_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pdf_CodingOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pdf_Img2pdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PdfText_Sequential)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfText_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfText_Tesseract)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfText_OcrMyPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfText_BehindTheScan)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(folder(), ignored); // the pages and the PDFs of every run
    return 0;
}
