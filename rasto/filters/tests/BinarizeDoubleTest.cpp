// The resolution-doubling binarisers.
#include "filters/tests/BinarizeFixture.h"

#include "filters/KdiIp/cbfunc_double.h"
#include "frame/LastError.h"

#include <gtest/gtest.h>

using namespace bintest;

namespace {

// Keeps the request together with the error, so a test can still look at its counters after the
// handle has been released.
struct Outcome {
    int error;
    tagBINFUNCINFO info;
};

// Reports refusals through the last error, as the call returns 0 either way. The error is read
// before the release.
Outcome Double(int32_t method, Image& dst, Image& src, int32_t slice = 128) {
    Outcome r{0, Request(method, slice)};
    EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &r.info), 0);
    r.error = IpGetLastError();
    ReleaseBinalizeHandle(&r.info);
    return r;
}

} // namespace

TEST(BinarizeDouble, RepetitionMakesTwoByTwoSquares) {
    Image src = Gray(3, 1, {0, 255, 0});
    Image dst = Bits(6, 2, 0x03); // the two bits after the line must stay
    const Outcome r = Double(kBinDouble, dst, src);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(dst.bytes[0], 0xCF); // 11 00 11, then the kept 11
    EXPECT_EQ(dst.bytes[1], 0xCF);
    // Counts source lines: one was read, although two were written.
    EXPECT_EQ(r.info.lLineCount, 1);
}

TEST(BinarizeDouble, LinearInterpolatesAndExtrapolatesTheLastLine) {
    Image src = Gray(2, 2, {0, 255, 255, 255});
    Image dst = Bits(4, 4);
    ASSERT_EQ(Double(kBinDoubleLinear, dst, src).error, 0);
    // The first line becomes 0, 127, 255 and a last value extrapolated from 255, so the cut at 128
    // falls after two pixels. The line below averages both source lines: 0 and 255 give 127, still
    // black, but its second pixel is already about 191.
    EXPECT_EQ(Row(dst, 0, 4), "BBWW");
    EXPECT_EQ(Row(dst, 1, 4), "BWWW");
    EXPECT_EQ(Row(dst, 2, 4), "WWWW");
    EXPECT_EQ(Row(dst, 3, 4), "WWWW");
}

TEST(BinarizeDouble, CubicHalfPixelValues) {
    int32_t h[4];
    const uint8_t s[4] = {0, 0, 255, 255};
    // Each result lies halfway between a pixel and the next. Only the one across the step is in
    // between, 127, which is below 128 and so extends the black half to four pixels.
    BinFunc_Cubic_Function::ChargeOneLine(h, s, 4);
    EXPECT_EQ(std::vector<int32_t>(h, h + 4), (std::vector<int32_t>{0, 127, 255, 255}));

    Image src =
        Gray(4, 4, std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255});
    Image dst = Bits(8, 8);
    ASSERT_EQ(Double(kBinDoubleCubic, dst, src).error, 0);
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(Row(dst, y, 8), "BBBBWWWW") << y;
}

TEST(BinarizeDouble, ShortBandsAndSmallDestinations) {
    // Three lines: too few for the cubic kind, enough for the linear one.
    Image src = Gray(4, 3, std::vector<uint8_t>(12, 0));
    Image cubic = Bits(8, 6, 0x5A);
    // Four lines were enough in the test above, so three is the first height that fails. The
    // destination must keep its fill.
    EXPECT_EQ(Double(kBinDoubleCubic, cubic, src).error, static_cast<int>(0x80000003u));
    EXPECT_EQ(cubic.bytes, std::vector<uint8_t>(6, 0x5A));
    Image linear = Bits(8, 6);
    EXPECT_EQ(Double(kBinDoubleLinear, linear, src).error, 0);
    EXPECT_EQ(linear.bytes, std::vector<uint8_t>(6, 0xFF));

    // A destination that is not twice as large is refused by every doubling kind.
    for (int32_t method : {kBinDouble, kBinDoubleLinear, kBinDoubleCubic}) {
        // Three source lines need six, so a height of 5 is one line short.
        Image small = Bits(8, 5, 0x5A);
        EXPECT_EQ(Double(method, small, src).error, 120) << method;
        EXPECT_EQ(small.bytes, std::vector<uint8_t>(5, 0x5A));
    }
}
