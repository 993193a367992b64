// Rotation by four corners: paper size, refused records, the cut-out copy,
// turned documents coming out upright, band-wise runs equal to whole pages,
// the samplers, right-anchored fitting and the measured background.

#include "frame/CpuFeatures.h"
#include "geometry/KdiIp/RotateImage.h"
#include "geometry/tests/RasterPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using geotest::RasterPage;

tagROTATEINFO request(Kdi::tagPOINT tl, Kdi::tagPOINT tr, Kdi::tagPOINT bl, Kdi::tagPOINT br, int32_t bits,
                      int32_t srcWidth) {
    tagROTATEINFO r{};
    r.ulSize = kRotateInfoSize;
    r.ptLeftTop = tl;
    r.ptRightTop = tr;
    r.ptLeftBottom = bl;
    r.ptRightBottom = br;
    r.vectorSlant = {1, 0};
    r.lBitsPerPixel = bits;
    r.lSrcWidth = srcWidth;
    r.bInterpolate = 1;
    r.bWholePage = 1;
    GetRotateImagePaperSize(&r);
    return r;
}

// The corners of a w x h document whose top edge is turned by angle about tl.
tagROTATEINFO turnedRequest(double angle, Kdi::tagPOINT tl, int32_t w, int32_t h, int32_t bits,
                            int32_t srcWidth) {
    const double c = std::cos(angle), s = std::sin(angle);
    auto at = [&](double x, double y) {
        return Kdi::tagPOINT{int32_t(std::lround(tl.x + x * c - y * s)),
                             int32_t(std::lround(tl.y + x * s + y * c))};
    };
    return request(at(0, 0), at(w, 0), at(0, h), at(w, h), bits, srcWidth);
}

// A scan of an upright pattern page turned by angle about tl: each scan pixel
// takes the pattern at its upright position, so straightening must give the
// pattern back.
RasterPage turnedScan(int32_t width, int32_t height, int32_t spp, double angle, Kdi::tagPOINT tl,
                      unsigned char (*pattern)(int32_t x, int32_t y, int c)) {
    RasterPage page(width, height, spp);
    const double c = std::cos(angle), s = std::sin(angle);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - tl.x, dy = y - tl.y;
            const int32_t u = int32_t(std::floor(dx * c + dy * s)), v = int32_t(std::floor(-dx * s + dy * c));
            for (int k = 0; k < spp; ++k)
                page.at(x, y)[k] = pattern(u, v, k);
        }
    return page;
}

unsigned char stripes(int32_t x, int32_t y, int c) {
    if (x < 0 || y < 0)
        return 90;
    // Horizontal rules every 40 lines, a vertical rule every 100 columns.
    const bool ink = (y % 40) < 6 || (x % 100) < 6;
    return static_cast<unsigned char>(ink ? 20 + 30 * c : 230 - 10 * c);
}

// Interpolation gives values between the pattern's around the position.
bool nearPattern(int value, int32_t x, int32_t y, int32_t R) {
    int low = 255, high = 0;
    for (int32_t dy = -R; dy <= R; ++dy)
        for (int32_t dx = -R; dx <= R; ++dx) {
            low = std::min<int>(low, stripes(x + dx, y + dy, 0));
            high = std::max<int>(high, stripes(x + dx, y + dy, 0));
        }
    return value >= low - 8 && value <= high + 8;
}

TEST(RotatePaperSize, WidthAndHeightComeFromTheTopLeftCorner) {
    struct Case {
        Kdi::tagPOINT tl, tr, bl, br;
        int32_t w, h;
    } const cases[] = {
        {{10, 20}, {110, 20}, {10, 220}, {500, 500}, 100, 200}, // bottom-right not used
        {{0, 0}, {1000, 17}, {-17, 1000}, {983, 1017}, 1000, 1000},
        {{5, 5}, {8, 9}, {5, 5}, {8, 9}, 5, 0},
    };
    for (const Case& c : cases) {
        tagROTATEINFO r = request(c.tl, c.tr, c.bl, c.br, 8, 100);
        EXPECT_EQ(r.lDstWidth, c.w);
        EXPECT_EQ(r.lDstHeight, c.h);
    }
    EXPECT_EQ(GetRotateImagePaperSize(nullptr), kRotateBadParameter);
    EXPECT_EQ(get_vector_length(3, 4), 5);
    EXPECT_EQ(get_vector_length(100000, 0), 100000);
}

