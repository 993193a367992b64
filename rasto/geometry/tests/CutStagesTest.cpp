/*
 * Runs page-reshaping stages on small synthetic images and checks the size and content they leave.
 * The fill values are computed from coordinates, so reading one pixel after a stage tells which
 * source pixel landed there. A stage works on the image it is handed, so later checks in a test
 * build on what earlier calls left in it. The stage that drops and limits lines also counts across
 * bands, which is why a page's bands go in order through one stage object with one record.
 */
#include "geometry/AutoSize.h"
#include "geometry/CutOffset.h"
#include "geometry/CutOut.h"

#include "pipeline/Shading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

// Dereferences without a check, so a caller must ask isNull() first where a stage may have emptied
// the band, as the loop over the back's bands does.
Kdi::tagIMAGEINFO& info(CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

// A gray band whose every byte of line y is (first + y) mod 256.
CImg lines(int32_t width, int32_t height, int first = 0, int32_t spp = 1) {
    CImg band;
    band.createImg(width, height, 8, spp, 0, 300, 300);
    for (int32_t y = 0; y < height; ++y)
        std::memset(info(band).pImg + y * info(band).lSync, (first + y) % 256, info(band).lSync);
    return band;
}

// The offset holds for interleaved 8-bit samples only, and nothing checks the coordinates against
// the page.
uint8_t at(CImg& image, int32_t x, int32_t y, int32_t c = 0) {
    const Kdi::tagIMAGEINFO& in = info(image);
    return in.pImg[y * in.lSync + x * in.lSpp + c];
}

// Runs one band through the stage as its controller would.
int band(CCutOffset& stage, CImg& image, bool first, tagCUTOFFSETSTAGEINFO& record) {
    return first ? stage.IPFirstInterface(image, &record) : stage.IPMiddleInterface(image, &record);
}

} // namespace

TEST(CutOffset, FrontDropsTheSensorDistanceAndBackKeepsThePageLength) {
    // 300 dpi: the sensors lie 100 lines apart.
    tagCUTOFFSETSTAGEINFO front{kCutOffsetStageInfoSize, -100, 0, 150};
    CCutOffset frontStage;
    CImg a = lines(8, 64, 0), b = lines(8, 64, 64), c = lines(8, 64, 128);
    EXPECT_EQ(band(frontStage, a, true, front), kIPDone);
    // A band that is dropped completely becomes a null image, not one of height zero.
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(band(frontStage, b, false, front), kIPDone);
    ASSERT_EQ(info(b).lHeight, 28);
    EXPECT_EQ(at(b, 0, 0), 100);
    EXPECT_EQ(at(b, 7, 27), 127);
    EXPECT_EQ(info(b).tImageSize, 28u * 8);
    EXPECT_EQ(band(frontStage, c, false, front), kIPDone);
    EXPECT_EQ(info(c).lHeight, 64) << "later bands pass whole";

    // With the same negative offset the back loses nothing at its top; its record's 150 lines
    // limit the total instead, giving bands of 64, 64, 22 and 0 lines.
    tagCUTOFFSETSTAGEINFO back{kCutOffsetStageInfoSize, -100, 1, 150};
    CCutOffset backStage;
    int32_t kept = 0;
    for (int i = 0; i < 4; ++i) {
        CImg part = lines(8, 64, 64 * i);
        EXPECT_EQ(band(backStage, part, i == 0, back), kIPDone);
        kept += part.isNull() ? 0 : info(part).lHeight;
        if (i == 2) {
            ASSERT_EQ(info(part).lHeight, 22);
            EXPECT_EQ(at(part, 0, 21), 149);
        }
        if (i == 3) {
            EXPECT_TRUE(part.isNull());
        }
    }
    EXPECT_EQ(kept, 150);

    // A new page starts counting again.
    CImg again = lines(8, 64);
    // This stage has already dropped its 100 lines. Unless the first-band entry reset that count,
    // the band would pass whole instead of being swallowed.
    EXPECT_EQ(band(frontStage, again, true, front), kIPDone);
    EXPECT_TRUE(again.isNull());
}

