/*
 * Builds light curve blocks byte by byte in memory, loads them into CLightCurveAdjustData and
 * checks the samples that AdjustData leaves in small 16-bit images. CurveDesc holds the header
 * fields and samples of one curve, block() lays a list of them out as stored, and a test then uses
 * the bytes as they are or damages one field with put(). The images are one line high and filled
 * with a single value, so an expected sample is (value - reference) * curve / divisor + reference.
 */
#include "pipeline/LightCurve.h"

#include "frame/IPBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

// The defaults describe a curve that loads once four samples are added, so a test sets just the
// fields it is about. Nothing ties pixels to values: keep pixels * spp equal to the number of
// values unless the mismatch is the point.
struct CurveDesc {
    uint16_t side = 0;
    uint16_t spp = 1;
    uint16_t bits = 16;
    uint32_t divisor = 4096;
    uint32_t pixels = 4;
    uint16_t resolution = 300;
    uint16_t order = 1;
    uint32_t flags = 1;
    uint8_t dropout = 0, emphasis = 0;
    std::vector<uint32_t> values; // as stored: planes one after the other, or interleaved
};

// Copies bytes because fields can fall on unaligned offsets, such as 12 + 34 = 46 for the first
// sample. T decides how many bytes are written, so name it at the call.
template <class T> void put(std::vector<uint8_t>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// A block of the given curves, each with a 34-byte header.
std::vector<uint8_t> block(const std::vector<CurveDesc>& curves, uint32_t count = 0xFFFFFFFE) {
    std::vector<uint8_t> b(kLightCurveBlockSize, 0);
    // 0xFFFFFFFE means "count the curves"; another value is written as given, so a block can claim
    // more curves than it holds.
    put<uint32_t>(b, 8, count == 0xFFFFFFFE ? uint32_t(curves.size()) : count);
    size_t pos = 12;
    for (const CurveDesc& c : curves) {
        const uint32_t bytes = uint32_t(c.values.size()) * (c.bits / 8);
        put<uint16_t>(b, pos, 34);
        put<uint16_t>(b, pos + 2, c.side);
        put<uint16_t>(b, pos + 4, c.spp);
        put<uint16_t>(b, pos + 6, c.bits);
        put<uint32_t>(b, pos + 8, c.divisor);
        put<uint32_t>(b, pos + 12, c.pixels);
        // Bytes of one plane, while the next field covers all planes: 2 pixels of three 16-bit
        // samples give 4 here and 12 there.
        put<uint32_t>(b, pos + 16, c.pixels * (c.bits / 8));
        put<uint32_t>(b, pos + 20, bytes);
        put<uint16_t>(b, pos + 24, c.resolution);
        put<uint16_t>(b, pos + 26, c.order);
        put<uint32_t>(b, pos + 28, c.flags);
        b[pos + 32] = c.dropout;
        b[pos + 33] = c.emphasis;
        for (size_t i = 0; i < c.values.size(); ++i) {
            const size_t at = pos + 34 + i * (c.bits / 8);
            if (c.bits == 8)
                b[at] = uint8_t(c.values[i]);
            else if (c.bits == 16)
                put<uint16_t>(b, at, uint16_t(c.values[i]));
            else
                put<uint32_t>(b, at, c.values[i]);
        }
        // The next header follows without padding: after one curve of four 16-bit samples it
        // starts at 12 + 34 + 8 = 54.
        pos += 34 + bytes;
    }
    return b;
}

CImg line16(int width, int spp, uint16_t v) {
    CImg img;
    img.createImg(width, 1, 16, spp, 0, 300, 300);
    auto* p = reinterpret_cast<uint16_t*>(static_cast<Kdi::tagIMAGEINFO*>(img)->pImg);
    for (int i = 0; i < width * spp; ++i)
        p[i] = v;
    return img;
}

// The index counts samples, not pixels: green of pixel 1 in a three-sample line is 1 * 3 + 1 = 4.
uint16_t sampleAt(CImg& img, int i) {
    return reinterpret_cast<uint16_t*>(static_cast<Kdi::tagIMAGEINFO*>(img)->pImg)[i];
}

} // namespace

TEST(LightCurve, CorrectionOfOneSample) {
    EXPECT_EQ(correctSample(100, 20, 8192, 4096), 180); // (80 * 2 + rounding) + 20
    EXPECT_EQ(correctSample(10, 20, 8192, 4096), 20);   // reference at or above: the reference
    EXPECT_EQ(correctSample(123, 20, 8192, 0), 123);    // no divisor: unchanged
    // The product needs 46 bits and its low 16 bits are zero, so 32-bit arithmetic or a plain cast
    // would give a wrong sample instead of the maximum.
    EXPECT_EQ(correctSample(60000, 0, 0x40000000, 1), 0xFFFF);
}

