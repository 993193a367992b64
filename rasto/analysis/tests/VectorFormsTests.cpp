// The vector forms of the analysis kernels against their scalar forms, on
// lengths around each form's step so that every tail is taken.
#include "AnalysisPages.h"
#include "analysis/KdiIp/AnalysisPage.h"
#include "analysis/KdiIp/ExtractRGBElementFromColor.h"
#include "analysis/KdiIp/InkMarks.h"
#include "frame/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(VectorForms, DarkestGreenMatchesScalarOnRowsHeldApart) {
    // Widths around the sixteen- and thirty-two-pixel steps, and page
    // widths; each row is its own allocation, read up to its last byte (an
    // over-read shows under the address checker), the next row given as the
    // one fetched ahead.
    for (int32_t width : {1, 15, 16, 17, 31, 32, 33, 47, 63, 65, 1365, 2479}) {
        std::vector<std::vector<uint8_t>> rows;
        for (uint32_t r = 0; r < 5; ++r)
            rows.push_back(noise(size_t(width) * 3, uint32_t(width) * 7 + r));
        std::vector<uint8_t> vector(size_t(width), 255), scalar = vector, plain = vector;
        for (size_t r = 0; r < rows.size(); ++r) {
            const uint8_t* next = r + 1 < rows.size() ? rows[r + 1].data() : nullptr;
            Kdi::Rasto::Analysis::darkestGreen(vector.data(), rows[r].data(), width, next);
            {
                Kdi::Rasto::ScalarKernels off;
                Kdi::Rasto::Analysis::darkestGreen(scalar.data(), rows[r].data(), width, next);
            }
            for (int32_t x = 0; x < width; ++x)
                plain[size_t(x)] = std::min(plain[size_t(x)], rows[r][3 * size_t(x) + 1]);
            EXPECT_EQ(vector, plain) << "width " << width << " row " << r;
            EXPECT_EQ(scalar, plain) << "width " << width << " row " << r;
        }
    }
}

} // namespace