TEST(CutOffset, ZeroOffsetChangesNothingAndOtherRecordsAreRefused) {
    for (int32_t side : {0, 1}) {
        // The length of 10 is far below the 64 lines of the page, yet nothing is cut: a zero
        // offset switches off the length limit as well.
        tagCUTOFFSETSTAGEINFO record{kCutOffsetStageInfoSize, 0, side, 10};
        CCutOffset stage;
        CImg page = lines(8, 64);
        EXPECT_EQ(stage.IPInterface(page, &record), kIPDone);
        EXPECT_EQ(info(page).lHeight, 64);
    }
    // The back drops when the offset is positive.
    tagCUTOFFSETSTAGEINFO positive{kCutOffsetStageInfoSize, 10, 1, 100};
    CCutOffset stage;
    CImg page = lines(8, 64);
    EXPECT_EQ(stage.IPInterface(page, &positive), kIPDone);
    EXPECT_EQ(info(page).lHeight, 54);
    EXPECT_EQ(at(page, 0, 0), 10);

    // The page still has 54 lines from the cut above, so the last check proves that a refused call
    // leaves the image alone.
    tagCUTOFFSETSTAGEINFO wrong{12, -100, 0, 10};
    EXPECT_EQ(stage.IPInterface(page, &wrong), kIPBadParameter);
    EXPECT_EQ(stage.IPInterface(page, nullptr), kIPBadParameter);
    EXPECT_EQ(info(page).lHeight, 54);
}

TEST(CutOut, RectangleIsClippedToOutputAndPageOnBothSides) {
    struct Case {
        const char* what;
        int32_t srcX, srcY, width, height, dstX, dstY;
        // Expected: first output column and row that hold page pixels, and the
        // page pixel there.
        int32_t outX, outY, pageX, pageY, copiedWidth, copiedHeight;
    };
    // In the second case 4 columns and 2 rows of the rectangle fall outside the output, so the
    // source start moves from (2, 3) to (6, 5) and 10 x 10 shrinks to 6 x 8. In the third the
    // page's edge does the same to the destination: (1, 1) becomes (4, 3).
    const Case cases[] = {
        {"plain", 2, 3, 10, 10, 0, 0, 0, 0, 2, 3, 10, 10},
        {"destination partly left of and above the output", 2, 3, 10, 10, -4, -2, 0, 0, 6, 5, 6, 8},
        {"source partly left of and above the page", -3, -2, 10, 10, 1, 1, 4, 3, 0, 0, 7, 8},
        {"rectangle past the page's end", 15, 25, 10, 10, 0, 0, 0, 0, 15, 25, 5, 5},
        {"rectangle past the output's end", 0, 0, 30, 30, 5, 6, 5, 6, 0, 0, 15, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Page 20 x 30; pixel (x, y) holds x + 10 * y in its first sample.
        CImg page;
        page.createImg(20, 30, 8, 3, 0, 300, 300);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 20; ++x)
                info(page).pImg[y * info(page).lSync + x * 3] = uint8_t(x + 10 * y);
        tagCUTOUTSTAGEINFO record{
            kCutOutStageInfoSize, c.srcX, c.srcY, c.width, c.height, c.dstX, c.dstY, 20, 20, nullptr};
        CCutOut stage;
        ASSERT_EQ(stage.IPInterface(page, &record), kIPDone);
        ASSERT_EQ(info(page).lWidth, 20);
        ASSERT_EQ(info(page).lHeight, 20);
        EXPECT_EQ(info(page).lSync, 60);
        // Count the copied area: the page pixels are never 0 except at (0, 0).
        int32_t width = 0, height = 0;
        // Counting works because the record has no shading, which leaves 0 outside the copied
        // area. It runs one row and one column inside, since a source corner at (0, 0) is itself 0
        // and would be missed.
        for (int32_t x = 0; x < 20; ++x)
            width += at(page, x, c.outY + 1) != 0;
        for (int32_t y = 0; y < 20; ++y)
            height += at(page, c.outX + 1, y) != 0;
        EXPECT_EQ(width, c.copiedWidth);
        EXPECT_EQ(height, c.copiedHeight);
        // The cast repeats the wrap of the fill: in the fourth case 16 + 10 * 26 = 276 is stored
        // as 20.
        EXPECT_EQ(at(page, c.outX + 1, c.outY + 1), uint8_t(c.pageX + 1 + 10 * (c.pageY + 1)));
    }
}

