/*
 * Exercises the two halves of CShading: makeShadingData turns a one-line reference image into a
 * platen colour, and fixPlatenImage paints that colour on a page outside a given rectangle. The
 * helpers write pixels straight into the image buffers, so each expected byte can be worked out by
 * hand. The colour lives in the stage between the two calls, so a reference line has to be
 * accepted before a page is painted. Refused input is checked to leave the earlier colour or the
 * page as it was.
 */
#include "pipeline/Shading.h"

#include "frame/IPBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

// The reference points into the image's own header, so pixels written through pImg land in img; it
// must not outlive img.
Kdi::tagIMAGEINFO& info(CImg& img) {
    return *static_cast<Kdi::tagIMAGEINFO*>(img);
}

// Reference line whose channel c at pixel j is base[c] + j.
CImg referenceLine(int width, int spp, int bps, uint32_t order, const int base[3]) {
    CImg img;
    img.createImg(width, 1, bps, spp, order, 300, 300);
    for (int c = 0; c < spp; ++c)
        for (int j = 0; j < width; ++j) {
            const int v = base[c] + j;
            // Order 1 stores each channel as its own run of lSync bytes, hence the division by the
            // sample size: with 16 bits and an lSync of 8, channel 2 at pixel 1 is sample 2 * 4 +
            // 1 = 9. Otherwise samples interleave, and the same one is 1 * 3 + 2 = 5.
            const size_t index =
                order == 1 ? size_t(c) * info(img).lSync / (bps / 8) + j : size_t(j) * spp + c;
            if (bps == 8)
                info(img).pImg[index] = uint8_t(v);
            else
                reinterpret_cast<uint16_t*>(info(img).pImg)[index] = uint16_t(v);
        }
    return img;
}

CImg page(int width, int height, int spp, uint8_t fill) {
    CImg img;
    img.createImg(width, height, 8, spp, 0, 300, 300);
    std::memset(info(img).pImg, fill, info(img).tImageSize);
    return img;
}

// A stage whose platen colour is (200, 150, 100).
CShading colourStage() {
    CShading stage;
    const int base[3] = {199, 149, 99}; // means of base + 0..2
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a stage.
    EXPECT_EQ(stage.makeShadingData(referenceLine(3, 3, 8, 0, base)), kIPDone);
    return stage;
}

} // namespace

TEST(Shading, PlatenColourIsTheTruncatedChannelMean) {
    const int base[3] = {10, 20, 30};
    struct Case {
        int spp, bps;
        uint32_t order;
    };
    for (const Case& c : {Case{3, 8, 0}, Case{3, 8, 1}, Case{3, 16, 0}, Case{3, 16, 1}}) {
        CShading stage;
        ASSERT_EQ(stage.makeShadingData(referenceLine(4, c.spp, c.bps, c.order, base)), kIPDone);
        // base + mean of 0..3 = base + 1.5, truncated
        EXPECT_EQ(stage.platenColor().red, 11);
        EXPECT_EQ(stage.platenColor().green, 21);
        EXPECT_EQ(stage.platenColor().blue, 31);
        EXPECT_EQ(stage.platenColor().isColor, 1);
    }
    CShading gray;
    ASSERT_EQ(gray.makeShadingData(referenceLine(4, 1, 16, 0, base)), kIPDone);
    EXPECT_EQ(gray.platenColor().gray, 11);
    EXPECT_EQ(gray.platenColor().isColor, 0);
}

TEST(Shading, BadReferenceLinesKeepThePreviousColour) {
    CShading stage = colourStage();
    CImg twoRows;
    twoRows.createImg(4, 2, 8, 3, 0);
    CImg oneBit;
    oneBit.createImg(8, 1, 1, 1, 0);
    CImg empty;
    for (CImg* bad : {&twoRows, &oneBit, &empty})
        EXPECT_EQ(stage.makeShadingData(*bad), kIPBadParameter);
    EXPECT_EQ(stage.platenColor().red, 200);
    EXPECT_EQ(stage.platenColor().blue, 100);
}

