// The one-page PDF files, judged by qpdf and the Poppler tools as a user
// would run them.
#include "ImageRecord.h"
#include "TempDir.h"
#include "frame/ImgFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

using frame_test::rec;
using Kdi::tagIMAGEINFO;
using Kdi::Rasto::CImg;
using Kdi::Rasto::CImgFile;

namespace {

// The status stays -1 when no pipe could be opened; otherwise it is the wait status from pclose,
// which is 0 just for a normal exit with code 0.
struct CommandOutput {
    int status = -1;
    std::string output;
};

// The command goes through the shell, so callers put quotes around paths: some file names here
// contain blanks and commas. Error output is merged in, so that a failed check can print what the
// tool said.
CommandOutput run(const std::string& command) {
    CommandOutput r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    char buffer[4096];
    std::size_t n;
    // Reads to the end before pclose; closing early could stop a tool that is still writing and
    // change its status.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.output.append(buffer, n);
    }
    r.status = ::pclose(pipe);
    return r;
}

// What pdfimages says of the page's one image: size, kind and resolution.
struct ImageListing {
    int width = 0, height = 0, components = 0, bits = 0, xPpi = 0, yPpi = 0;
    std::string colour;
};

// If the tool fails or lists no image, the fields keep their zeros and the caller's comparisons
// fail.
ImageListing listImage(const std::string& pdf) {
    const CommandOutput r = run("pdfimages -list '" + pdf + "'");
    ImageListing l;
    std::istringstream lines(r.output);
    std::string line;
    // Two heading lines, then: page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    for (int i = 0; std::getline(lines, line); ++i) {
        if (i < 2) {
            continue;
        }
        std::istringstream f(line);
        std::string page, num, type, enc, interp, object, id;
        // The object ID column consists of two numbers, object and generation, so both must be
        // read or the resolutions would shift by one field.
        f >> page >> num >> type >> l.width >> l.height >> l.colour >> l.components >> l.bits >> enc >>
            interp >> object >> id >> l.xPpi >> l.yPpi;
        break;
    }
    return l;
}

// The page rendered at `dpi` as RGB samples.
struct Rendered {
    int width = 0, height = 0;
    std::string pixels;
    // Three bytes per pixel without row padding: in a page 64 wide, (10, 16) starts at (16 x 64 +
    // 10) x 3 = 3102. There is no bounds check, so tests assert the page size first.
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(pixels.data()) + (std::size_t(y) * width + x) * 3;
    }
};

Rendered render(const std::string& pdf, int dpi) {
    Rendered out;
    const std::string base = pdf + ".render";
    // With -singlefile the tool writes base.ppm without a page number in the name. On failure the
    // size stays 0 x 0, which stops the test before it reads a pixel.
    if (run("pdftoppm -r " + std::to_string(dpi) + " -singlefile '" + pdf + "' '" + base + "'").status != 0) {
        return out;
    }
    const std::string data = frame_test::readFile(base + ".ppm");
    std::istringstream in(data);
    std::string magic;
    int max = 0;
    in >> magic >> out.width >> out.height >> max;
    // Exactly one whitespace character separates the header from the samples. Skipping more could
    // swallow samples whose values happen to be blanks or line ends.
    in.get();
    out.pixels = data.substr(std::size_t(in.tellg()));
    return out;
}

class ImgPdfTest : public ::testing::Test {
protected:
    frame_test::TempDir dir;
};

// Left half red, right half blue: a swapped sample order shows at once.
void paintHalves(CImg& img) {
    tagIMAGEINFO& r = rec(img);
    const bool planes = r.ulRGBOrder == 1;
    for (int y = 0; y < r.lHeight; ++y) {
        for (int x = 0; x < r.lWidth; ++x) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(x < r.lWidth / 2 ? 220 : 20), 40,
                                          static_cast<unsigned char>(x < r.lWidth / 2 ? 30 : 200)};
            for (int s = 0; s < 3; ++s) {
                // In line order lSync is the length of one plane's line, so an image line takes
                // three of them. With a sync of 64, sample 2 at x = 10, y = 1 is byte 192 + 128 +
                // 10 = 330; in pixel order, with a sync of 192, it is byte 192 + 30 + 2 = 224.
                const std::size_t at = planes ? std::size_t(y) * r.lSync * 3 + std::size_t(s) * r.lSync + x
                                              : std::size_t(y) * r.lSync + std::size_t(x) * 3 + s;
                r.pImg[at] = rgb[s];
            }
        }
    }
}

} // namespace

TEST_F(ImgPdfTest, EveryKindGivesACheckedPageOfTheImagesSizeAndResolution) {
    // Two cases have different resolutions across and down, which shows an exchange of the axes.
    // The bilevel width of 203 isn't a multiple of 8, so each line ends in a byte that is partly
    // used.
    const struct {
        const char* what;
        int32_t width, height, bps, spp;
        uint32_t order;
        int32_t xres, yres;
        const char* colour;
    } cases[] = {
        {"bilevel", 203, 97, 1, 1, 0, 300, 300, "gray"},
        {"gray", 120, 80, 8, 1, 0, 200, 100, "gray"},
        {"colour, pixel order", 90, 60, 8, 3, 0, 150, 150, "rgb"},
        {"colour, line order", 90, 60, 8, 3, 1, 600, 300, "rgb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CImgFile img;
        ASSERT_TRUE(img.createImg(c.width, c.height, c.bps, c.spp, c.order, c.xres, c.yres));
        const std::string path = dir.path(std::string(c.what) + ".pdf");
        ASSERT_TRUE(img.savePdf(path.c_str()));

        const CommandOutput check = run("qpdf --check '" + path + "'");
        // qpdf returns 0 if it found neither errors nor warnings, so a warning fails the test too.
        EXPECT_EQ(check.status, 0) << check.output;
        const ImageListing l = listImage(path);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.colour, c.colour);
        EXPECT_EQ(l.xPpi, c.xres);
        EXPECT_EQ(l.yPpi, c.yres);
        // The page is the image at its resolution, in points.
        const CommandOutput info = run("pdfinfo '" + path + "'");
        const std::size_t at = info.output.find("Page size:");
        // Must stop here if the text isn't found: npos + 10 would wrap round to 9 and the parse
        // would read unrelated text.
        ASSERT_NE(at, std::string::npos) << info.output;
        // The label has 10 characters. What follows has the form "48.72 x 23.28 pts", and the
        // variable by takes up the x.
        std::istringstream size(info.output.substr(at + 10));
        double w = 0, h = 0;
        std::string by;
        size >> w >> by >> h;
        // A point is 1/72 inch: 203 pixels at 300 dpi are 203 x 72 / 300 = 48.72 points. The
        // tolerance covers the tool's rounded output.
        EXPECT_NEAR(w, c.width * 72.0 / c.xres, 0.01);
        EXPECT_NEAR(h, c.height * 72.0 / c.yres, 0.01);
    }
}