TEST(RotateHandle, RefusesWrongRecordsAndCorners) {
    const tagROTATEINFO good = request({10, 10}, {60, 10}, {10, 40}, {60, 40}, 8, 100);
    for (uint32_t size : {139u, 141u, 0u}) {
        tagROTATEINFO r = good;
        r.ulSize = size;
        EXPECT_EQ(CreateRotateImageHandle(&r), kRotateBadParameter) << size;
        EXPECT_EQ(r.hHandle, nullptr);
    }
    tagROTATEINFO shallow = good;
    shallow.lBitsPerPixel = 1;
    EXPECT_EQ(CreateRotateImageHandle(&shallow), kRotateBadParameter);
    tagROTATEINFO crossed = good;
    crossed.ptRightTop.x = 5; // right of the top edge left of its start
    EXPECT_EQ(CreateRotateImageHandle(&crossed), kRotateBadParameter);
    tagROTATEINFO noWidth = good;
    noWidth.lSrcWidth = 0;
    EXPECT_EQ(CreateRotateImageHandle(&noWidth), kRotateBadParameter);
    EXPECT_EQ(CreateRotateImageHandle(nullptr), kRotateBadParameter);

    tagROTATEINFO live = good;
    ASSERT_EQ(CreateRotateImageHandle(&live), 0);
    EXPECT_NE(live.hHandle, nullptr);
    EXPECT_EQ(ReleaseRotateImageHandle(&live), 0);
    EXPECT_EQ(live.hHandle, nullptr);
    EXPECT_EQ(ReleaseRotateImageHandle(nullptr), 0);

    // A handle word that names no live rotation is refused, not followed.
    RasterPage src(100, 50, 1), dst(50, 30, 1);
    tagROTATEINFO forged = good;
    forged.hHandle = reinterpret_cast<void*>(uintptr_t(0x1234));
    EXPECT_EQ(RotateImage(&src.info, &dst.info, &forged), kRotateBadParameter);
    // Whole-page calls need the whole-page byte; the rotator takes 8 and 24 bits only.
    tagROTATEINFO band = good;
    band.bWholePage = 0;
    EXPECT_EQ(RotateImagePage(&src.info, &dst.info, &band), kRotateBadParameter);
    RasterPage bits16(100, 50, 2);
    tagROTATEINFO page = good;
    EXPECT_EQ(RotateImagePage(&bits16.info, &dst.info, &page), kRotateBadParameter);
}

TEST(RotateHandle, VerticalTopEdgeFailsAndAZeroLengthOneDrawsNothing) {
    tagROTATEINFO vertical = request({10, 10}, {10, 50}, {0, 60}, {30, 80}, 8, 100);
    EXPECT_EQ(CreateRotateImageHandle(&vertical), kRotateVerticalEdge);
    EXPECT_EQ(vertical.hHandle, nullptr);

    RasterPage src(100, 100, 1), dst(20, 20, 1);
    src.fill(7);
    dst.fill(123);
    tagROTATEINFO point = request({10, 10}, {10, 10}, {5, 50}, {30, 50}, 8, 100);
    point.lDstWidth = point.lDstHeight = 20;
    EXPECT_EQ(RotateImagePage(&src.info, &dst.info, &point), 0);
    EXPECT_EQ(dst.count(123), 400u);
}

TEST(RotateCutOut, AxisAlignedCornersCopyTheRectangleExactly) {
    for (int spp : {1, 3}) {
        RasterPage src = RasterPage::noise(300, 200, spp, 11);
        tagROTATEINFO r = request({37, 21}, {237, 21}, {37, 171}, {237, 171}, spp * 8, 300);
        RasterPage dst(r.lDstWidth, r.lDstHeight, spp);
        ASSERT_EQ(RotateImagePage(&src.info, &dst.info, &r), 0);
        EXPECT_TRUE(dst.equalsPart(src, 37, 21)) << spp;
    }
}

