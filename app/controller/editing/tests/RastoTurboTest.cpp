/*
 * Checks the image engine on tiny pictures whose results can be worked out by hand. Most tests
 * build a bitmap, send it with an operation text through PageEditEngine and read single pixels of
 * the result, where a null result means that the engine refused. The tests for bad descriptions
 * and bad operation texts call the engine directly, because they need its return code and the
 * state of the output pointer.
 */
#include "app/controller/editing/RastoTurbo.h"
#include "app/controller/editing/PageEditEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pgw {
namespace {

using rasto_turbo::RastoImage;

// Rows are packed without padding, a bilevel row rounding up to whole bytes. Without pixels the
// picture is zeros, which is black at each depth; given pixels must cover the full rows.
BitmapRef picture(int32_t w, int32_t h, int32_t bpp, std::vector<uint8_t> pixels = {}) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    b->bitsPerPixel = bpp;
    b->bytesPerRow = bpp == 1 ? (w + 7) / 8 : w * bpp / 8;
    if (pixels.empty())
        pixels.assign(size_t(b->bytesPerRow) * size_t(h), 0);
    b->pixels = std::move(pixels);
    return b;
}

BitmapRef run(const BitmapRef& in, const std::string& ops) {
    return PageEditEngine::createImageWithImageAndParam(in, ops);
}

// Reads one byte per pixel, so it is meant for 8-bit pictures.
uint8_t grey(const Bitmap& b, int x, int y) {
    return b.pixels[size_t(y) * size_t(b.bytesPerRow) + size_t(x)];
}

