/*
 * Checks the plain resolution conversion from its parts up to whole pages. Spread tables say how
 * source pixels and lines are shared out among output ones, and a slow reference walk over the
 * same tables predicts the bytes of a reduction. The line stretchers, the halving kernel and the
 * cubic weights are also called directly with small inputs whose results can be worked out by
 * hand. On the stage itself setInfo has to come before IP, because it prepares what IP converts
 * with; IPInterface does the whole job in one call.
 */
#include "TonePages.h"
#include "filters/Bicubic.h"
#include "filters/KdiIp/SpreadCount.h"
#include "filters/ResolutionConvertNormal.h"
#include "filters/ResolutionHalving.h"
#include "frame/CpuFeatures.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tone_test;
using Kdi::Rasto::CResolutionConvertNormal;
using Kdi::Rasto::tagRESOLUTIONCONVERTINFO;

namespace {

// Width and height scale by their own pair of resolutions and truncate, so 37 pixels from 600 to
// 300 dpi become 18. Unequal pairs let a test change one direction and keep the other.
tagRESOLUTIONCONVERTINFO request(int32_t inW, int32_t inH, int32_t inX, int32_t inY, int32_t outX,
                                 int32_t outY) {
    return {36, inW * outX / inX, inH * outY / inY, outX, outY, inW, inH, inX, inY};
}

CImg page(int32_t w, int32_t h, int32_t spp, int32_t xres, int32_t yres, const std::vector<uint8_t>& bytes) {
    CImg img = makePage(w, h, 8, spp, 0, bytes);
    infoOf(img).lXResolution = xres;
    infoOf(img).lYResolution = yres;
    return img;
}

// The reduction written out as the table walk it is defined by: source
// pixels summed into output pixels through the x table, lines through the y
// table, each sample its sum divided by its count.
std::vector<uint8_t> referenceReduction(const std::vector<uint8_t>& src, int32_t w, int32_t h, int32_t spp,
                                        int32_t outW, int32_t outH) {
    // Each table has one entry per source unit, telling how many output units that unit completes,
    // and its entries add up to the output size. Three pixels to two give 1, 0, 1.
    std::vector<int32_t> xt(w), yt(h);
    Kdi::Rasto::makeSpreadCountTable(xt.data(), outW, w);
    Kdi::Rasto::makeSpreadCountTable(yt.data(), outH, h);
    std::vector<uint8_t> out;
    std::vector<uint32_t> sum(size_t(outW) * spp), count(outW);
    for (int32_t y = 0; y < h; ++y) {
        int32_t o = 0, open = 0;
        for (int32_t x = 0; x < w; ++x) {
            // A zero entry adds the pixel to the current output pixel and leaves that open; the
            // next non-zero entry adds its pixel too and closes it. With 1, 0, 1 source pixel 0
            // fills output 0 alone, and pixels 1 and 2 share output 1. A non-zero entry with
            // nothing open repeats the pixel, so a 2 writes it to two outputs.
            const int32_t reps = (xt[x] != 0 && open == 0) ? xt[x] : 1;
            for (int32_t r = 0; r < reps && o + r < outW; ++r) {
                for (int c = 0; c < spp; ++c)
                    sum[size_t(o + r) * spp + c] += src[(size_t(y) * w + x) * spp + c];
                ++count[o + r];
            }
            if (xt[x] == 0) {
                ++open;
            } else {
                o += reps;
                open = 0;
            }
        }
        // Sums run on through lines with a zero entry and are divided and cleared at the next
        // non-zero one. A line is written once even if its entry is larger, so this reference
        // holds only for heights that shrink or stay.
        if (yt[y] != 0) {
            for (int32_t i = 0; i < outW * spp; ++i)
                out.push_back(uint8_t(sum[i] / count[i / spp]));
            std::fill(sum.begin(), sum.end(), 0u);
            std::fill(count.begin(), count.end(), 0u);
        }
    }
    return out;
}

} // namespace