TEST(LightCurve, MalformedBlocksAreRefused) {
    CurveDesc gray;
    gray.values = {4096, 4096, 4096, 4096};
    std::vector<uint8_t> noData = block({gray});
    put<uint32_t>(noData, 0, 0xFFFFFFFF);
    std::vector<uint8_t> early = block({gray}, 2); // a zero header length where the second should be
    std::vector<uint8_t> beyond = block({gray});
    put<uint32_t>(beyond, 12 + 20, kLightCurveBlockSize); // samples past the end
    std::vector<uint8_t> bits12 = block({gray});
    // Patched afterwards because block() sizes samples with bits / 8, which would turn 12 into one
    // byte.
    put<uint16_t>(bits12, 12 + 6, 12);
    std::vector<uint8_t> tooMany = block({gray}, 0x7FFFFFFF);
    std::vector<uint8_t> shortPlanes = block({gray});
    put<uint32_t>(shortPlanes, 12 + 12, 5); // five pixels in four samples

    CLightCurveAdjustData data;
    for (const std::vector<uint8_t>* b : {&noData, &early, &beyond, &bits12, &tooMany, &shortPlanes}) {
        EXPECT_EQ(data.LoadData(b->data(), b->size()), kIPBadParameter);
        // Loading is all or nothing: the block with the missing second curve has a good first one,
        // and that is not kept either.
        EXPECT_EQ(data.size(), 0u);
    }
    const std::vector<uint8_t> good = block({gray});
    // The whole block must be there, even though the curve itself ends at byte 54.
    EXPECT_EQ(data.LoadData(good.data(), good.size() - 1), kIPBadParameter);
    EXPECT_EQ(data.LoadData(nullptr, kLightCurveBlockSize), kIPBadParameter);
    EXPECT_EQ(data.LoadData(good.data(), good.size()), kIPDone);
    EXPECT_EQ(data.size(), 1u);
}

TEST(LightCurve, GrayLineIsCorrectedPixelByPixel) {
    CurveDesc gray;
    gray.bits = 8;
    // A small divisor, since 8-bit samples cannot reach the usual 4096. The curve's depth need not
    // match the 16-bit image.
    gray.divisor = 2;
    gray.pixels = 3; // shorter than the line: the fourth pixel stays
    gray.values = {2, 4, 6};
    const std::vector<uint8_t> b = block({gray});
    CLightCurveAdjustData data;
    ASSERT_EQ(data.LoadData(b.data(), b.size()), kIPDone);
    CImg img = line16(4, 1, 110), ref = line16(4, 1, 10);
    ASSERT_EQ(data.AdjustData(img, ref, 0, 0, 0), kIPDone);
    EXPECT_EQ(sampleAt(img, 0), 110); // factor 1
    EXPECT_EQ(sampleAt(img, 1), 210); // factor 2
    EXPECT_EQ(sampleAt(img, 2), 310); // factor 3: (100 * 6 + 1) / 2 + 10
    EXPECT_EQ(sampleAt(img, 3), 110);
}

TEST(LightCurve, PlanarAndInterleavedCurvesAgree) {
    CurveDesc planar;
    planar.spp = 3;
    planar.pixels = 2;
    planar.values = {4096, 8192, /*green*/ 12288, 16384, /*blue*/ 20480, 24576};
    CurveDesc interleaved = planar;
    interleaved.order = 0;
    interleaved.values = {4096, 12288, 20480, 8192, 16384, 24576};
    for (const CurveDesc& curve : {planar, interleaved}) {
        const std::vector<uint8_t> b = block({curve});
        CLightCurveAdjustData data;
        ASSERT_EQ(data.LoadData(b.data(), b.size()), kIPDone);
        CImg img = line16(2, 3, 11), ref = line16(2, 3, 1);
        ASSERT_EQ(data.AdjustData(img, ref, 0, 0, 0), kIPDone);
        // The difference is 10 everywhere, so green of pixel 0 is 10 * 12288 / 4096 + 1 = 31.
        const uint16_t expected[6] = {11, 31, 51, 21, 41, 61}; // pixel order: r g b of pixel 0, then 1
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(sampleAt(img, i), expected[i]) << "order " << curve.order << " sample " << i;
    }
}

TEST(LightCurve, CurveChoice) {
    CurveDesc back;
    back.side = 1;
    back.values = {8192, 8192, 8192, 8192};
    CurveDesc otherResolution = back;
    otherResolution.side = 0;
    otherResolution.resolution = 600;
    CurveDesc invalid = otherResolution;
    invalid.resolution = 300;
    invalid.flags = 0;
    CurveDesc colour;
    colour.spp = 3;
    colour.values = {4096, 4096, 4096, 4096, 12288, 12288, 12288, 12288, 4096, 4096, 4096, 4096};
    // The three curves that do not fit come first, so a search that ignored side, resolution or
    // the flag would stop at the wrong one.
    const std::vector<uint8_t> b = block({back, otherResolution, invalid, colour});
    CLightCurveAdjustData data;
    ASSERT_EQ(data.LoadData(b.data(), b.size()), kIPDone);

    CImg img = line16(4, 1, 10), ref = line16(4, 1, 0);
    EXPECT_EQ(data.AdjustData(img, ref, 0, 0, 0), kIPBadParameter); // front: no valid gray curve at 300
    EXPECT_EQ(sampleAt(img, 0), 10);
    EXPECT_EQ(data.AdjustData(img, ref, 1, 0, 0), kIPDone); // the back curve doubles
    EXPECT_EQ(sampleAt(img, 0), 20);
    EXPECT_EQ(data.AdjustData(img, ref, 0, 2, 0), kIPDone); // dropout green: plane 1 of the colour curve
    // The image carries over from the call before: 20 * 3, not 10 * 3.
    EXPECT_EQ(sampleAt(img, 0), 60);
    EXPECT_EQ(data.AdjustData(img, ref, 0, 1, 1), kIPBadParameter); // dropout and emphasis together
    EXPECT_EQ(data.AdjustData(img, ref, 0, 4, 0), kIPBadParameter);
}

TEST(LightCurve, TimeStamp) {
    std::vector<uint8_t> b(kLightCurveBlockSize, 0);
    put<uint32_t>(b, 0, 1234);
    EXPECT_EQ(CLightCurveAdjustData::CheckTimeStamp(b.data(), b.size(), 1234), 0);
    EXPECT_EQ(CLightCurveAdjustData::CheckTimeStamp(b.data(), b.size(), 99), 1);
    EXPECT_EQ(CLightCurveAdjustData::CheckTimeStamp(b.data(), 100, 1234), kIPBadParameter);
}
