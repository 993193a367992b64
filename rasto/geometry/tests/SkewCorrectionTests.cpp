// Deskew stage: platen colour outside the document, auto-size, right-anchored
// folio fronts, the record after a page, deskew by the text, 1-bit pages.

#include "geometry/KdiIp/RotateImage.h"
#include "geometry/SkewCorrection.h"
#include "geometry/tests/StagePages.h"
#include "pipeline/Shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace Kdi::Rasto;
using geotest::infoOf;
using geotest::makePage;
using geotest::mixed;
using geotest::sampleAt;

// A shading stage whose platen colour is value in every sample.
struct Platen {
    // Requests carry only the address of this member in pShading, so a Platen has to stay alive
    // until the stage has run.
    QXT72::CShading shading;
    Platen(int spp, int value) {
        CImg line = makePage(8, 1, 8, spp, 0, [value](int32_t, int32_t, int) { return value; });
        EXPECT_EQ(shading.makeShadingData(line), kIPDone);
    }
};

// Corners go in as upper-left, upper-right, lower-left, lower-right. The remaining fields are
// zero, so a caller must set either bAutoSize or both output sizes before a run that should
// succeed. The slant {1, 0} stands for an upright page.
tagSKEWCORRECTIONINFO record(Kdi::tagPOINT tl, Kdi::tagPOINT tr, Kdi::tagPOINT bl, Kdi::tagPOINT br) {
    tagSKEWCORRECTIONINFO r{};
    r.LeftTop = tl;
    r.RightTop = tr;
    r.LeftBottom = bl;
    r.RightBottom = br;
    r.vectorSlant = {1, 0};
    return r;
}

// The output takes the place of the input in page, so a test that needs the original pixels
// afterwards has to keep them before calling this.
int run(CSkewCorrection& stage, CImg& page, tagSKEWCORRECTIONINFO& r) {
    return stage.IPInterface(page, &r);
}

TEST(SkewCorrection, OutsideTheDocumentIsPlatenColour) {
    for (bool right : {false, true}) {
        Platen platen(1, 77);
        CImg page = makePage(120, 90, 8, 1, 0, [](int32_t x, int32_t y, int) { return 100 + (x + y) % 50; });
        // Kept for the pixel comparison, because page holds the 80 x 45 output after the run.
        CImg scan = page;
        tagSKEWCORRECTIONINFO r = record({10, 20}, {60, 20}, {10, 50}, {60, 50});
        r.lOutWidth = 80;
        r.lOutHeight = 45;
        r.lRightAnchored = right ? 1 : 0;
        r.pShading = &platen.shading;
        CSkewCorrection stage;
        ASSERT_EQ(run(stage, page, r), kIPDone);
        ASSERT_EQ(infoOf(page).lWidth, 80);
        ASSERT_EQ(infoOf(page).lHeight, 45);
        const int32_t x0 = right ? 30 : 0; // the 50 x 30 document, at the right edge when right-anchored
        for (int32_t y = 0; y < 45; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                // The right and lower corners are exclusive: corners at x = 10 and 60 give 50
                // columns, those at y = 20 and 50 give 30 lines.
                const bool inside = x >= x0 && x < x0 + 50 && y < 30;
                // An upright document is cut out without resampling, so samples must match
                // exactly. Right-anchored, output pixel (30, 0) comes from scan pixel (10, 20).
                const int want = inside ? sampleAt(scan, x - x0 + 10, y + 20) : 77;
                ASSERT_EQ(sampleAt(page, x, y), want) << right << " " << x << "," << y;
            }
        // After a run the stage reports the corners in output coordinates, no longer in those of
        // the scan.
        EXPECT_EQ(stage.info().LeftTop.x, x0);
        EXPECT_EQ(stage.info().RightBottom.x, x0 + 50);
        EXPECT_EQ(stage.info().RightBottom.y, 30);
    }
}