// A rectangle that fills the output is cut out of the page's own block:
// the page then is what a new page of the output size would be.
TEST(CutOut, RectangleFillingTheOutputGivesTheSamePageInPlace) {
    struct Case {
        // In each case srcX + outWidth is at most 20 and srcY + outHeight at most 30; otherwise
        // the page could not fill the output and a border would remain.
        int32_t spp, srcX, srcY, outWidth, outHeight;
    } const cases[] = {{3, 2, 3, 15, 20}, {1, 0, 0, 20, 30}, {1, 5, 0, 15, 7}, {3, 0, 9, 20, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spp << " " << c.srcX << "," << c.srcY);
        // Page 20 x 30 with lines padded; sample s of (x, y) holds x + 10 y + s.
        CImg page;
        // The 5 spare bytes per line force the stage to move lines closer together: the first case
        // goes from 65 to 45 bytes per line. The two resolutions differ so that a swap would show.
        page.createImg(20, 30, 20 * c.spp + 5, 8, c.spp, 0, 300, 200);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 20; ++x)
                for (int32_t s = 0; s < c.spp; ++s)
                    info(page).pImg[y * info(page).lSync + x * c.spp + s] = uint8_t(x + 10 * y + s);
        tagCUTOUTSTAGEINFO record{kCutOutStageInfoSize, c.srcX,      c.srcY, 40, 40, 0, 0,
                                  c.outWidth,           c.outHeight, nullptr};
        CCutOut stage;
        ASSERT_EQ(stage.IPInterface(page, &record), kIPDone);
        const Kdi::tagIMAGEINFO& o = info(page);
        EXPECT_EQ(o.lWidth, c.outWidth);
        EXPECT_EQ(o.lHeight, c.outHeight);
        EXPECT_EQ(o.lSync, c.outWidth * c.spp);
        EXPECT_EQ(o.tImageSize, uint32_t(c.outWidth * c.spp * c.outHeight));
        EXPECT_EQ(o.lXpos, 0);
        EXPECT_EQ(o.lYpos, 0);
        EXPECT_EQ(o.lXResolution, 300);
        EXPECT_EQ(o.lYResolution, 200);
        // Every sample is compared, because packing lines within one block could overwrite a line
        // before it is read.
        for (int32_t y = 0; y < c.outHeight; ++y)
            for (int32_t x = 0; x < c.outWidth; ++x)
                for (int32_t s = 0; s < c.spp; ++s)
                    ASSERT_EQ(o.pImg[y * o.lSync + x * c.spp + s],
                              uint8_t(c.srcX + x + 10 * (c.srcY + y) + s))
                        << x << "," << y;
    }
}

