// The line binarisers: fixed slice, error diffusion, colour slices and the
// median window.
#include "filters/tests/BinarizeFixture.h"

#include "filters/KdiIp/cbfunc_color.h"
#include "filters/KdiIp/cbfunc_ed.h"
#include "filters/KdiIp/cbfunc_median.h"
#include "frame/LastError.h"

#include <gtest/gtest.h>

using namespace bintest;

namespace {

// Runs one band through a fresh 24-byte record and releases it; the result,
// or the last-error word when the result was 0 and the word is set.
int RunOnce(Image& dst, Image& src, tagBINFUNCINFO& info) {
    int r = BinalizeRectEx(dst.rec(), src.rec(), &info);
    if (r == 0)
        r = IpGetLastError();
    ReleaseBinalizeHandle(&info);
    return r;
}

} // namespace

TEST(BinarizeLine, SliceIsStrictAndErrorDiffusionIsNot) {
    Image src = Gray(3, 1, {127, 128, 129});
    Image fixed = Bits(3, 1);
    auto info = Request(kBinSlice, 128);
    ASSERT_EQ(RunOnce(fixed, src, info), 0);
    EXPECT_EQ(Row(fixed, 0, 3), "BWW");

    // Error diffusion: 128 at slice 128 is black; its error makes the next pixel white.
    Image one = Gray(1, 1, {128});
    Image ed = Bits(1, 1);
    info = Request(kBinErrorDiffusion, 128);
    ASSERT_EQ(RunOnce(ed, one, info), 0);
    EXPECT_TRUE(Black(ed, 0, 0));
}

TEST(BinarizeLine, WidthTenKeepsOrClearsTheTrailingBits) {
    std::vector<uint8_t> px(10, 255);
    px[8] = 0; // pixel 8 black, pixel 9 white
    Image src = Gray(10, 1, px);
    struct Case {
        int32_t method;
        uint8_t secondByte;
    };
    // The fixed slice keeps the six bits after the line; error diffusion clears its whole line.
    for (const Case c : {Case{kBinSlice, 0xBF}, Case{kBinErrorDiffusion, 0x80}}) {
        Image dst = Bits(10, 1, 0xFF);
        auto info = Request(c.method, 128);
        ASSERT_EQ(RunOnce(dst, src, info), 0);
        EXPECT_EQ(dst.bytes[0], 0x00) << c.method;
        EXPECT_EQ(dst.bytes[1], c.secondByte) << c.method;
    }
}

TEST(BinarizeLine, ErrorDiffusionOfMidGrayStartsBlackWhite) {
    Image src = Gray(16, 2, std::vector<uint8_t>(32, 128));
    Image dst = Bits(16, 2);
    auto info = Request(kBinErrorDiffusion, 128);
    ASSERT_EQ(RunOnce(dst, src, info), 0);
    EXPECT_EQ(Row(dst, 0, 2), "BW");
    // Half of the pixels of a mid-gray page end up black.
    int black = 0;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 16; ++x)
            black += Black(dst, x, y);
    EXPECT_NEAR(black, 16, 3);
    EXPECT_EQ(info.lLineCount, 2);
}

TEST(BinarizeLine, ErrorDiffusionRowsIgnoreADestinationWidthItsLinesCannotHold) {
    Image src = Gray(16, 1, std::vector<uint8_t>(16, 0));
    Image dst = Bits(16, 1);
    dst.info.lWidth = 1 << 24; // two bytes a line hold 16 pixels
    auto info = Request(kBinErrorDiffusion, 128);
    const auto* ed = dynamic_cast<CBFuncED*>(CreateBinalizeHandle(&info));
    ASSERT_NE(ed, nullptr);
    ASSERT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &info), 0);
    EXPECT_EQ(ed->Capacity(), 200);
    EXPECT_EQ(dst.bytes, (std::vector<uint8_t>{0xFF, 0xFF}));
    ReleaseBinalizeHandle(&info);
}