TEST_F(ImgPdfTest, PixelsKeepTheirColoursAndBlackStaysBlack) {
    for (const uint32_t order : {0u, 1u}) {
        SCOPED_TRACE(order);
        CImgFile img;
        // An image at 72 dpi rendered at 72 dpi gives one page pixel per image pixel, so the
        // coordinates below apply to both.
        ASSERT_TRUE(img.createImg(64, 32, 8, 3, order, 72, 72));
        paintHalves(img);
        const std::string path = dir.path("colour.pdf");
        // Both orders use the same name, so the second pass needs savePdf to replace an existing
        // file, which saveBmp refuses to do.
        ASSERT_TRUE(img.savePdf(path.c_str()));
        const Rendered page = render(path, 72);
        ASSERT_EQ(page.width, 64);
        ASSERT_EQ(page.height, 32);
        // JPEG coding at the writer's quality moves a flat colour by a few levels.
        const unsigned char* left = page.at(10, 16);
        const unsigned char* right = page.at(54, 16);
        EXPECT_NEAR(left[0], 220, 12);
        EXPECT_NEAR(left[2], 30, 12);
        EXPECT_NEAR(right[0], 20, 12);
        EXPECT_NEAR(right[2], 200, 12);
    }

    CImgFile bilevel;
    ASSERT_TRUE(bilevel.createImg(64, 32, 1, 1, 0, 72, 72));
    for (int y = 0; y < 32; ++y) {
        rec(bilevel).pImg[std::size_t(y) * rec(bilevel).lSync] = 0xFF; // the first 8 pixels set
    }
    const std::string path = dir.path("bilevel.pdf");
    ASSERT_TRUE(bilevel.savePdf(path.c_str()));
    const Rendered page = render(path, 72);
    ASSERT_EQ(page.width, 64);
    // Compared exactly, without the tolerance used for colour: black and white have to come
    // through unchanged.
    EXPECT_EQ(page.at(3, 10)[0], 0) << "a set bit is black";
    EXPECT_EQ(page.at(30, 10)[0], 255);
}

TEST_F(ImgPdfTest, RefusedImagesAndPathsWriteNothing) {
    CImgFile gray;
    ASSERT_TRUE(gray.createImg(16, 16, 8, 1, 0, 300, 300));
    EXPECT_FALSE(gray.savePdf(dir.path("page.tif").c_str())) << "the name must say PDF";
    EXPECT_FALSE(gray.savePdf(nullptr));
    EXPECT_FALSE(gray.savePdf(dir.path("missing/page.pdf").c_str())) << "the folder does not exist";

    CImgFile empty;
    EXPECT_FALSE(empty.savePdf(dir.path("empty.pdf").c_str()));

    // Each image can be created but not written as PDF. The size cases exceed the limit of 10200
    // by one pixel in one direction and are one pixel in the other, which keeps them small.
    const struct {
        const char* what;
        int32_t width, height, bps, spp;
    } refused[] = {
        {"wider than the limit", 10201, 1, 8, 1},
        {"taller than the limit", 1, 10201, 8, 1},
        {"16-bit gray", 8, 8, 16, 1},
        {"two samples", 8, 8, 8, 2},
        {"no resolution", 8, 8, 8, 1},
    };
    for (const auto& c : refused) {
        CImgFile img;
        // The case is picked by its text, so changing that text means changing it here too;
        // otherwise the image gets 300 dpi and is no longer one to refuse.
        const int32_t res = std::string(c.what) == "no resolution" ? 0 : 300;
        ASSERT_TRUE(img.createImg(c.width, c.height, c.bps, c.spp, 0, res, res)) << c.what;
        const std::string path = dir.path("refused.pdf");
        EXPECT_FALSE(img.savePdf(path.c_str())) << c.what;
        // All cases share one path, so a file left behind by one of them would show in the next as
        // well.
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << c.what << ": no file is left";
    }

    CImgFile page;
    ASSERT_TRUE(page.createImg(10200, 2, 1, 1, 0, 300, 300));
    EXPECT_TRUE(page.savePdf(dir.path("widest.pdf").c_str())) << "the limit itself is taken";

    CImgFile jpeg;
    ASSERT_TRUE(jpeg.createImg(16, 16, 8, 3, 0, 300, 300));
    // This converts the image itself, unlike saveJpg, which leaves its pixels raw.
    ASSERT_TRUE(jpeg.convertToJpg(80));
    EXPECT_FALSE(jpeg.savePdf(dir.path("jpeg.pdf").c_str())) << "coded pixels are not raw pixels";
}