TEST(RotateCutOut, RightAnchoredFittingPutsTheExtraWidthOnTheLeft) {
    RasterPage src = RasterPage::noise(100, 60, 1, 5);
    tagROTATEINFO r = request({10, 10}, {60, 10}, {10, 40}, {60, 40}, 8, 100);
    r.lDstWidth = 80;
    r.bRightAnchored = 1;
    RasterPage dst(80, r.lDstHeight, 1);
    dst.fill(201);
    ASSERT_EQ(RotateImagePage(&src.info, &dst.info, &r), 0);
    for (int32_t y = 0; y < r.lDstHeight; ++y) {
        EXPECT_EQ(dst.at(79, y)[0], src.at(59, y + 10)[0]);
        EXPECT_EQ(dst.at(20, y)[0], src.at(0, y + 10)[0]);
        EXPECT_EQ(dst.at(19, y)[0], 201); // left of the page: not drawn
    }
}

TEST(RotateTurned, DocumentsComeOutUprightInBothDirections) {
    for (double angle : {std::atan(17.0 / 1000), -std::atan(17.0 / 1000), 0.21, -0.35}) {
        for (int spp : {1, 3}) {
            const Kdi::tagPOINT tl{150, 200};
            RasterPage scan = turnedScan(800, 900, spp, angle, tl, stripes);
            tagROTATEINFO r = turnedRequest(angle, tl, 500, 480, spp * 8, 800);
            RasterPage out(r.lDstWidth, r.lDstHeight, spp);
            ASSERT_EQ(RotateImagePage(&scan.info, &out.info, &r), 0);
            // Away from the edges each pixel is the pattern's within two pixels:
            // the corners are whole pixels and the direction has 12 fraction bits.
            int64_t wrong = 0, total = 0;
            for (int32_t y = 4; y < out.info.lHeight - 4; ++y)
                for (int32_t x = 4; x < out.info.lWidth - 4; ++x, ++total)
                    if (!nearPattern(out.at(x, y)[0], x, y, 2))
                        ++wrong;
            EXPECT_LT(wrong, total / 500) << angle << " " << spp;
        }
    }
}

TEST(RotateTurned, FastSamplingCopiesSourcePixels) {
    // Each source pixel carries its own position, so every destination pixel
    // names the one pixel it was copied from.
    RasterPage scan(400, 300, 3);
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            unsigned char* p = scan.at(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t((x >> 8) | ((y >> 8) << 4));
        }
    const double angle = 0.05;
    tagROTATEINFO r = turnedRequest(angle, {30, 20}, 300, 200, 24, 400);
    r.bInterpolate = 0;
    RasterPage out(r.lDstWidth, r.lDstHeight, 3);
    ASSERT_EQ(RotateImagePage(&scan.info, &out.info, &r), 0);
    for (int32_t v = 2; v < out.info.lHeight - 2; v += 7)
        for (int32_t u = 2; u < out.info.lWidth - 2; u += 5) {
            const unsigned char* p = out.at(u, v);
            const int32_t x = p[0] | ((p[2] & 15) << 8), y = p[1] | ((p[2] >> 4) << 8);
            const double ex = 30 + u * std::cos(angle) - v * std::sin(angle);
            const double ey = 20 + u * std::sin(angle) + v * std::cos(angle);
            EXPECT_NEAR(x, ex, 1.5);
            EXPECT_NEAR(y, ey, 1.5);
        }
}

// Drives a handle band by band the way a caller does: unconsumed lines come
// again with the next band, the destination moves on by the lines completed.
int rotateInBands(const RasterPage& src, RasterPage& dst, tagROTATEINFO r, int32_t bandLines) {
    r.bWholePage = 0;
    int result = CreateRotateImageHandle(&r);
    if (result != 0)
        return result;
    int32_t next = 0, done = 0;
    while (next < src.info.lHeight) {
        RasterPage::View band = src.rows(next, std::min(bandLines, src.info.lHeight - next));
        RasterPage::View window = dst.rows(done, dst.info.lHeight - done);
        result = RotateImage(&band.info, &window.info, &r);
        if (result != 0)
            break;
        next += r.lSrcLines;
        done += r.lDstLines;
        if (r.lSrcLines == 0 && r.lDstLines == 0) {
            result = -1; // no progress
            break;
        }
    }
    ReleaseRotateImageHandle(&r);
    return result;
}