// The leftmost pixel is the highest bit of its byte: x = 9 reads byte 1 shifted right by 6.
bool bit(const Bitmap& b, int x, int y) {
    return (b.pixels[size_t(y) * size_t(b.bytesPerRow) + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

TEST(RastoTurboTest, TheDescriptionMustFitTheRows) {
    std::vector<uint8_t> block(10 * 4, 0);
    // The row check counts bytes, not pixels: with a sync of 10, three colour pixels need 9 bytes
    // and pass, while four need 12 and fail. A block one byte short of 4 x 10, a "minwhite" metric
    // and absent members are refused too.
    struct Case {
        const char* description;
        size_t size;
        bool ok;
    } cases[] = {
        {R"({"width":10,"height":4,"sync":10,"bpp":8,"xdpi":72,"ydpi":72,"metric":"minblack"})", 40, true},
        {R"({"width":10,"height":4,"sync":9,"bpp":8,"xdpi":72,"ydpi":72,"metric":"minblack"})", 40, false},
        {R"({"width":10,"height":4,"sync":10,"bpp":8,"xdpi":72,"ydpi":72,"metric":"minblack"})", 39, false},
        {R"({"width":3,"height":4,"sync":10,"bpp":24,"xdpi":72,"ydpi":72,"metric":"minblack"})", 40, true},
        {R"({"width":4,"height":4,"sync":10,"bpp":24,"xdpi":72,"ydpi":72,"metric":"minblack"})", 40, false},
        {R"({"width":10,"height":4,"sync":10,"bpp":16,"xdpi":72,"ydpi":72,"metric":"minblack"})", 40, false},
        {R"({"width":10,"height":4,"sync":10,"bpp":8,"xdpi":72,"ydpi":72,"metric":"minwhite"})", 40, false},
        {R"({"width":10,"height":4,"sync":10,"bpp":8})", 40, false},
        {R"({"width":10,)", 40, false},
    };
    for (const Case& c : cases) {
        // Starts as a non-null junk value, so a failure that left the pointer alone would be
        // noticed.
        RastoImage* image = reinterpret_cast<RastoImage*>(1);
        const int r = RastoImage::newRastoImage(&image, block.data(), c.size, c.description);
        EXPECT_EQ(r == 0, c.ok) << c.description;
        EXPECT_EQ(image != nullptr, c.ok) << c.description;
        if (image)
            image->release();
    }
}

TEST(RastoTurboTest, BadOperationTextsGiveNoImage) {
    std::vector<uint8_t> block(16, 200);
    RastoImage* in = nullptr;
    ASSERT_EQ(RastoImage::newRastoImage(
                  &in, block.data(), block.size(),
                  R"({"width":4,"height":4,"sync":4,"bpp":8,"xdpi":72,"ydpi":72,"metric":"minblack"})"),
              0);
    // The Straighten text is well formed, but its trims of 2 and 2 use up the 4 rows and leave no
    // picture.
    for (const char* ops : {
             R"({"Brightness":{"brightness":0,"contrast":0})",    // cut off
             R"({"Sharpen":{}})",                                 // unknown
             R"({"Brightness":{"brightness":101,"contrast":0}})", // out of range
             R"({"Brightness":{"brightness":0}})",                // missing value
             R"({"Rotate":{"rotate":180}})",                      // not a quarter turn the editor makes
             R"({"Straighten":{"degree":0.0,"trim_top":2,"trim_bottom":2,"trim_left":0,"trim_right":0}})",
             R"({"ResCon":{"width":0,"height":4,"xdpi":72,"ydpi":72}})",
             R"([1,2])",
         }) {
        // Junk again, to show that the engine itself clears the pointer on failure.
        RastoImage* out = reinterpret_cast<RastoImage*>(1);
        EXPECT_NE(rasto_turbo::Rasto_ImageProcess(in, &out, ops, 0), 0) << ops;
        EXPECT_EQ(out, nullptr) << ops;
    }
    EXPECT_EQ(block, std::vector<uint8_t>(16, 200)) << "the input is never written";
    in->release();
}

TEST(RastoTurboTest, BrightnessAndContrast) {
    std::vector<uint8_t> ramp;
    // Pixel x holds the value x, so the results below can be indexed by the input value.
    for (int v = 0; v < 256; ++v)
        ramp.push_back(uint8_t(v));
    auto in = picture(256, 1, 8, ramp);

    auto same = run(in, R"({"Brightness":{"brightness":0,"contrast":0}})");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixels, ramp) << "0, 0 changes nothing";

    auto brighter = run(in, R"({"Brightness":{"brightness":50,"contrast":0}})");
    ASSERT_TRUE(brighter);
    for (int v = 0; v < 256; ++v) {
        // The offset is 50 x 1.275 = 63.75; comparing with v + 63 accepts it rounded either way,
        // and 255 is the ceiling.
        EXPECT_GE(brighter->pixels[size_t(v)], std::min(255, v + 63)) << v;
        if (v > 0) {
            EXPECT_GE(brighter->pixels[size_t(v)], brighter->pixels[size_t(v - 1)]) << "monotonic at " << v;
        }
    }
    EXPECT_EQ(brighter->pixels[255], 255);

    auto harder = run(in, R"({"Brightness":{"brightness":0,"contrast":50}})");
    ASSERT_TRUE(harder);
    // Contrast pushes values away from mid-grey: 64 gets darker and 192 lighter.
    EXPECT_LT(harder->pixels[64], 64);
    EXPECT_GT(harder->pixels[192], 192);
    EXPECT_NEAR(harder->pixels[128], 128, 1) << "contrast turns about mid-grey";

    auto flat = run(in, R"({"Brightness":{"brightness":0,"contrast":-100}})");
    ASSERT_TRUE(flat);
    // At -100 no contrast is left, so black and white come out as the same value.
    EXPECT_EQ(flat->pixels[0], flat->pixels[255]);

    // Each sample of a colour pixel the same way.
    auto colour = run(picture(1, 1, 24, {10, 128, 250}), R"({"Brightness":{"brightness":-50,"contrast":0}})");
    ASSERT_TRUE(colour);
    // The offset is -63.75: 10 falls below zero and is held at 0, 128 gives 64.25 and so 64, 250
    // gives 186.25 and so 186.
    EXPECT_EQ(colour->pixels, (std::vector<uint8_t>{0, 64, 186}));
    EXPECT_FALSE(run(picture(8, 1, 1), R"({"Brightness":{"brightness":10,"contrast":0}})"))
        << "a bilevel page has no tones";
}

TEST(RastoTurboTest, CvtColorGivesGrey) {
    auto out = run(picture(4, 1, 24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}),
                   R"({"CvtColor":{"type":1}})");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->bitsPerPixel, 8);
    EXPECT_EQ(out->bytesPerRow, 4);
    // The products are 76.245, 149.685 and 29.07, so the result is rounded to the nearest value:
    // cutting off would turn 150 into 149.
    EXPECT_EQ(out->pixels, (std::vector<uint8_t>{76, 150, 29, 255}));
    auto g = run(picture(2, 1, 8, {7, 9}), R"({"CvtColor":{"type":1}})");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->pixels, (std::vector<uint8_t>{7, 9}));
}