TEST(CutOut, SmallCardLeavesAPlatenColouredBorder) {
    CShading shading;
    CImg white;
    white.createImg(4, 1, 8, 3, 0, 300, 300);
    for (int x = 0; x < 4; ++x) {
        info(white).pImg[x * 3] = 200;
        info(white).pImg[x * 3 + 1] = 150;
        info(white).pImg[x * 3 + 2] = 100;
    }
    ASSERT_EQ(shading.makeShadingData(white), kIPDone);
    CImg card = lines(6, 4, 9, 3);
    // The 6 x 4 card lands on columns 2 to 7 and rows 3 to 6. Pixel (7, 6) is therefore its last
    // one, with 9 + 3 = 12, and (8, 6) is already border.
    tagCUTOUTSTAGEINFO record{kCutOutStageInfoSize, 0, 0, 6, 4, 2, 3, 10, 10, &shading};
    CCutOut stage;
    ASSERT_EQ(stage.IPInterface(card, &record), kIPDone);
    EXPECT_EQ(at(card, 0, 0, 0), 200);
    EXPECT_EQ(at(card, 9, 9, 1), 150);
    EXPECT_EQ(at(card, 1, 5, 2), 100);
    EXPECT_EQ(at(card, 2, 3, 0), 9);
    EXPECT_EQ(at(card, 7, 6, 2), 12);
    EXPECT_EQ(at(card, 8, 6, 0), 200);
}

TEST(CutOut, RefusesWhatItCannotCut) {
    CCutOut stage;
    tagCUTOUTSTAGEINFO record{kCutOutStageInfoSize, 0, 0, 4, 4, 0, 0, 4, 4, nullptr};
    CImg deep;
    deep.createImg(4, 4, 16, 1, 0, 300, 300);
    EXPECT_EQ(stage.IPInterface(deep, &record), kIPBadParameter);
    CImg planar;
    planar.createImg(4, 4, 8, 3, 1, 300, 300);
    EXPECT_EQ(stage.IPInterface(planar, &record), kIPBadParameter);
    EXPECT_EQ(info(planar).ulRGBOrder, 1u);
    CImg page = lines(4, 4);
    tagCUTOUTSTAGEINFO wrongSize = record;
    wrongSize.ulSize = 36;
    EXPECT_EQ(stage.IPInterface(page, &wrongSize), kIPBadParameter);
    // No output height: the page passes as it is.
    record.lOutHeight = 0;
    EXPECT_EQ(stage.IPInterface(page, &record), kIPDone);
    EXPECT_EQ(info(page).lHeight, 4);
    // A good record was accepted just before, so it is the band-wise entry itself that is refused.
    EXPECT_EQ(stage.IPFirst(page), kIPNotSupported);
}

TEST(AutoSize, CropsToTheDocumentInsideThePage) {
    CAutoSize stage;
    CImg page;
    page.createImg(20, 10, 8, 3, 0, 300, 300);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            info(page).pImg[y * 60 + x * 3 + 2] = uint8_t(x + 20 * y);
    // The left edge of -5 moves to column 0 while the width stays 8. From row 2 only 8 of the 30
    // requested rows exist, and the first pixel holds 20 * 2 = 40.
    tagAUTOSIZESTAGEINFO record{kAutoSizeStageInfoSize, -5, 2, 8, 30};
    ASSERT_EQ(stage.IPInterface(page, &record), kIPDone);
    EXPECT_EQ(info(page).lWidth, 8) << "from column 0, lWidth columns";
    EXPECT_EQ(info(page).lHeight, 8) << "cut at the page's end";
    EXPECT_EQ(info(page).lSync, 24);
    EXPECT_EQ(at(page, 0, 0, 2), 40);
    EXPECT_EQ(at(page, 7, 7, 2), 7 + 20 * 9);

    // The page is now 8 columns wide, so column 8 is the first one outside. A start past the right
    // edge is refused, unlike one left of the page.
    tagAUTOSIZESTAGEINFO beyond{kAutoSizeStageInfoSize, 8, 0, 4, 4};
    EXPECT_EQ(stage.IPInterface(page, &beyond), kIPBadParameter);
    EXPECT_EQ(info(page).lWidth, 8);

    CImg bilevel;
    bilevel.createImg(16, 4, 1, 1, 0, 300, 300);
    EXPECT_EQ(stage.IPInterface(bilevel, &record), kIPNotSupported);
}
