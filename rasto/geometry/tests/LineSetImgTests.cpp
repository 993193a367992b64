/*
 * Checks the line-based image classes behind CImg: how images are made from a description, how
 * pixels are stored and read in 1-bit, gray, interleaved and planar form, and the operations built
 * on that. Most cases make a small image through the two helpers, set a few pixels by hand and
 * compare single values after one operation. Images returned as raw pointers are put into a
 * unique_ptr at once, since the caller has to delete them. The last case covers the free functions
 * that work on image descriptions.
 */
#include "geometry/KdiIp/Img.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using Ptr = std::unique_ptr<::CImg>;

::CImg::tagIMGSET setOf(int32_t width, int32_t height, int32_t bpp, int32_t order = 0, int32_t sync = 0,
                        unsigned char* img = nullptr, int32_t xdpi = 300, int32_t ydpi = 300) {
    // Filled by position in the record's field order, which differs from the order of the
    // parameters.
    return {img, width, height, sync, xdpi, ydpi, bpp, order};
}

Ptr create(::CImg::tagIMGSET set) {
    // A refused description gives an empty Ptr, so callers can test for it.
    return Ptr(::CImg::Create(set));
}

} // namespace

TEST(LineSetImg, CreateChoosesClassAndLineLength) {
    struct Case {
        int32_t width, bpp, order, sync;
        bool made;
        int32_t wantSync;
    };
    // A line length of 0 is derived from the width without padding to 4 bytes: 9 pixels of 1 bit
    // take 2 bytes and 10 of 24 bits take 30. A given length such as 16 is kept, and 16 and 32
    // bits per pixel are refused.
    const Case cases[] = {
        {9, 1, 0, 0, true, 2},    {10, 24, 0, 0, true, 30}, {10, 24, 2, 0, true, 30}, {10, 8, 0, 0, true, 10},
        {10, 8, 0, 16, true, 16}, {10, 16, 0, 0, false, 0}, {10, 32, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        Ptr img = create(setOf(c.width, 3, c.bpp, c.order, c.sync));
        ASSERT_EQ(img != nullptr, c.made) << c.bpp;
        if (img) {
            EXPECT_EQ(img->sync(), c.wantSync) << c.width << " " << c.bpp;
        }
    }
    // Order 1 selects the planar class, order 2 the interleaved one.
    EXPECT_NE(dynamic_cast<CColorImg2*>(create(setOf(4, 1, 24, 1)).get()), nullptr);
    Ptr interleaved = create(setOf(4, 1, 24, 2));
    EXPECT_NE(dynamic_cast<CColorImg*>(interleaved.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CColorImg2*>(interleaved.get()), nullptr);
}

TEST(LineSetImg, CreateCopiesGivenPixelsAndSetWrapsThem) {
    std::vector<unsigned char> src(24);
    std::iota(src.begin(), src.end(), 1);
    Ptr copy = create(setOf(4, 3, 24, 0, 8, src.data()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->img(), src.data());
    EXPECT_TRUE(std::equal(src.begin(), src.end(), copy->img()));

    auto wrapSet = setOf(8, 3, 8, 0, 8, src.data());
    Ptr wrap(::CImg::Set(wrapSet));
    ASSERT_TRUE(wrap);
    EXPECT_EQ(wrap->img(), src.data());
    wrap.reset(); // must leave the caller's pixels alone
    EXPECT_EQ(src[0], 1);

    // Create works out a line length of 0 by itself, but Set refuses it.
    auto noSync = setOf(8, 3, 8, 0, 0, src.data());
    EXPECT_EQ(::CImg::Set(noSync), nullptr);
    auto noPixels = setOf(8, 3, 8, 0, 8, nullptr);
    EXPECT_EQ(::CImg::Set(noPixels), nullptr);
}

TEST(LineSetImg, PutGetAndBlackPerFormat) {
    Ptr planar = create(setOf(4, 2, 24, 1, 12));
    ASSERT_TRUE(planar);
    std::fill(planar->img(), planar->img() + 24, 0);
    const uint32_t v = 10 | 20 << 8 | 30 << 16;
    planar->put(1, 1, v);
    // A planar line of 12 bytes holds three planes of 4, so the components of pixel 1 sit at bytes
    // 1, 5 and 9. The lowest byte of the value goes to the first plane.
    const unsigned char* l1 = planar->img() + 12;
    EXPECT_EQ(l1[1], 10);
    EXPECT_EQ(l1[5], 20);
    EXPECT_EQ(l1[9], 30);
    EXPECT_EQ(planar->get(1, 1), v);
    // The value compared for this pixel is 20, and it must be strictly below the threshold.
    EXPECT_TRUE(planar->black(1, 1, 21));
    EXPECT_FALSE(planar->black(1, 1, 20));

    Ptr gray = create(setOf(2, 1, 8));
    gray->put(0, 0, 128);
    gray->put(1, 0, 127);
    EXPECT_FALSE(gray->black(0, 0, 128));
    EXPECT_TRUE(gray->black(1, 0, 128));
    // Outside the image nothing is written or read.
    gray->put(2, 0, 5);
    gray->put(-1, 0, 5);
    EXPECT_EQ(gray->get(2, 0), 0u);
    // Row 1 does not exist. A plain comparison of the 0 that get answers would call it black at
    // 255.
    EXPECT_FALSE(gray->black(0, 1, 255));

    Ptr bits = create(setOf(9, 1, 1));
    std::fill(bits->img(), bits->img() + 2, 0);
    // Any value other than 0 sets the bit. Pixel 8 is the top bit of the second byte, as the
    // leftmost pixel is the most significant bit.
    bits->put(8, 0, 7);
    EXPECT_EQ(bits->img()[1], 0x80);
    EXPECT_EQ(bits->get(8, 0), 1u);
    // A set bit is black whatever the threshold: 0 still gives black here, and 255 does not make a
    // clear bit black.
    EXPECT_TRUE(bits->black(8, 0, 0));
    EXPECT_FALSE(bits->black(7, 0, 255));
}

TEST(LineSetImg, DepthConversions) {
    Ptr planar = create(setOf(2, 1, 24, 1, 6));
    planar->put(0, 0, 1 | 100 << 8 | 3 << 16);
    planar->put(1, 0, 4 | 200 << 8 | 6 << 16);
    Ptr gray(planar->gray());
    ASSERT_TRUE(gray);
    // Gray is the middle component alone; the small outer values 1, 3, 4 and 6 leave no trace in
    // it.
    EXPECT_EQ(gray->get(0, 0), 100u);
    EXPECT_EQ(gray->get(1, 0), 200u);
    Ptr bin(planar->binary(200)); // equal to the threshold is white
    EXPECT_EQ(bin->get(0, 0), 1u);
    EXPECT_EQ(bin->get(1, 0), 0u);
    Ptr inter(planar->color());
    EXPECT_EQ(dynamic_cast<CColorImg2*>(inter.get()), nullptr);
    // Only the layout changes from planar to interleaved; the packed pixel value stays equal.
    EXPECT_EQ(inter->get(1, 0), planar->get(1, 0));
    Ptr back(gray->color());
    EXPECT_EQ(back->get(1, 0), 200u | 200u << 8 | 200u << 16);

    // These two conversions answer null, so a caller must check before using the result. A 1-bit
    // image still has a binary form, with its pixels unchanged.
    EXPECT_EQ(bin->gray(), nullptr);
    EXPECT_EQ(gray->binary(128), nullptr);
    EXPECT_EQ(Ptr(bin->binary(0))->get(0, 0), 1u);
}

TEST(LineSetImg, AddFillsUpToTheHeight) {
    Ptr page = create(setOf(4, 250, 8));
    Ptr band = create(setOf(4, 100, 24));
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 4; ++x)
            band->put(x, y, uint32_t(y) << 8);
    for (int i = 0; i < 3; ++i)
        page->add(band.get());
    EXPECT_EQ(page->appended(), 300);
    EXPECT_EQ(page->get(0, 99), 99u);
    EXPECT_EQ(page->get(3, 100), 0u);
    EXPECT_EQ(page->get(0, 249), 49u);
    page->add(band.get());
    EXPECT_EQ(page->appended(), 400);
    Ptr bits = create(setOf(4, 1, 1));
    page->add(bits.get()); // no gray form: nothing happens
    EXPECT_EQ(page->appended(), 400);
}

TEST(LineSetImg, RiviseResolutionKeepsTheSmallerResolution) {
    Ptr tall = create(setOf(2, 300, 8, 0, 0, nullptr, 200, 300));
    for (int32_t y = 0; y < 300; ++y)
        tall->put(0, y, uint32_t(y % 256));
    Ptr a(tall->rivise_resolution());
    ASSERT_TRUE(a);
    // 300 rows at 300 dpi become 200 at 200 dpi. Rows are picked, not averaged: row 77 takes
    // source row 77 * 300 / 200 = 115.
    EXPECT_EQ(a->height(), 200);
    EXPECT_EQ(a->ydpi(), 200);
    for (int32_t i : {0, 1, 2, 77, 199})
        EXPECT_EQ(a->get(0, i), uint32_t((i * 300 / 200) % 256)) << i;

    Ptr wide = create(setOf(300, 2, 8, 0, 0, nullptr, 300, 200));
    for (int32_t x = 0; x < 300; ++x)
        wide->put(x, 1, uint32_t(x % 256));
    Ptr b(wide->rivise_resolution());
    EXPECT_EQ(b->width(), 200);
    EXPECT_EQ(b->height(), 2);
    // The same rule applies to columns: column 101 takes source column 151.
    EXPECT_EQ(b->get(101, 1), uint32_t((101 * 300 / 200) % 256));
}

TEST(LineSetImg, RectFindsTheBlackExtent) {
    Ptr img = create(setOf(6, 5, 8));
    std::fill(img->img(), img->img() + 30, 255);
    img->put(1, 3, 0);
    img->put(4, 1, 0);
    Kdi::tagRECT r{};
    Kdi::tagPOINT pts[4]{};
    EXPECT_EQ(img->rect(r, pts), 0);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 3); // lowest black row
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 1); // highest black row
    EXPECT_EQ(pts[3].x, 4);

    std::fill(img->img(), img->img() + 30, 255);
    // With no black pixel the extents come back inverted: left is the width 6 and right is -1. Top
    // and bottom likewise hold -1 and the height 5, so left > right marks an empty result.
    img->rect(r, pts);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.right, -1);
    EXPECT_EQ(r.bottom, 5);
}