TEST(ResolutionSpreadTable, CountsPerSourceUnit) {
    struct Case {
        int32_t from, to;
        std::vector<int32_t> head; // the first entries
    };
    // The first number is the total to spread, the second the number of entries: 5 over 3 entries
    // gives 1, 2, 2, and 1 over 4 puts its single count last.
    const Case cases[] = {
        {2, 3, {1, 0, 1}},        {4, 2, {2, 2}},
        {2, 4, {0, 1, 0, 1}},     {200, 600, {0, 0, 1, 0, 0, 1}},
        {300, 600, {0, 1, 0, 1}}, {400, 600, {1, 0, 1, 1, 0, 1}},
        {5, 3, {1, 2, 2}},        {3, 3, {1, 1, 1}},
        {1, 4, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> t(c.to);
        Kdi::Rasto::makeSpreadCountTable(t.data(), c.from, c.to);
        EXPECT_EQ(std::vector<int32_t>(t.begin(), t.begin() + c.head.size()), c.head)
            << c.from << " " << c.to;
        // A total that is off would make a walk over the table end short of the output size or run
        // past it.
        EXPECT_EQ(std::accumulate(t.begin(), t.end(), 0), c.from) << c.from << " " << c.to;
        std::vector<uint16_t> t16(c.to);
        Kdi::Rasto::fillSpreadCounts(t16.data(), c.from, c.to);
        EXPECT_EQ(std::vector<int32_t>(t16.begin(), t16.end()), t);
    }
}

TEST(ResolutionStretchers, TwoToThreeAndLinear) {
    CResolutionConvertNormal::CStretchFix2_3Data fix;
    const std::vector<uint8_t> src = {30, 60, 90, 30, 60, 90, 10, 20, 200};
    std::vector<uint8_t> dst(6);
    // Three pixels become two by thirds: (2 x 30 + 60) / 3 = 40 and (60 + 2 x 90) / 3 = 80.
    ASSERT_EQ(fix.StretchDataProc(dst.data(), 6, src.data(), 9, nullptr), 0);
    EXPECT_EQ(dst[0], 40);
    EXPECT_EQ(dst[1], 80);
    EXPECT_EQ(dst[5], 200); // the tail is linear and ends on the last pixel
    EXPECT_EQ(fix.StretchDataProc(dst.data(), 2, src.data(), 3, nullptr), -1);

    std::vector<int32_t> pos;
    CResolutionConvertNormal::CStretchLinearData::makeLinearCountTable(pos, 4, 2);
    // Positions are in 256ths of the distance between source pixels. Four outputs over the one gap
    // between two pixels lie 256 / 3 apart, truncated to 85 and 170, and the last falls exactly on
    // the second pixel.
    EXPECT_EQ(pos, (std::vector<int32_t>{0, 85, 170, 256}));
    CResolutionConvertNormal::CStretchLinearData linear;
    const std::vector<uint8_t> two = {0, 255};
    std::vector<uint8_t> four(4);
    ASSERT_EQ(linear.StretchDataProc(four.data(), 4, two.data(), 2, nullptr), 0);
    // The blend rounds to nearest: 255 x 85 / 256 is 84.67 and becomes 85, 255 x 170 / 256 is
    // 169.34 and becomes 169.
    EXPECT_EQ(four, (std::vector<uint8_t>{0, 85, 169, 255}));
    EXPECT_EQ(linear.StretchDataProc(four.data(), 0, two.data(), 2, nullptr), -1);

    CResolutionConvertNormal::CStretchFix2_3RGBData rgb;
    const std::vector<uint8_t> px = {30, 0, 90, 60, 0, 60, 90, 0, 30, 1, 1, 1, 2, 2,
                                     2,  3, 3,  3,  4, 4,  4,  5, 5,  5, 6, 6, 6};
    std::vector<uint8_t> out(18);
    // The lengths count pixels here, so 6 and 9 stand for 18 and 27 bytes. Channels must not mix:
    // the third one falls from 90 over 60 to 30 and gives 80 and 40, while the first rises to 40
    // and 80.
    ASSERT_EQ(rgb.StretchDataProc(out.data(), 6, px.data(), 9, nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6),
              (std::vector<uint8_t>{40, 0, 80, 80, 0, 40}));
}

TEST(ResolutionConvert, ChoosesTheStretcherByRatioAndMode) {
    struct Case {
        int32_t bps, spp;
        bool twoThirds;
    };
    for (const Case& c : {Case{8, 1, true}, Case{8, 3, true}, Case{1, 1, false}}) {
        CResolutionConvertNormal stage;
        CImg img = makePage(30, 3, c.bps, c.spp, 0, {});
        auto info = request(30, 3, 300, 300, 200, 300);
        ASSERT_EQ(stage.setInfo(img, &info), 0);
        // The choice is already made in setInfo, so no page needs converting. The cast gives null
        // for an unrelated class but also accepts a derived one, which lets gray and colour share
        // this check.
        const bool fix = dynamic_cast<const CResolutionConvertNormal::CStretchFix2_3Data*>(stage.stretcher());
        EXPECT_EQ(fix, c.twoThirds) << c.spp << " " << c.bps;
    }
}

TEST(ResolutionConvert, ReductionMatchesTheTableWalk) {
    struct Case {
        int32_t spp, inRes, outX, outY, w = 37, h = 29;
    };
    // The default size of 37 x 29 is odd, so halving it leaves a remainder, while 64 x 30 halves
    // exactly. Other rows mix ratios: 600 to 150 by 240 differs per direction, and 300 to 600 by
    // 200 doubles the width while the height shrinks.
    const Case cases[] = {{3, 600, 300, 300},         {3, 600, 200, 200},        {1, 600, 400, 400},
                          {3, 600, 150, 240},         {1, 300, 200, 100},        {3, 300, 600, 200},
                          {3, 600, 300, 300, 64, 30}, {1, 600, 300, 300, 64, 30}};
    for (const Case& c : cases) {
        const int32_t w = c.w, h = c.h;
        const auto bytes = randomBytes(size_t(w) * h * c.spp, 7 + c.outX);
        CImg img = page(w, h, c.spp, c.inRes, c.inRes, bytes);
        auto info = request(w, h, c.inRes, c.inRes, c.outX, c.outY);
        CResolutionConvertNormal stage;
        ASSERT_EQ(stage.IPInterface(img, &info), 0);
        EXPECT_EQ(infoOf(img).lWidth, info.lOutWidth);
        EXPECT_EQ(infoOf(img).lHeight, info.lOutHeight);
        EXPECT_EQ(infoOf(img).lXResolution, c.outX);
        EXPECT_EQ(bytesOf(img), referenceReduction(bytes, w, h, c.spp, info.lOutWidth, info.lOutHeight))
            << c.spp << " " << c.outX << " " << c.outY;
    }

    // One output pixel from a whole white page: its sum passes 32 bits.
    const int32_t big = 4200;
    CImg white = page(big, big, 1, 600, 600, std::vector<uint8_t>(size_t(big) * big, 255));
    tagRESOLUTIONCONVERTINFO one{36, 1, 1, 1, 1, big, big, 600, 600};
    CResolutionConvertNormal stage;
    ASSERT_EQ(stage.IPInterface(white, &one), 0);
    EXPECT_EQ(bytesOf(white), std::vector<uint8_t>{255});
}

TEST(ResolutionConvert, HalvingSimdMatchesScalar) {
    // Small and odd widths leave pixels over after whole vector blocks, where the two paths could
    // differ.
    for (int32_t outWidth : {1, 2, 3, 5, 8, 17, 64}) {
        const auto rows = randomBytes(size_t(outWidth) * 12, uint32_t(outWidth));
        const unsigned char* r0 = rows.data();
        // Each source row holds two pixels of three bytes per output pixel, so the second row
        // starts 6 x outWidth bytes in.
        const unsigned char* r1 = rows.data() + size_t(outWidth) * 6;
        // Eight spare bytes set to 7 follow the output line, and both buffers start out equal, so
        // a write past the end by one path shows up in the comparison.
        std::vector<uint8_t> simd(size_t(outWidth) * 3 + 8, 7), scalar(simd);
        Kdi::Rasto::halveColourRows(simd.data(), r0, r1, outWidth);
        {
            // The vector code is off only while this object lives, hence the inner block.
            Kdi::Rasto::ScalarKernels off;
            Kdi::Rasto::halveColourRows(scalar.data(), r0, r1, outWidth);
        }
        EXPECT_EQ(simd, scalar) << outWidth; // the bytes after the line untouched too
        // Anchors both paths to the definition: the third sample of the first output pixel is the
        // truncated mean of a 2 x 2 block, whose neighbour in the row is three bytes on.
        EXPECT_EQ(scalar[2], uint8_t((r0[2] + r0[5] + r1[2] + r1[5]) >> 2));
    }
}

TEST(ResolutionConvert, ThreeLinesToTwoAndExpansionByRepetition) {
    CResolutionConvertNormal stage;
    CImg img = page(1, 3, 1, 300, 300, {10, 20, 31});
    auto info = request(1, 3, 300, 300, 300, 200);
    ASSERT_EQ(stage.IPInterface(img, &info), 0);
    // The line table is 1, 0, 1: the first line passes alone, and the other two average to (20 +
    // 31) / 2 = 25, truncated.
    EXPECT_EQ(bytesOf(img), (std::vector<uint8_t>{10, 25}));

    CImg small = page(2, 2, 1, 150, 150, {1, 2, 3, 4});
    auto twice = request(2, 2, 150, 150, 300, 225); // 2 -> 3 lines stays plain
    ASSERT_EQ(stage.IPInterface(small, &twice), 0);
    // Each pixel is doubled across. Down the page the first line is used once and the second
    // twice, which makes three lines.
    EXPECT_EQ(bytesOf(small), (std::vector<uint8_t>{1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

TEST(ResolutionConvert, CubicOnlyFromTwiceTheHeight) {
    // A vertical ramp: the plain path repeats lines, the cubic one makes
    // values between them.
    const int32_t h = 8;
    std::vector<uint8_t> ramp;
    for (int32_t y = 0; y < h; ++y)
        ramp.insert(ramp.end(), 4, uint8_t(30 * y));
    auto valuesOf = [&](int32_t inRes) {
        CImg img = page(4, h, 1, inRes, inRes, ramp);
        // The x resolution is the same on both sides, so the width stays and only the vertical
        // path acts.
        auto info = request(4, h, inRes, inRes, inRes, 300);
        CResolutionConvertNormal stage;
        EXPECT_EQ(stage.IPInterface(img, &info), 0);
        EXPECT_EQ(infoOf(img).lHeight, info.lOutHeight);
        std::vector<uint8_t> column;
        for (int32_t y = 0; y < infoOf(img).lHeight; ++y)
            column.push_back(infoOf(img).pImg[size_t(y) * infoOf(img).lSync]);
        return column;
    };
    // Repeated lines can only hold the ramp's own values, which are multiples of 30.
    const auto plain = valuesOf(200); // 8 -> 12 lines
    for (uint8_t v : plain)
        EXPECT_EQ(v % 30, 0) << int(v);
    const auto cubic = valuesOf(150); // 8 -> 16 lines
    ASSERT_EQ(cubic.size(), 16u);
    EXPECT_EQ(cubic[0], 0);
    EXPECT_EQ(cubic[2], 30);
    EXPECT_EQ(cubic[3], 45);   // half way, exact on a straight ramp
    EXPECT_EQ(cubic[13], 195); // no line below the next one: bilinear
    EXPECT_EQ(cubic[14], 210);
    EXPECT_EQ(cubic[15], 210); // below the last line: a copy of it
}

TEST(ResolutionConvert, CubicKernelWeights) {
    using Kdi::Rasto::CBicubic;
    // Weights are fixed point with 1 << 18 as one, and distances count 64ths of a line. At
    // distance 0 a line has full weight, and at 64 and 128 none, so an output that falls on a
    // source line reproduces it.
    EXPECT_EQ(CBicubic::GetInValue(0, -8), 1 << 18);
    EXPECT_EQ(CBicubic::GetInValue(64, -8), 0);
    EXPECT_EQ(CBicubic::GetOutValue(64, -8), 0);
    EXPECT_EQ(CBicubic::GetOutValue(128, -8), 0);
    // Weights of one output line sum to one.
    for (int t : {1, 17, 32, 63})
        EXPECT_EQ(CBicubic::GetOutValue(t + 64, -8) + CBicubic::GetInValue(t, -8) +
                      CBicubic::GetInValue(64 - t, -8) + CBicubic::GetOutValue(128 - t, -8),
                  1 << 18)
            << t;
    const uint8_t l0[] = {0, 255}, l1[] = {255, 0}, l2[] = {255, 0}, l3[] = {0, 255};
    uint8_t out[2];
    // At 32, half way, the two inner lines together weigh more than one and the outer two less
    // than zero. Bright inner lines thus pass 255 and bright outer ones fall below 0; without the
    // clipping both would wrap in a byte.
    CBicubic::ExpandVertical_Bicubic(l0, l1, l2, l3, out, 32, 2, -8);
    EXPECT_EQ(out[0], 255); // overshoot clipped
    EXPECT_EQ(out[1], 0);
}

TEST(ResolutionConvert, RefusalsLeaveThePage) {
    // 64 bytes are enough for the largest page below, 4 x 4 in three samples; smaller pages use
    // only the front part.
    const std::vector<uint8_t> bytes = randomBytes(64, 3);
    auto info = request(4, 4, 300, 300, 150, 150);
    {
        CResolutionConvertNormal stage;
        CImg same = page(4, 4, 1, 150, 150, bytes);
        EXPECT_EQ(stage.IPInterface(same, &info), 0); // already at the output resolutions
        EXPECT_EQ(bytesOf(same), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
    }
    struct Case {
        const char* what;
        int32_t bps, spp;
        uint32_t order;
        uint32_t size;
        int32_t outWidth;
        // The two codes are kept apart because setInfo takes some pages that only IP refuses, such
        // as 1-bit and line order. Where setInfo itself refuses, IP must still return 2.
        int setInfo, ip;
    };
    const Case cases[] = {
        {"1-bit", 1, 1, 0, 36, 2, 0, 2},      {"16-bit", 16, 1, 0, 36, 2, 2, 2},
        {"line order", 8, 3, 1, 36, 2, 0, 2}, {"size 35", 8, 1, 0, 35, 2, 2, 2},
        {"zero width", 8, 1, 0, 36, 0, 2, 2},
    };
    for (const Case& c : cases) {
        CResolutionConvertNormal stage;
        CImg img = makePage(4, 4, c.bps, c.spp, c.order, bytes);
        const auto before = bytesOf(img);
        auto r = info;
        r.ulSize = c.size;
        r.lOutWidth = c.outWidth;
        EXPECT_EQ(stage.setInfo(img, &r), c.setInfo) << c.what;
        EXPECT_EQ(stage.IP(img), c.ip) << c.what;
        EXPECT_EQ(bytesOf(img), before) << c.what;
    }
    CResolutionConvertNormal stage;
    CImg img = page(4, 4, 1, 300, 300, bytes);
    auto wrongHeight = request(4, 5, 300, 300, 150, 150);
    ASSERT_EQ(stage.setInfo(img, &wrongHeight), 0);
    EXPECT_EQ(stage.IP(img), 2); // tables made for another page
    EXPECT_EQ(stage.setInfo(img, nullptr), 2);

    // A refused record leaves nothing of the page before it to convert with.
    auto good = request(4, 4, 300, 300, 150, 150);
    auto noInHeight = good;
    noInHeight.lInHeight = 0;
    // Every round first installs a good record, so that there is an earlier setup that a refused
    // one could leave behind. Without clearing it, IP would convert this page with the old tables
    // and return 0.
    for (void* refused : {static_cast<void*>(&noInHeight), static_cast<void*>(nullptr)}) {
        ASSERT_EQ(stage.setInfo(img, &good), 0);
        EXPECT_EQ(stage.setInfo(img, refused), 2);
        EXPECT_EQ(stage.IP(img), 2);
        EXPECT_EQ(bytesOf(img), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
    }
}