TEST(SkewCorrection, AutoSizeMakesTheOutputTheDocumentsSizeAndUpright) {
    // A 300 x 200 document turned by atan(17/1000) on a colour scan.
    const double a = std::atan(17.0 / 1000);
    const double c = std::cos(a), s = std::sin(a);
    const Kdi::tagPOINT tl{40, 30};
    CImg page = makePage(420, 320, 8, 3, 0, [&](int32_t x, int32_t y, int k) {
        // Turns the scan position back by the angle about the upper-left corner, so u runs along
        // the document's upper edge and v down its left edge. Edges and rules can then be tested
        // as if the page were upright.
        const double u = (x - tl.x) * c + (y - tl.y) * s, v = -(x - tl.x) * s + (y - tl.y) * c;
        const bool inDoc = u >= 0 && u < 300 && v >= 0 && v < 200;
        // Rules are three rows thick and start at v = 0, 25, 50 and so on up to 175, which is
        // where the checks below look for them.
        const bool rule = inDoc && int(v) % 25 < 3;
        return rule ? 10 : inDoc ? 240 - 20 * k : 60;
    });
    // The inverse of the mapping above, rounded to whole pixels as corners are. The upper-right
    // corner becomes (340, 35) and the lower-left (37, 230), so the edges measure hypot(300, 5) =
    // 300.04 and hypot(3, 200) = 200.02, which still gives 300 x 200.
    auto at = [&](double u, double v) {
        return Kdi::tagPOINT{int32_t(std::lround(tl.x + u * c - v * s)),
                             int32_t(std::lround(tl.y + u * s + v * c))};
    };
    tagSKEWCORRECTIONINFO r = record(at(0, 0), at(300, 0), at(0, 200), at(300, 200));
    r.bAutoSize = 1;
    CSkewCorrection stage;
    ASSERT_EQ(run(stage, page, r), kIPDone);
    EXPECT_EQ(infoOf(page).lWidth, 300);
    EXPECT_EQ(infoOf(page).lHeight, 200);
    EXPECT_EQ(infoOf(page).lSpp, 3);
    // Each rule is level again: some row is dark across the page.
    for (int32_t rule : {25, 100, 175}) {
        int32_t best = 0;
        // The six rows allow for corner rounding and for the softening of the rule's borders by
        // interpolation.
        for (int32_t y = rule - 2; y <= rule + 3; ++y) {
            int32_t dark = 0;
            for (int32_t x = 5; x < 295; ++x)
                dark += sampleAt(page, x, y) < 128;
            best = std::max(best, dark);
        }
        // Of 290 columns tested nearly all must be dark in one row. A rule still tilted by 17/1000
        // could not pass: three rows thick, it would darken a single row over only about 3 / 0.017
        // = 176 columns.
        EXPECT_GT(best, 280) << rule;
    }
    // This is not the form record() fills in: an upright result reads {0, 1024} here, against {1,
    // 0} in the request.
    EXPECT_EQ(stage.info().vectorSlant.x, 0);    // sine x 1024
    EXPECT_EQ(stage.info().vectorSlant.y, 1024); // cosine x 1024
}

TEST(SkewCorrection, WithoutShadingTheUnreachedPixelsStayCleared) {
    CImg page = makePage(100, 80, 8, 1, 0, [](int32_t, int32_t, int) { return 200; });
    tagSKEWCORRECTIONINFO r = record({10, 10}, {50, 10}, {10, 40}, {50, 40});
    r.lOutWidth = 60;
    r.lOutHeight = 40;
    CSkewCorrection stage;
    ASSERT_EQ(run(stage, page, r), kIPDone);
    // The last pixel of the 40 x 30 document, which shows that the cut-out reaches its exclusive
    // corner.
    EXPECT_EQ(sampleAt(page, 39, 29), 200);
    // Columns 40 on come from the scan too (the destination width rules);
    // lines past the document's height are not drawn.
    EXPECT_EQ(sampleAt(page, 30, 35), 0);
}

TEST(SkewCorrection, OneBitPagesAndBandsAreNotHandled) {
    CImg bits = makePage(64, 32, 1, 1, 0, mixed);
    CImg before = bits;
    tagSKEWCORRECTIONINFO r = record({1, 1}, {30, 1}, {1, 20}, {30, 20});
    CSkewCorrection stage;
    EXPECT_EQ(run(stage, bits, r), kIPNotSupported);
    // A refusal must also leave the pixels alone, so the whole image is compared with the copy.
    EXPECT_EQ(std::memcmp(infoOf(bits).pImg, infoOf(before).pImg, infoOf(bits).tImageSize), 0);
    EXPECT_EQ(stage.setInfo(bits, nullptr), kIPBadParameter);
    CImg gray = makePage(64, 32, 8, 1, 0, mixed);
    // The stage works on a whole page in one call and refuses a middle band.
    EXPECT_EQ(stage.IPMiddle(gray), kIPNotSupported);
    // Corners that describe no document leave the page as it was.
    tagSKEWCORRECTIONINFO crossed = record({30, 1}, {1, 1}, {30, 20}, {1, 20});
    // The output size then depends on the corners alone, and here the right ones lie 29 columns
    // left of the left ones.
    crossed.bAutoSize = 1;
    EXPECT_EQ(run(stage, gray, crossed), kIPBadParameter);
    EXPECT_EQ(infoOf(gray).lWidth, 64);
}