TEST(LineSetImg, CutoutAndReversAndPast) {
    Ptr img = create(setOf(4, 3, 24));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            img->put(x, y, uint32_t(10 * y + x));
    // The arguments are left, top, width and height. Pixel (1, 1) of the part is (2, 2) of the
    // source, so 22.
    Ptr part(img->cutout(1, 1, 2, 2));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->sync(), 6);
    EXPECT_EQ(part->get(0, 0), 11u);
    EXPECT_EQ(part->get(1, 1), 22u);
    // Columns 3 and 4 are asked for but the width is 4. The request is refused, not clipped.
    EXPECT_EQ(img->cutout(3, 0, 2, 1), nullptr); // outside the source

    Ptr planar = create(setOf(3, 2, 24, 1, 9));
    planar->put(2, 1, 0x030201);
    Ptr planarPart(planar->cutout(1, 1, 2, 1));
    // Source pixel (2, 1) lands at (1, 0), and all three planes have to be cut at the same column
    // for the value to survive.
    EXPECT_EQ(planarPart->get(1, 0), 0x030201u);

    Ptr gray = create(setOf(2, 1, 8, 0, 3));
    std::fill(gray->img(), gray->img() + 3, 0x0F);
    gray->revers();
    EXPECT_EQ(gray->img()[2], 0xF0); // padding bytes too
    EXPECT_EQ(gray->past(0, 0, img.get()), ::CImg::kNotSupported);
}

