/*
 * Makes test pages, has the library write them as PDF files, and runs outside commands on the
 * results. Words are painted with Qt into a gray image, which makePage packs into the wanted pixel
 * type. Commands go through one shell helper that gathers their output, and rendered pages come
 * back through files beside the PDF. The fixture gives each test a temporary folder and removes it
 * with all that was put there.
 */
#include "PdfTools.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Caches that fontconfig keeps for the life of the process are no leaks.
// Tesseract keeps some of its word lists past the engine that loaded them.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its name, hence the C linkage; each line names a pattern
    // for allocation stacks to ignore.
    return "leak:libfontconfig.so\nleak:tesseract::DawgLoader::Load\nleak:tesseract::SquishedDawg::read_"
           "squished_dawg\n";
}

namespace qx::dox::test {

CommandResult run(const std::string& command) {
    CommandResult r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return r;
    }
    char buffer[4096];
    size_t n;
    // Reads to the end before closing, so that the command is not cut off while it still writes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.output.append(buffer, n);
    }
    // This is the wait status, not the plain exit code: exit code 1 shows up as 256. Compare it
    // with 0 only.
    r.status = ::pclose(pipe);
    return r;
}

std::string fileText(const std::string& path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TestPage textPage(const std::string& text, int32_t type, int32_t width, int32_t height, int32_t dpi) {
    // Qt keeps references to these for as long as the application object lives, so they must be
    // static.
    static int argc = 1;
    static char name[] = "pdf-test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // no display needed
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    {
        // The painter ends with this block, before the pixels are read.
        QPainter p(&image);
        QFont font("DejaVu Sans");
        font.setPixelSize(height / 3);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, width, height), Qt::AlignCenter, QString::fromStdString(text));
    }
    return makePage(type, width, height, dpi, [&](int32_t x, int32_t y) -> uint32_t {
        const uint8_t v = image.constScanLine(y)[x];
        // Dark becomes 1: a value of 127 is black, 128 is white.
        return type == DOX_IMAGE_BILEVEL ? (v < 128 ? 1 : 0) : v;
    });
}

Raster render(const std::string& pdf, int page, int dpi, bool gray) {
    // With -singlefile the tool adds no page number, so the output name is known; the next render
    // of the same PDF and colour type overwrites it.
    const std::string out = pdf + ".render";
    const std::string command = "pdftoppm -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " -r " + std::to_string(dpi) + (gray ? " -gray" : "") + " -singlefile '" +
                                pdf + "' '" + out + "'";
    Raster r;
    if (run(command).status != 0) {
        return r;
    }
    const std::string data = fileText(out + (gray ? ".pgm" : ".ppm"));
    std::istringstream in(data);
    std::string magic;
    int max = 0;
    in >> magic >> r.width >> r.height >> max;
    // Skips the single white space byte after the header; the pixels start right behind it.
    in.get();
    r.channels = magic == "P6" ? 3 : 1;
    r.pixels.resize(size_t(r.width) * r.height * r.channels);
    in.read(reinterpret_cast<char*>(r.pixels.data()), std::streamsize(r.pixels.size()));
    return r;
}

void writePdf(const std::string& path, const std::vector<const TestPage*>& pages, const WriteOptions& o) {
    // A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_EQ(DOXC_exmodeset(o.compression, o.language, o.codepage), DOX_OK);
    ASSERT_EQ(DOXC_exopen(path.c_str(), o.language != 0 ? 1 : 0, 0), DOX_OK);
    const DOXFORMATMODE format{1, 16, o.kind, {}};
    const DOXQUALITYMODE quality{1, 8, o.quality};
    EXPECT_EQ(DOXC_submodeset(DOX_SUB_FORMAT, &format), DOX_OK);
    EXPECT_EQ(DOXC_submodeset(DOX_SUB_QUALITY, &quality), DOX_OK);
    // Pages are numbered in the order given. A refused page is reported, but the document is still
    // closed below.
    for (const TestPage* p : pages) {
        EXPECT_EQ(DOXC_spmake(&p->record, &p->area), DOX_OK);
    }
    ASSERT_EQ(DOXC_exclose(0), DOX_OK);
}

void PdfTest::SetUp() {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/pdf-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
}

void PdfTest::TearDown() {
    run("rm -rf '" + dir_ + "'");
}

} // namespace qx::dox::test