// A gray page with dark text lines tilted by angle on white paper.
CImg tiltedText(int32_t W, int32_t H, double angle) {
    const double t = std::tan(angle);
    return makePage(W, H, 8, 1, 0, [&](int32_t x, int32_t y, int) {
        // Shifts each column by its share of the slope, so bars stay four rows thick and drop one
        // row every 57 columns at atan(1/57). For x = 570, row 46 has v = 36 and starts the first
        // bar.
        const int32_t v = y - int32_t(std::floor(x * t));
        return (x > 20 && x < W - 20 && v > 20 && v % 36 < 4) ? 25 : 255;
    });
}

TEST(SkewCorrection, DeskewByContentsTurnsByTheTextsSlant) {
    const double angle = std::atan(1.0 / 57);
    CImg page = tiltedText(1000, 800, angle);
    // These corners enclose the whole page upright and carry no slant themselves, so a turn can
    // come only from the text.
    tagSKEWCORRECTIONINFO r = record({0, 0}, {1000, 0}, {0, 800}, {1000, 800});
    r.bAutoSize = 1;
    r.bSkewByContents = 1;
    r.ucThreshold = 255; // taken as 254: the text is ink, the paper is not
    CSkewCorrection stage;
    ASSERT_EQ(run(stage, page, r), kIPDone);
    // The stored sine is that of the correcting turn, opposite in sign to the text's slant, hence
    // the minus. One unit of 1/1024 is about 0.001 radian, well inside the tolerance.
    EXPECT_NEAR(std::asin(-stage.info().vectorSlant.x / 1024.0), angle, 0.005);

    // At threshold 0 (taken as 1) nothing is ink: no slant, a plain cut-out.
    CImg plain = tiltedText(1000, 800, angle);
    CImg scan = plain;
    tagSKEWCORRECTIONINFO z = record({0, 0}, {1000, 0}, {0, 800}, {1000, 800});
    z.bAutoSize = 1;
    z.bSkewByContents = 1;
    z.ucThreshold = 0;
    ASSERT_EQ(run(stage, plain, z), kIPDone);
    EXPECT_EQ(stage.info().vectorSlant.x, 0);
    // The document is the whole scan and nothing is turned, so the output must equal the input
    // byte for byte.
    EXPECT_EQ(std::memcmp(infoOf(plain).pImg, infoOf(scan).pImg, infoOf(plain).tImageSize), 0);
}

// The page as the stage once made it: the platen colour painted over the
// whole output, the document warped in, the colour painted around it again.
CImg paintedTwice(CImg& scan, const tagSKEWCORRECTIONINFO& r) {
    tagROTATEINFO rotate{};
    rotate.ulSize = kRotateInfoSize;
    rotate.bWholePage = 1;
    rotate.bInterpolate = 1;
    rotate.bRightAnchored = r.lRightAnchored == 1 ? 1 : 0;
    rotate.ptLeftTop = r.LeftTop;
    rotate.ptLeftBottom = r.LeftBottom;
    rotate.ptRightTop = r.RightTop;
    rotate.ptRightBottom = r.RightBottom;
    // Has to run before the destination size is set below: it derives the document's own size from
    // the corners and returns it in lDstWidth and lDstHeight, which are then overwritten with the
    // output size.
    EXPECT_EQ(GetRotateImagePaperSize(&rotate), 0);
    const int32_t w = rotate.lDstWidth, h = rotate.lDstHeight;
    // Lower-case w and h are the document's size, capitals the output's. They differ only without
    // auto-size, where the output may be larger or smaller than the document.
    const int32_t W = r.bAutoSize ? w : r.lOutWidth, H = r.bAutoSize ? h : r.lOutHeight;
    const Kdi::tagIMAGEINFO& in = infoOf(scan);
    CImg out;
    EXPECT_TRUE(out.createImg(W, H, 8, in.lSpp, 0, in.lXResolution, in.lYResolution));
    auto* shading = static_cast<QXT72::CShading*>(r.pShading);
    if (shading != nullptr)
        shading->fixPlatenImage(out);
    // Counts the bits of a whole pixel, 24 for colour, unlike the depth per sample given to
    // createImg.
    rotate.lBitsPerPixel = 8 * in.lSpp;
    rotate.lSrcWidth = in.lWidth;
    rotate.lDstWidth = W;
    rotate.lDstHeight = H;
    EXPECT_EQ(RotateImage(reinterpret_cast<tagKDIIMAGEINFO*>(&infoOf(scan)),
                          reinterpret_cast<tagKDIIMAGEINFO*>(&infoOf(out)), &rotate),
              0);
    const bool right = r.lRightAnchored == 1;
    // The rectangle is the part left unpainted. For a document 150 wide in a 190 wide output it
    // starts at column 40 when right-anchored and at 0 otherwise.
    if (shading != nullptr)
        shading->fixPlatenImage(out, {right ? W - w : 0, 0, right ? W : w, h});
    return out;
}