TEST(RotateBands, BandByBandEqualsTheWholePage) {
    struct Case {
        double angle;
        Kdi::tagPOINT tl;
        int spp;
        uint8_t interpolate;
    } const cases[] = {
        {0.03, {50, 40}, 1, 1},   {-0.03, {50, 60}, 3, 1}, {0.3, {150, 10}, 1, 1},
        {-0.25, {20, 160}, 3, 0}, {0.0, {30, 30}, 1, 1},   {0.04, {40, -20}, 1, 1}, // top corners above row 0
    };
    for (const Case& c : cases) {
        RasterPage scan = turnedScan(520, 560, c.spp, c.angle, c.tl, stripes);
        tagROTATEINFO r = turnedRequest(c.angle, c.tl, 400, 380, c.spp * 8, 520);
        r.bInterpolate = c.interpolate;
        r.lBackgroundMode = 2;
        r.ulBackgroundColor = 0x405060;
        RasterPage whole(r.lDstWidth, r.lDstHeight, c.spp), scalar(r.lDstWidth, r.lDstHeight, c.spp);
        ASSERT_EQ(RotateImagePage(&scan.info, &whole.info, &r), 0);
        {
            Kdi::Rasto::ScalarKernels off;
            ASSERT_EQ(RotateImagePage(&scan.info, &scalar.info, &r), 0);
        }
        EXPECT_TRUE(scalar == whole) << c.angle << " without SIMD";
        for (int32_t bandLines : {50, 7}) {
            RasterPage banded(r.lDstWidth, r.lDstHeight, c.spp);
            ASSERT_EQ(rotateInBands(scan, banded, r, bandLines), 0) << c.angle;
            EXPECT_TRUE(banded == whole) << c.angle << " bands of " << bandLines;
        }
    }
}

TEST(RotateSamplers, RunWiseAndSimdFormsGiveThePixelWiseBytes) {
    using namespace rotate_sampling;
    const RasterPage src = RasterPage::noise(300, 200, 3, 3);
    const RasterPage gray = RasterPage::noise(300, 200, 1, 4);
    std::vector<const unsigned char*> rows, grayRows;
    for (int32_t j = 0; j < 200; ++j) {
        rows.push_back(src.at(0, j));
        grayRows.push_back(gray.at(0, j));
    }
    // The second start runs up to the rows' last column.
    for (int64_t x0 : {int64_t(1234), int64_t(48) * 4096 + 100})
        for (int32_t dy : {1, 300, 1023, 1024, 2000, -1, -1023, -1024, -3000}) {
            const int32_t dx = int32_t(std::sqrt(4096.0 * 4096 - double(dy) * dy));
            const int32_t n = 250;
            const int64_t y0 = dy > 0 ? 3 * 4096 + 517 : 190 * 4096 + 11;
            std::vector<unsigned char> a(n * 3), b(n * 3), c(n * 3);
            DrawLine_Color(a.data(), n, x0, y0, dx, dy, rows.data(), 300);
            {
                Kdi::Rasto::ScalarKernels off;
                DrawLine_Color2(b.data(), n, x0, y0, dx, dy, rows.data(), 300);
            }
            DrawLine_Color2(c.data(), n, x0, y0, dx, dy, rows.data(), 300);
            EXPECT_EQ(a, b) << dy;
            EXPECT_EQ(a, c) << dy;
            DrawLine_Gray(a.data(), n, x0, y0, dx, dy, grayRows.data(), 300);
            {
                Kdi::Rasto::ScalarKernels off;
                DrawLine_Gray2(b.data(), n, x0, y0, dx, dy, grayRows.data(), 300);
            }
            DrawLine_Gray2(c.data(), n, x0, y0, dx, dy, grayRows.data(), 300);
            EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, b.begin())) << dy;
            EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, c.begin())) << dy;
        }
    // Rows that do not lie evenly apart in memory (bands held apart, a row
    // copied elsewhere): each block reads the rows it is given.
    const RasterPage grayCopy = RasterPage::noise(300, 200, 1, 9),
                     colourCopy = RasterPage::noise(300, 200, 3, 10);
    std::vector<const unsigned char*> patched = grayRows, patchedColour = rows;
    for (int32_t j = 60; j < 200; j += 37) {
        patched[size_t(j)] = grayCopy.at(0, j);
        patchedColour[size_t(j)] = colourCopy.at(0, j);
    }
    for (int32_t dy : {300, 1023, -700, -3000}) {
        const int32_t dx = int32_t(std::sqrt(4096.0 * 4096 - double(dy) * dy));
        const int32_t n = 250;
        const int64_t y0 = dy > 0 ? 3 * 4096 + 517 : 190 * 4096 + 11;
        std::vector<unsigned char> a(n), c(n), ac(n * 3), cc(n * 3);
        DrawLine_Gray(a.data(), n, 1234, y0, dx, dy, patched.data(), 300);
        DrawLine_Gray2(c.data(), n, 1234, y0, dx, dy, patched.data(), 300);
        EXPECT_EQ(a, c) << dy;
        DrawLine_Color(ac.data(), n, 1234, y0, dx, dy, patchedColour.data(), 300);
        DrawLine_Color2(cc.data(), n, 1234, y0, dx, dy, patchedColour.data(), 300);
        EXPECT_EQ(ac, cc) << dy << " colour";
    }
    EXPECT_EQ(GetDrawLineProc(false, false, 1023), DrawLine_Gray2);
    EXPECT_EQ(GetDrawLineProc(false, false, 1024), DrawLine_Gray);
    EXPECT_EQ(GetDrawLineProc(false, true, 1023), DrawLine_Color2);
    EXPECT_EQ(GetDrawLineProc(false, true, 1024), DrawLine_Color);
    EXPECT_EQ(GetDrawLineProc(true, false, 5), DrawLineHighSpeed_Gray);
    // A position on a whole pixel is that pixel.
    unsigned char one = 0;
    DrawLine_Gray(&one, 1, 7 * 4096, 5 * 4096, 4096, 0, grayRows.data(), 300);
    EXPECT_EQ(one, gray.at(7, 5)[0]);
}