TEST(RastoTurboTest, BinarizeMarksWhiteWithOne) {
    // Ten pixels: the slice is 128, a colour page goes through grey first.
    std::vector<uint8_t> rgb;
    // Three equal samples keep their value in grey, so these numbers meet the slice unchanged.
    for (uint8_t v : {0, 255, 127, 128, 255, 0, 200, 10, 255, 255})
        rgb.insert(rgb.end(), {v, v, v});
    // The same row is given twice, to show that the second output row starts on a byte of its own
    // and not right after the tenth bit.
    auto out = run(picture(10, 2, 24,
                           [&] {
                               auto two = rgb;
                               two.insert(two.end(), rgb.begin(), rgb.end());
                               return two;
                           }()),
                   R"({"Binarize":{"whitezero":false}})");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->bitsPerPixel, 1);
    EXPECT_EQ(out->bytesPerRow, 2);
    // 127 is black and 128 is white: the slice value itself counts as white.
    const bool expected[10] = {false, true, false, true, true, false, true, false, true, true};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(bit(*out, x, y), expected[x]) << x << "," << y;
    // Pixels 8 and 9 take the top two bits of the second byte; 0x3F covers the six left over.
    EXPECT_EQ(out->pixels[1] & 0x3F, 0) << "bits past the width stay clear";

    auto zero = run(picture(2, 1, 8, {255, 0}), R"({"Binarize":{"whitezero":true}})");
    ASSERT_TRUE(zero);
    EXPECT_FALSE(bit(*zero, 0, 0));
    EXPECT_TRUE(bit(*zero, 1, 0));
}

TEST(RastoTurboTest, MembersRunInTheOrderWritten) {
    auto in = picture(1, 1, 8, {100});
    // 100 + 64 is white at the slice; binarised first there are no tones left to brighten.
    auto brightFirst =
        run(in, R"({"Brightness":{"brightness":50,"contrast":0},"Binarize":{"whitezero":false}})");
    ASSERT_TRUE(brightFirst);
    EXPECT_TRUE(bit(*brightFirst, 0, 0));
    // One refused member fails the whole text; the picture binarised before it is not handed back.
    EXPECT_FALSE(run(in, R"({"Binarize":{"whitezero":false},"Brightness":{"brightness":50,"contrast":0}})"));
}