TEST(Shading, PaintsOnlyOutsideTheRectangle) {
    CShading stage = colourStage();
    CImg img = page(10, 8, 3, 0);
    ASSERT_EQ(stage.fixPlatenImage(img, Kdi::tagRECT{2, 3, 7, 6}), kIPDone);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 6;
            // 30 is 10 pixels of 3 bytes, so the lines are taken to have no padding.
            const uint8_t* p = info(img).pImg + y * 30 + x * 3;
            EXPECT_EQ(p[0], inside ? 0 : 200) << x << "," << y;
            EXPECT_EQ(p[1], inside ? 0 : 150) << x << "," << y;
            EXPECT_EQ(p[2], inside ? 0 : 100) << x << "," << y;
        }
}

TEST(Shading, RectanglesCoveringThePageChangeNothing) {
    CShading stage = colourStage();
    for (const Kdi::tagRECT& r : {Kdi::tagRECT{0, 0, 10, 8}, Kdi::tagRECT{-5, -9, 400, 300}}) {
        CImg img = page(10, 8, 3, 7);
        ASSERT_EQ(stage.fixPlatenImage(img, r), kIPDone);
        const std::vector<uint8_t> expected(240, 7);
        EXPECT_EQ(0, std::memcmp(info(img).pImg, expected.data(), 240));
    }
    CImg all = page(10, 8, 3, 7);
    ASSERT_EQ(stage.fixPlatenImage(all), kIPDone); // empty rectangle: the whole page
    // Byte 239 is the blue of the last pixel, 10 * 8 * 3 - 1.
    EXPECT_EQ(info(all).pImg[239], 100);
    EXPECT_EQ(info(all).pImg[0], 200);
}

TEST(Shading, LinePlanePagesKeepTheirDocument) {
    CShading stage = colourStage();
    CImg img;
    img.createImg(4, 2, 8, 3, 1, 300, 300);
    std::memset(info(img).pImg, 9, info(img).tImageSize);
    ASSERT_EQ(stage.fixPlatenImage(img, Kdi::tagRECT{0, 0, 4, 1}), kIPDone);
    // The page comes back in pixel order, which is why its second line starts at byte 4 * 3 = 12
    // below.
    EXPECT_EQ(info(img).ulRGBOrder, 0u);
    EXPECT_EQ(info(img).pImg[0], 9);    // first line kept
    EXPECT_EQ(info(img).pImg[12], 200); // second line painted
}

TEST(Shading, RefusedPagesStayUnchanged) {
    CShading gray;
    const int base[3] = {50, 0, 0};
    ASSERT_EQ(gray.makeShadingData(referenceLine(1, 1, 8, 0, base)), kIPDone);
    CImg colourPage = page(6, 4, 3, 1);
    EXPECT_EQ(gray.fixPlatenImage(colourPage), kIPBadParameter);
    EXPECT_EQ(info(colourPage).pImg[0], 1);
    CImg bilevel;
    bilevel.createImg(64, 4, 1, 1, 0); // one byte holds eight pixels
    EXPECT_EQ(gray.fixPlatenImage(bilevel), kIPBadParameter);
    CImg empty;
    EXPECT_EQ(gray.fixPlatenImage(empty), kIPBadParameter);
}

TEST(Shading, SettingsNeedAShadingRecordAndPagesPassUnchanged) {
    CShading stage;
    CImg img = page(4, 4, 1, 3);
    tagSHADINGINFO record;
    EXPECT_EQ(stage.IPInterface(img, &record), kIPDone);
    EXPECT_EQ(info(img).pImg[0], 3);
    record.ulSize = 112;
    // Nothing but the size differs from the record accepted above, so the size alone causes the
    // refusal.
    EXPECT_EQ(stage.IPInterface(img, &record), kIPBadParameter);
    EXPECT_EQ(stage.IPFirstInterface(img, nullptr), kIPBadParameter);
}