TEST(BinarizeLine, ColourKindsInBothLayouts) {
    // Pixels: dark red, mid gray, dark blue-ish.
    const std::vector<uint8_t> rgb = {100, 10, 10, 120, 120, 120, 10, 10, 200};
    const std::vector<uint8_t> planes = {100, 120, 10, 10, 120, 10, 10, 120, 200};
    Image pixelOrder = Gray(3, 1, rgb, 0, 3, 0);
    Image lineOrder = Gray(3, 1, planes, 0, 3, 1);
    // Weighted gray: 29 + 6 + 1 = 36, 35 + 70 + 14 = 119, 3 + 6 + 23 = 32.
    EXPECT_EQ(RedToGray[100] + GreenToGray[10] + BlueToGray[10], 36);
    EXPECT_EQ(RedToGray[255] + GreenToGray[255] + BlueToGray[255], 74 + 150 + 29);
    struct Case {
        int32_t method;
        int32_t slice;
        const char* row;
    };
    for (const Case c : {Case{kBinToMonoChrome, 100, "BWB"}, Case{kBinLumeno, 100, "WWW"},
                         Case{kBinLumeno, 110, "BWW"}, Case{kBinLumeno, 121, "BBW"}}) {
        for (Image* src : {&pixelOrder, &lineOrder}) {
            Image dst = Bits(3, 1);
            auto info = Request(c.method, c.slice);
            ASSERT_EQ(RunOnce(dst, *src, info), 0);
            EXPECT_EQ(Row(dst, 0, 3), c.row) << c.method << " order " << src->info.ulRGBOrder;
        }
    }
}

TEST(BinarizeLine, ColourKindsRefuseGrayAndSliceReadsColourAsGray) {
    Image gray = Gray(8, 2, std::vector<uint8_t>(16, 0));
    for (int32_t method : {kBinToMonoChrome, kBinLumeno}) {
        Image dst = Bits(8, 2, 0x5A);
        auto info = Request(method, 128, 77);
        info.lLineCount = 3;
        EXPECT_EQ(RunOnce(dst, gray, info), 120);
        EXPECT_EQ(dst.bytes, std::vector<uint8_t>(2, 0x5A));
        EXPECT_EQ(info.lLineCount, 3);
        EXPECT_EQ(info.lCurSliceLevel, 77);
    }
    // Kind 0 cuts the first width bytes of a colour line as gray values.
    Image rgb = Gray(4, 1, {0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0}, 0, 3, 0);
    Image dst = Bits(4, 1);
    auto info = Request(kBinSlice, 128);
    ASSERT_EQ(RunOnce(dst, rgb, info), 0);
    EXPECT_EQ(Row(dst, 0, 4), "BWBW");
}

TEST(BinarizeLine, MedianWindowCutsAgainstTheLocalMedian) {
    // Ten equal lines of 12 pixels rising by 20.
    const int32_t w = 12, h = 10;
    Image src = Gray(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            src.line(y)[x] = static_cast<uint8_t>(x * 20);
    Image dst = Bits(w, h, 0xFF);
    auto info = Request(kBinMedian, 100);
    ASSERT_EQ(RunOnce(dst, src, info), 0);
    // Lines 0..6 are cut at 100.
    for (int32_t y = 0; y < 7; ++y)
        EXPECT_EQ(Row(dst, y, w), "BBBBBWWWWWWW") << y;
    // Lines 8 and 9 land on 7 and 8: the window median of column x is its own
    // value inside the line and the edge windows' median outside.
    EXPECT_EQ(Row(dst, 7, w), "BBBBWWWWWWWW");
    EXPECT_EQ(Row(dst, 8, w), "BBBBWWWWWWWW");
    // The last destination line of the call keeps what it held.
    EXPECT_EQ(dst.bytes[9 * 2], 0xFF);
    EXPECT_EQ(info.lLineCount, h);
}

TEST(BinarizeLine, MedianNeverTakesLinesItsStoreCannotHold) {
    const int32_t w = 64; // eight lines of 64 pixels exceed the 400-byte store
    Image src = Gray(w, 1, std::vector<uint8_t>(w, 0));
    // A page continued (line count 3) on a fresh binariser.
    Image dst = Bits(w, 1, 0x5A);
    auto info = Request(kBinMedian, 128);
    info.lLineCount = 3;
    EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &info), 0);
    EXPECT_NE(IpGetLastError(), 0);
    EXPECT_EQ(dst.bytes, std::vector<uint8_t>(8, 0x5A));
    EXPECT_EQ(info.lLineCount, 3);
    ReleaseBinalizeHandle(&info);

    // The line entry of the process-wide binariser.
    auto line = Request(kBinMedian, 128);
    EXPECT_EQ(BinalizeLineEx(dst.rec(), src.rec(), &line), 0);
    EXPECT_EQ(IpGetLastError(), 87);
    EXPECT_EQ(dst.bytes, std::vector<uint8_t>(8, 0x5A));

    // Narrower than the window: refused.
    Image narrow = Gray(8, 1);
    Image out = Bits(8, 1, 0x5A);
    auto n = Request(kBinMedian, 128);
    EXPECT_EQ(RunOnce(out, narrow, n), 120);
    EXPECT_EQ(out.bytes[0], 0x5A);
}
