// The vector forms of the analysis kernels against their scalar forms, on
// lengths around each form's step so that every tail is taken.
#include "AnalysisPages.h"
#include "analysis/KdiIp/AnalysisPage.h"
#include "analysis/KdiIp/ExtractRGBElementFromColor.h"
#include "frame/CpuFeatures.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

namespace {

using namespace analysis_test;

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

TEST(VectorForms, BitCountMatchesScalarAndPlainCount) {
    const std::vector<uint8_t> bytes = noise(4096 + 7, 11);
    for (int64_t n : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 4096, 4096 + 7}) {
        int64_t plain = 0;
        for (int64_t i = 0; i < n; ++i)
            plain += std::popcount(unsigned(bytes[size_t(i)]));
        const int64_t vector = Kdi::Rasto::Analysis::countSetBits(bytes.data(), n);
        int64_t scalar = 0;
        {
            Kdi::Rasto::ScalarKernels off;
            scalar = Kdi::Rasto::Analysis::countSetBits(bytes.data(), n);
        }
        EXPECT_EQ(vector, plain) << n;
        EXPECT_EQ(scalar, plain) << n;
    }
}

TEST(VectorForms, PlaneExtractionMatchesScalarAndLeavesLinePaddingAlone) {
    // Widths below, at and past the sixteen-pixel step, and one whose last
    // step would read past the line.
    for (int32_t width : {1, 15, 16, 17, 31, 32, 33, 48, 100}) {
        CImg colour = whitePage(width, 3, 24);
        const std::vector<uint8_t> pixels = noise(size_t(infoOf(colour).tImageSize), uint32_t(width));
        std::copy(pixels.begin(), pixels.end(), infoOf(colour).pImg);
        const tagKDIIMAGEINFO src = kdi(colour);
        for (int plane : {0, 1, 2}) {
            CImg vectorPlane = whitePage(width, 3, 8), scalarPlane = whitePage(width, 3, 8);
            tagKDIIMAGEINFO vectorInfo = kdi(vectorPlane), scalarInfo = kdi(scalarPlane);
            CExtractRGBElementFromColor::Rect(&vectorInfo, &src, plane);
            {
                Kdi::Rasto::ScalarKernels off;
                CExtractRGBElementFromColor::Rect(&scalarInfo, &src, plane);
            }
            const int64_t bytes = infoOf(vectorPlane).tImageSize;
            const std::vector<uint8_t> v(vectorInfo.pImg, vectorInfo.pImg + bytes);
            const std::vector<uint8_t> s(scalarInfo.pImg, scalarInfo.pImg + bytes);
            EXPECT_EQ(v, s) << "width " << width << " plane " << plane;
            for (int32_t y = 0; y < 3; ++y) {
                EXPECT_EQ(s[size_t(y) * scalarInfo.lSync + size_t(width - 1)],
                          src.pImg[int64_t(y) * src.lSync + 3 * (width - 1) + plane])
                    << "width " << width << " plane " << plane;
                for (int32_t x = width; x < scalarInfo.lSync; ++x)
                    EXPECT_EQ(s[size_t(y) * scalarInfo.lSync + size_t(x)], 0xFF)
                        << "padding of width " << width;
            }
        }
    }
}

} // namespace