TEST(RotateBackground, MeasuresTheBorderBrighterThanTheThreshold) {
    // A white-backed scan: the border outside the document (grown by 1 mm)
    // holds 240s and a few 180s that stay below the threshold.
    RasterPage scan(254, 254, 3);
    scan.fillColour(0xF0F0F0);
    for (int32_t x = 0; x < 254; x += 9)
        std::fill_n(scan.at(x, 2), 3, 180);
    scan.setResolution(254);
    for (int32_t y = 60; y < 200; ++y)
        for (int32_t x = 60; x < 200; ++x)
            std::fill_n(scan.at(x, y), 3, 100);
    tagROTATEINFO r = request({60, 60}, {200, 60}, {60, 200}, {200, 200}, 24, 254);
    r.lBackgroundMode = kRotateBackgroundMeasure;
    r.ulBackgroundColor = 0xC8C8C8; // 200 in every sample
    r.lDstWidth += 20;              // a margin the document does not cover
    RasterPage out(r.lDstWidth, r.lDstHeight, 3);
    ASSERT_EQ(RotateImagePage(&scan.info, &out.info, &r), 0);
    EXPECT_EQ(r.ulBackgroundColor, 0xF0F0F0u);
    EXPECT_EQ(out.at(r.lDstWidth - 1, 5)[0], 0xF0);

    // No border pixel above the threshold: the fill is switched off.
    scan.fillColour(0x808080);
    tagROTATEINFO none = request({100, 60}, {240, 60}, {100, 200}, {240, 200}, 24, 254);
    none.lBackgroundMode = kRotateBackgroundMeasure;
    none.ulBackgroundColor = 0xC8C8C8;
    none.lDstWidth += 20; // the last columns lie right of the scan
    RasterPage kept(none.lDstWidth, none.lDstHeight, 3);
    kept.fill(7);
    ASSERT_EQ(RotateImagePage(&scan.info, &kept.info, &none), 0);
    EXPECT_EQ(kept.at(none.lDstWidth - 1, 5)[0], 7);
}

