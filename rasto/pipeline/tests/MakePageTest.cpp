/*
 * Runs CMakePage on tiny images and checks how it rearranges samples between line order (1), pixel
 * order (0) and JPEG (3). linePlanes() gives every sample a value that tells its plane, line and
 * column, so a misplaced one shows. makePage() uses a fresh stage for each call, so nothing
 * carries over but the image, which is converted in place.
 */
#include "pipeline/MakePage.h"

#include "frame/IPBase.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Kdi::Rasto;

namespace {

Kdi::tagIMAGEINFO& info(CImg& img) {
    return *static_cast<Kdi::tagIMAGEINFO*>(img);
}

// 4 x 2 colour image in line order: plane c of line y holds 100*c + 10*y + x.
CImg linePlanes() {
    // The last sample, y = 1, c = 2, x = 3, lies at (3 + 2) * 4 + 3 = 23 and holds 213, so the
    // values still fit a byte.
    CImg img;
    img.createImg(4, 2, 8, 3, 1, 300, 300);
    for (int y = 0; y < 2; ++y)
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < 4; ++x)
                info(img).pImg[(y * 3 + c) * 4 + x] = uint8_t(100 * c + 10 * y + x);
    return img;
}

int makePage(CImg& img, uint32_t order) {
    CMakePage stage;
    return stage.IPInterface(img, &order);
}

} // namespace

TEST(MakePage, LinePlanesInterleaveIntoPixels) {
    CImg img = linePlanes();
    ASSERT_EQ(makePage(img, 0), kIPDone);
    EXPECT_EQ(info(img).ulRGBOrder, 0u);
    // The line step grows from one plane, 4 bytes, to a whole pixel line, 4 * 3.
    EXPECT_EQ(info(img).lSync, 12);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(info(img).pImg[y * 12 + x * 3 + c], 100 * c + 10 * y + x);
    // And back to line order.
    ASSERT_EQ(makePage(img, 1), kIPDone);
    CImg original = linePlanes();
    EXPECT_EQ(info(img).lSync, 4);
    EXPECT_EQ(info(img).ulRGBOrder, 1u);
    EXPECT_EQ(0, std::memcmp(info(img).pImg, info(original).pImg, 24));
}

TEST(MakePage, OneSampleOnlyChangesTheOrder) {
    CImg img;
    img.createImg(5, 3, 8, 1, 1);
    const unsigned char* block = info(img).pImg;
    ASSERT_EQ(makePage(img, 0), kIPDone);
    EXPECT_EQ(info(img).ulRGBOrder, 0u);
    // The same buffer is kept: with one sample per pixel both orders have the same layout, so
    // nothing is copied.
    EXPECT_EQ(info(img).pImg, block);
}

TEST(MakePage, OrdersThatCannotBeMade) {
    CImg img = linePlanes();
    EXPECT_EQ(makePage(img, 2), kIPNotSupported);
    CImg jpeg;
    jpeg.createJpg(4, 8, 3, 300, 300, 100);
    EXPECT_EQ(makePage(jpeg, 0), kIPNotSupported);
    EXPECT_EQ(makePage(jpeg, 1), kIPNotSupported);
    EXPECT_EQ(makePage(jpeg, 3), kIPDone); // already JPEG
    EXPECT_EQ(info(jpeg).tImageSize, 100u);
    CMakePage stage;
    EXPECT_EQ(stage.IPInterface(img, nullptr), kIPBadParameter);
    // Bands are refused; the stage takes whole pages through IPInterface.
    EXPECT_EQ(stage.IPFirst(img), kIPNotSupported);
}

TEST(MakePage, JpegOrderCompressesEvenFromLinePlanes) {
    CImg img = linePlanes();
    ASSERT_EQ(makePage(img, 3), kIPDone);
    EXPECT_EQ(info(img).ulRGBOrder, 3u);
    ASSERT_GT(info(img).tImageSize, 4u);
    // FF D8 is the marker that starts a JPEG stream.
    EXPECT_EQ(info(img).pImg[0], 0xFF);
    EXPECT_EQ(info(img).pImg[1], 0xD8);
    EXPECT_EQ(info(img).lWidth, 4);
}
