/*
 * Runs the sRGB stage over small byte-filled pages and compares whole image blocks. The first test
 * pins the built-in matrix, the second a matrix carried in the record, the refusals and the
 * layouts that pass through unchanged. The last gives the same random page to the vector and
 * scalar forms and requires equal bytes. Each call sets up and converts through IPInterface,
 * except for one direct setInfo call.
 */
#include "TonePages.h"
#include "filters/SRGBConversion.h"
#include "frame/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tone_test;
using Kdi::Rasto::QXT72::CSRGBConversion;
using Kdi::Rasto::QXT72::tagSRGBCONVERSIONINFO;

namespace {

tagSRGBCONVERSIONINFO record(uint32_t type) {
    tagSRGBCONVERSIONINFO r{};
    r.ulSize = 44;
    r.Type = type;
    return r;
}

} // namespace

TEST(SrgbConversion, GrayStaysAndSaturatedColoursClip) {
    CSRGBConversion stage;
    auto info = record(0);
    CImg img = makePage(5, 1, 8, 3, 0, {255, 255, 255, 128, 128, 128, 0, 0, 0, 0, 0, 255, 255, 0, 0});
    ASSERT_EQ(stage.IPInterface(img, &info), 0);
    // (1023 v + 512) >> 10 for gray; blue alone: (-138, -320, 1284) * 255.
    EXPECT_EQ(bytesOf(img),
              (std::vector<uint8_t>{255, 255, 255, 128, 128, 128, 0, 0, 0, 0, 0, 255, 255, 25, 52}));
}

TEST(SrgbConversion, RecordMatrixAndRefusals) {
    CSRGBConversion stage;
    auto own = record(2);
    own.Matrix[0][1] = 1024; // first sample from the second
    own.Matrix[1][0] = 1024;
    own.Matrix[2][2] = 512;
    CImg img = makePage(1, 2, 8, 3, 0, {10, 20, 30, 1, 2, 3});
    // Row i of the matrix makes output sample i in 1/1024 units, with 512 added before the shift.
    // The 512 entry halves: 30 gives (15360 + 512) >> 10 = 15, and 3 gives (1536 + 512) >> 10 = 2.
    ASSERT_EQ(stage.IPInterface(img, &own), 0);
    EXPECT_EQ(bytesOf(img), (std::vector<uint8_t>{20, 10, 15, 2, 1, 2}));

    auto bad = record(3);
    EXPECT_EQ(stage.IPInterface(img, &bad), 2);
    auto shortRecord = record(0);
    shortRecord.ulSize = 40;
    EXPECT_EQ(stage.setInfo(img, &shortRecord), 2);

    auto feeder = record(0);
    for (auto layout : {std::pair{8, 1}, std::pair{1, 1}}) {
        CImg other = makePage(8, 1, layout.first, layout.second, 0, randomBytes(8, 1));
        const auto before = bytesOf(other);
        // Pages of one sample per pixel are accepted with 0, yet their bytes must not change.
        EXPECT_EQ(stage.IPInterface(other, &feeder), 0);
        EXPECT_EQ(bytesOf(other), before);
    }
    int32_t m[3][3], p[3][3];
    Kdi::Rasto::QXT72::getSRGBMatrixFlatbed(m, 0);
    Kdi::Rasto::QXT72::getSRGBMatrixFeederPhoto(p, 0);
    for (int i = 0; i < 3; ++i) {
        // A row sum of 1023, not 1024, still keeps gray: 255 gives (260865 + 512) >> 10 = 255.
        EXPECT_EQ(m[i][0] + m[i][1] + m[i][2], 1023);
        EXPECT_EQ(p[i][0] + p[i][1] + p[i][2], 1023);
    }
}

TEST(SrgbConversion, VectorFormsGiveTheScalarBytes) {
    // Widths around the vector steps (4 and 8 pixels), rows padded past the
    // pixels; the built-in matrix, one at the limits of the 16-bit forms and
    // one beyond them.
    auto extreme = record(2);
    const int32_t limits[3][3] = {{32767, -32768, 1024}, {-32768, 32767, -1}, {0, 0, 32767}};
    std::memcpy(extreme.Matrix, limits, sizeof limits);
    auto wide = record(2);
    wide.Matrix[0][0] = 70000;
    wide.Matrix[1][2] = -70000;
    for (auto info : {record(0), extreme, wide})
        for (int32_t width : {1, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 31, 64, 67}) {
            // Five spare bytes per line put each row at an odd distance from the pixels' end, and
            // bytesOf compares them too.
            const int32_t sync = width * 3 + 5;
            const auto bytes = randomBytes(size_t(sync) * 3, uint32_t(width));
            CImg vector = makePage(width, 3, 8, 3, 0, bytes, sync),
                 scalar = makePage(width, 3, 8, 3, 0, bytes, sync);
            CSRGBConversion stage;
            ASSERT_EQ(stage.IPInterface(vector, &info), 0);
            {
                // The guard lives for this block alone, so the next width starts its vector run
                // outside it.
                Kdi::Rasto::ScalarKernels off;
                ASSERT_EQ(stage.IPInterface(scalar, &info), 0);
            }
            EXPECT_EQ(bytesOf(vector), bytesOf(scalar)) << "type " << info.Type << " width " << width;
        }
}