// Compares the stage with paintedTwice byte by byte over turned, upright, anchored, cropped and
// partly off-scan documents, so a change to how the stage fills or warps has to keep the exact
// result.
TEST(SkewCorrection, WritesEachPixelOnceAndGivesThePageOfPaintingTwice) {
    struct Case {
        const char* what;
        int spp;
        int platen; // samples of the shading stage, 0 for none
        Kdi::tagPOINT tl, tr, bl, br;
        // With autoSize set the two output sizes go unused and are left at 0.
        uint8_t autoSize;
        int32_t outWidth, outHeight;
        int32_t rightAnchored;
    };
    const Case cases[] = {
        {"gray, turned, auto-size", 1, 1, {20, 15}, {170, 23}, {12, 135}, {162, 143}, 1, 0, 0, 0},
        {"colour, turned, auto-size", 3, 3, {20, 15}, {170, 23}, {12, 135}, {162, 143}, 1, 0, 0, 0},
        {"colour, turned the other way", 3, 3, {20, 25}, {170, 17}, {28, 145}, {178, 137}, 1, 0, 0, 0},
        {"colour, larger output", 3, 3, {20, 15}, {170, 23}, {12, 135}, {162, 143}, 0, 190, 170, 0},
        {"colour, larger, right-anchored", 3, 3, {20, 15}, {170, 23}, {12, 135}, {162, 143}, 0, 190, 170, 1},
        {"gray, smaller than the document", 1, 1, {20, 15}, {170, 23}, {12, 135}, {162, 143}, 0, 100, 90, 0},
        {"colour, partly off the scan", 3, 3, {-10, -6}, {140, 2}, {-18, 114}, {132, 122}, 1, 0, 0, 0},
        {"gray, without a shading stage", 1, 0, {20, 15}, {170, 23}, {12, 135}, {162, 143}, 0, 190, 170, 0},
        {"colour, a gray platen colour", 3, 1, {-10, -6}, {140, 2}, {-18, 114}, {132, 122}, 0, 190, 170, 0},
        {"colour, upright, larger output", 3, 3, {30, 20}, {150, 20}, {30, 130}, {150, 130}, 0, 160, 140, 0},
        {"gray, upright, right-anchored", 1, 1, {30, 20}, {150, 20}, {30, 130}, {150, 130}, 0, 160, 140, 1},
    };
    for (const Case& c : cases) {
        // Declared outside the request so that it outlives the run; a null pointer makes the case
        // run without platen colour.
        std::unique_ptr<Platen> platen = c.platen != 0 ? std::make_unique<Platen>(c.platen, 201) : nullptr;
        // The mixed pattern varies with column, line and sample, so a pixel fetched from a wrong
        // place is likely to show.
        CImg page = makePage(200, 160, 8, c.spp, 0, mixed);
        tagSKEWCORRECTIONINFO r = record(c.tl, c.tr, c.bl, c.br);
        r.bAutoSize = c.autoSize;
        r.lOutWidth = c.outWidth;
        r.lOutHeight = c.outHeight;
        r.lRightAnchored = c.rightAnchored;
        r.pShading = platen ? &platen->shading : nullptr;
        // The reference has to be made first, while page still holds the scan.
        CImg want = paintedTwice(page, r);
        CSkewCorrection stage;
        ASSERT_EQ(run(stage, page, r), kIPDone) << c.what;
        const Kdi::tagIMAGEINFO &got = infoOf(page), &expected = infoOf(want);
        ASSERT_EQ(got.lWidth, expected.lWidth) << c.what;
        ASSERT_EQ(got.lHeight, expected.lHeight) << c.what;
        ASSERT_EQ(got.tImageSize, expected.tImageSize) << c.what;
        // Going line by line lets a failure name the first differing line. Whole stored lines are
        // compared, including any padding up to lSync.
        for (int32_t y = 0; y < got.lHeight; ++y)
            ASSERT_EQ(std::memcmp(got.pImg + int64_t(y) * got.lSync,
                                  expected.pImg + int64_t(y) * expected.lSync, size_t(got.lSync)),
                      0)
                << c.what << ": line " << y;
    }
}

} // namespace