TEST(RastoTurboTest, StraightenTurnsThenTrims) {
    // Degree 0: the trims cut the page exactly.
    std::vector<uint8_t> px;
    // The values reach at most 99 + 49 = 148, so they fit a byte without wrapping.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            px.push_back(uint8_t(x + y));
    auto in = picture(100, 50, 8, px);
    auto cut = run(
        in,
        R"({"Straighten":{"degree":0.000000,"trim_top":10,"trim_bottom":20,"trim_left":30,"trim_right":40}})");
    ASSERT_TRUE(cut);
    // 100 - 30 - 40 leaves 30 columns and 50 - 10 - 20 leaves 20 rows.
    EXPECT_EQ(cut->width, 30);
    EXPECT_EQ(cut->height, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(grey(*cut, x, y), uint8_t(x + 30 + y + 10)) << x << "," << y;

    // A positive degree turns counter-clockwise on screen: the top middle goes to the left middle.
    std::vector<uint8_t> dot(25, 255);
    // Index 2 is column 2 of the top row. The side is odd, so the centre of the turn lies on a
    // pixel and a quarter turn maps pixels onto pixels.
    dot[2] = 0;
    auto turned = run(
        picture(5, 5, 8, dot),
        R"({"Straighten":{"degree":90.000000,"trim_top":0,"trim_bottom":0,"trim_left":0,"trim_right":0}})");
    ASSERT_TRUE(turned);
    EXPECT_EQ(grey(*turned, 0, 2), 0);
    EXPECT_EQ(grey(*turned, 2, 0), 255);

    // Corners that no part of the page reaches are white, bilevel pages too.
    auto black = run(
        picture(20, 20, 8, std::vector<uint8_t>(400, 0)),
        R"({"Straighten":{"degree":-10.000000,"trim_top":0,"trim_bottom":0,"trim_left":0,"trim_right":0}})");
    ASSERT_TRUE(black);
    // The page is black throughout, so white in the corner can only be the fill.
    EXPECT_EQ(grey(*black, 0, 0), 255);
    EXPECT_EQ(grey(*black, 10, 10), 0);
    auto bits = run(
        picture(20, 20, 1),
        R"({"Straighten":{"degree":10.000000,"trim_top":0,"trim_bottom":0,"trim_left":0,"trim_right":0}})");
    ASSERT_TRUE(bits);
    // The picture is zeros, black in a bilevel page, so a set bit here must come from the fill.
    EXPECT_TRUE(bit(*bits, 0, 0));
    EXPECT_FALSE(bit(*bits, 10, 10));
}

TEST(RastoTurboTest, RotateByQuarterTurns) {
    // 3 x 2 colour page; the top-left pixel is red.
    std::vector<uint8_t> px(18, 255);
    px[0] = 255, px[1] = 0, px[2] = 0;
    auto in = picture(3, 2, 24, px);
    auto cw = run(in, R"({"Rotate":{"rotate":90}})");
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->width, 2);
    EXPECT_EQ(cw->height, 3);
    // The turned page is 2 pixels wide, so byte 3 begins the top-right pixel: 255 then 0 is the
    // red one.
    EXPECT_EQ(cw->pixels[3], 255);
    EXPECT_EQ(cw->pixels[4], 0) << "top-left goes to top-right";
    auto back = run(cw, R"({"Rotate":{"rotate":270}})");
    ASSERT_TRUE(back);
    // The two turns cancel out, and the rows must match to the byte.
    EXPECT_EQ(back->pixels, px);

    // Bilevel pages turn bit-exactly.
    auto bits = picture(9, 2, 1, {0x80, 0x00, 0x00, 0x00});
    // Nine pixels spill into a second byte, so the turn has to cross a byte boundary; the one set
    // pixel is at 0, 0, and 270 turns counter-clockwise.
    auto turned = run(bits, R"({"Rotate":{"rotate":270}})");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 2);
    EXPECT_EQ(turned->height, 9);
    EXPECT_TRUE(bit(*turned, 0, 8)) << "top-left goes to bottom-left";
    EXPECT_FALSE(bit(*turned, 0, 0));
}

TEST(RastoTurboTest, ResConScalesToTheExactSize) {
    auto a4 = picture(2480, 3508, 8, std::vector<uint8_t>(size_t(2480) * 3508, 90));
    // Exactly a quarter of the size each way; averaging a page of one tone must give that tone
    // back.
    auto quarter = run(a4, PageEditEngine::imageResizeString(620, 877));
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->width, 620);
    EXPECT_EQ(quarter->height, 877);
    EXPECT_EQ(grey(*quarter, 300, 400), 90);
    auto up = run(picture(2, 2, 24, std::vector<uint8_t>(12, 40)), PageEditEngine::imageResizeString(5, 3));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->width, 5);
    EXPECT_EQ(up->height, 3);
    // Blending equal values must not shift them, and 5 x 3 x 3 = 45 bytes means rows without
    // padding.
    EXPECT_EQ(up->pixels, std::vector<uint8_t>(45, 40));
    auto bits =
        run(picture(64, 64, 1, std::vector<uint8_t>(512, 0xFF)), PageEditEngine::imageResizeString(16, 16));
    ASSERT_TRUE(bits);
    // Scaling keeps the depth: the 4 x 4 blocks behind each output pixel come back as single bits,
    // not as grey levels.
    EXPECT_EQ(bits->bitsPerPixel, 1);
    EXPECT_TRUE(bit(*bits, 5, 5)) << "white stays white";
}

} // namespace
} // namespace pgw