TEST(LineSetImg, RecordConversionAndUniformFirstLine) {
    tagKDIIMAGEINFO info{52, nullptr, 0, 0, 300, 40, 1000, 120000, 8, 3, 1, 200, 300};
    ::CImg::tagIMGSET set{};
    Convert_KDIIMAGEINFOtoIMGSET(&info, set);
    // The record's 1000 counts one plane, so three planes make 3000. That agrees with its image
    // size: 3000 * 40 = 120000.
    EXPECT_EQ(set.sync, 3000);
    EXPECT_EQ(set.pixelorder, 1);
    EXPECT_EQ(set.bpp, 24);
    EXPECT_EQ(set.ydpi, 300);
    ::CImg::tagIMGSET untouched = set;
    Convert_KDIIMAGEINFOtoIMGSET(nullptr, set);
    EXPECT_EQ(std::memcmp(&set, &untouched, sizeof set), 0);

    std::vector<unsigned char> px = {1, 2, 3, 1, 2, 3, 9, 9, 9, 8, 8, 8};
    auto colour = setOf(2, 2, 24, 0, 6, px.data());
    // Only the first line counts: both its pixels are 1, 2, 3, and the differing second line does
    // no harm.
    EXPECT_TRUE(is_artful_image(colour));
    px[4] = 7;
    EXPECT_FALSE(is_artful_image(colour));
    std::vector<unsigned char> planes = {5, 5, 6, 6, 7, 7};
    auto planar = setOf(2, 1, 24, 1, 6, planes.data());
    // Each plane is compared within itself. Read as interleaved pixels, the same bytes would be 5,
    // 5, 6 and 6, 7, 7 and differ.
    EXPECT_TRUE(is_artful_image(planar));
    planes[5] = 0;
    EXPECT_FALSE(is_artful_image(planar));
    auto bits = setOf(2, 1, 1, 0, 1, planes.data());
    EXPECT_FALSE(is_artful_image(bits));
}