TEST(RotatePageCall, ReportsWhereTheDocumentLiesInTheOutput) {
    RasterPage scan = RasterPage::noise(300, 200, 1, 9);
    tagROTATEINFO r = request({10, 10}, {210, 10}, {10, 110}, {210, 110}, 8, 300);
    RasterPage out(r.lDstWidth, r.lDstHeight, 1);
    ASSERT_EQ(RotateImage(&scan.info, &out.info, &r), 0); // no handle: the page call
    EXPECT_EQ(r.hHandle, nullptr);
    EXPECT_EQ(r.dstLeftTop.x, 0);
    EXPECT_EQ(r.dstRightBottom.x, 200);
    EXPECT_EQ(r.dstRightBottom.y, 100);
    EXPECT_EQ(r.lSin, 0);
    EXPECT_EQ(r.lCos, 1024);
    EXPECT_TRUE(out.equalsPart(scan, 10, 10));

    // A given angle turns the cut-out; the output corners turn the other way.
    tagDETECTTEXTSLANTINFO slant{kDetectTextSlantInfoSize, nullptr, 0, 0.02};
    r.pTextSlantInfo = &slant;
    r.ulFlags = kRotateGivenTextSlant;
    ASSERT_EQ(RotateImage(&scan.info, &out.info, &r), 0);
    EXPECT_EQ(r.lSin, int32_t(std::sin(-0.02) * 1024));
    EXPECT_EQ(RotateImagePageAndDetectTextSlant(&scan.info, nullptr, &r), kRotateBadParameter);
}

// A rotation told what it may draw: the pixels it drew are where two runs
// into differently filled destinations agree, they must be the columns it
// reports, and inside its clip they are the bytes of a rotation without one.
TEST(RotateCoverage, DrawsOnlyInsideTheClipAndReportsWhatItDrew) {
    struct Case {
        const char* what;
        double angle;
        Kdi::tagPOINT tl;
        Kdi::tagRECT clip; // right and bottom of 0: the whole destination
    };
    const Case cases[] = {
        {"turned, whole destination", 0.05, {40, 30}, {0, 0, 0, 0}},
        {"turned the other way, clipped", -0.05, {40, 60}, {30, 0, 150, 90}},
        {"partly off the scan, clipped", 0.08, {-20, -10}, {0, 0, 120, 140}},
        {"axis-aligned cut-out, clipped", 0.0, {25, 20}, {10, 0, 100, 70}},
    };
    for (const Case& c : cases)
        for (int spp : {1, 3}) {
            const RasterPage scan = turnedScan(260, 240, spp, c.angle, {40, 30}, stripes);
            tagROTATEINFO r = turnedRequest(c.angle, c.tl, 180, 160, spp * 8, 260);
            auto rotate = [&](unsigned char fill, RotateCoverage* coverage) {
                RasterPage out(r.lDstWidth, r.lDstHeight, spp);
                std::fill(out.bytes.begin(), out.bytes.end(), fill);
                tagROTATEINFO request = r;
                RasterPage src = scan;
                EXPECT_EQ(RotateImagePageAndDetectTextSlant(&src.info, &out.info, &request, coverage), 0);
                return out;
            };
            const int32_t W = r.lDstWidth, H = r.lDstHeight;
            RotateCoverage covered;
            covered.clip = c.clip.right == 0 ? Kdi::tagRECT{0, 0, W, H} : c.clip;
            RotateCoverage again = covered;
            const RasterPage dark = rotate(0, &covered), light = rotate(255, &again),
                             whole = rotate(0, nullptr);
            ASSERT_EQ(covered.spans.size(), size_t(H)) << c.what;
            int64_t drawn = 0;
            for (int32_t y = 0; y < H; ++y) {
                const auto [from, to] = covered.spans[size_t(y)];
                for (int32_t x = 0; x < W; ++x) {
                    const bool inSpan = x >= from && x < to;
                    const bool agree = std::equal(dark.at(x, y), dark.at(x, y) + spp, light.at(x, y));
                    ASSERT_EQ(inSpan, agree) << c.what << " spp " << spp << " at " << x << "," << y;
                    if (!inSpan)
                        continue;
                    ++drawn;
                    ASSERT_TRUE(x >= covered.clip.left && x < covered.clip.right && y < covered.clip.bottom)
                        << c.what;
                    ASSERT_TRUE(std::equal(dark.at(x, y), dark.at(x, y) + spp, whole.at(x, y)))
                        << c.what << " spp " << spp << " at " << x << "," << y;
                }
            }
            const Kdi::tagRECT& k = covered.clip;
            EXPECT_GT(drawn, int64_t(k.right - k.left) * (k.bottom - k.top) / 2) << c.what;
        }
}

} // namespace
