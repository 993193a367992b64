#include "TonePages.h"
#include "filters/KdiIp/RemoveShadow.h"
#include "filters/RmvShadow.h"
#include "filters/StagePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace tone_test;
using Kdi::Rasto::QXT72::CRmvShadow;
using Kdi::Rasto::QXT72::tagRMVSHADOWINFO;

namespace {

// A 300 dpi gray page fed top first: the belt (240) above row 100, the
// shadow (60) in rows 100 to 107, the document (220) from row 108.
constexpr int32_t kBelt = 240, kShadow = 60, kPaper = 220;
constexpr int32_t kShadowTop = 100, kPaperTop = 108, kH = 300;

std::vector<uint8_t> frontPage(int32_t w) {
    std::vector<uint8_t> v(size_t(w) * kH);
    for (int32_t y = 0; y < kH; ++y)
        std::fill_n(v.begin() + size_t(y) * w, w,
                    uint8_t(y < kShadowTop  ? kBelt
                            : y < kPaperTop ? kShadow
                                            : kPaper));
    return v;
}

std::vector<uint8_t> flipped(const std::vector<uint8_t>& v, int32_t w) {
    std::vector<uint8_t> out(v.size());
    for (int32_t y = 0; y < kH; ++y)
        std::copy_n(v.begin() + size_t(kH - 1 - y) * w, w, out.begin() + size_t(y) * w);
    return out;
}

std::vector<uint8_t> removed(std::vector<uint8_t> bytes, int32_t w, bool front, int32_t line) {
    CImg img = makePage(w, kH, 8, 1, 0, bytes);
    tagKDIIMAGEINFO kdi = Kdi::Rasto::toKdiInfo(infoOf(img));
    tagREMOVE_SHADOW_INFO r{};
    r.ulSize = 32;
    r.bFront = front;
    r.lDocumentLine = line;
    EXPECT_EQ(RemoveShadow(&kdi, &r), 0);
    return bytesOf(img);
}

} // namespace

TEST(ShadowRemoval, FrontShadowIsPaintedFromBeyondIt) {
    for (int32_t w : {200, 40}) { // the narrow page skips the line corrections only
        const auto out = removed(frontPage(w), w, true, kPaperTop);
        // The shadow starts 4 rows above the dark band (the scan compares rows
        // 4 apart), the document line is set 2 rows inside the paper; all of
        // it is copied from the belt 2 mm further up.
        for (int32_t y = 0; y < kH; ++y) {
            const uint8_t want = y <= kPaperTop + 2 ? kBelt : kPaper;
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(out[size_t(y) * w + x], want) << w << ": " << x << "," << y;
        }
    }
}

TEST(ShadowRemoval, BackShadowMirrorsTheFront) {
    const int32_t w = 200;
    const auto front = removed(frontPage(w), w, true, kPaperTop);
    const auto back = removed(flipped(frontPage(w), w), w, false, kH - kPaperTop);
    EXPECT_EQ(back, flipped(front, w));
}

TEST(ShadowRemoval, PagesLeftUnchanged) {
    const int32_t w = 200;
    const auto page = frontPage(w);
    // An edge closer than half a millimetre (5 rows) to the image's border.
    EXPECT_EQ(removed(page, w, true, 4), page);
    EXPECT_EQ(removed(page, w, true, kH - 4), page);
    // Found lines more than 2 mm (23 rows) from the expected edge.
    EXPECT_EQ(removed(page, w, true, 250), page);
    // No shadow at all.
    const std::vector<uint8_t> blank(size_t(w) * kH, 200);
    EXPECT_EQ(removed(blank, w, true, 150), blank);
}

TEST(ShadowRemoval, ColumnsThatBrightenFirstAreNeverPainted) {
    const int32_t w = 200;
    auto page = frontPage(w);
    // Columns 120 and up are dark above row 60, so they brighten before
    // they darken.
    for (int32_t y = 0; y < 60; ++y)
        std::fill_n(page.begin() + size_t(y) * w + 120, w - 120, uint8_t(100));
    const auto out = removed(page, w, true, kPaperTop);
    for (int32_t x = 120; x < w; ++x)
        for (int32_t y = 0; y < kH; ++y)
            ASSERT_EQ(out[size_t(y) * w + x], page[size_t(y) * w + x]) << x << "," << y;
    EXPECT_EQ(out[size_t(kShadowTop + 2) * w + 10], kBelt);
}

TEST(ShadowRemoval, LineHelpers) {
    using namespace RemoveShadowSpace;
    std::vector<int32_t> line = {10, 11, 12, 30, 50, 12, 13, -1, 14};
    DecideLine(line, 1, 5, true, false);
    // Jumps of 18 and 20 add up beyond 4 x 5: cut from there on.
    EXPECT_EQ(line, (std::vector<int32_t>{10, 11, 12, 30, -1, -1, -1, -1, -1}));

    std::vector<int32_t> gap = {20, 20, -3, -3, 26, 40, -1, 30};
    const std::vector<int32_t> ref(8, 10);
    CorrectLine(gap, ref, 0, 3, 100, true, false);
    // The gap is bridged, the jump to 40 cut to 3, and the line ends at -1.
    EXPECT_EQ(gap, (std::vector<int32_t>{20, 20, 22, 24, 26, 29, -1, -1}));

    std::vector<int32_t> med = {5, 5, 9, 5, 5, 5, 5, 5};
    MedeianFilterCore(med, 1);
    EXPECT_EQ(med[2], 5);
}

TEST(ShadowRemoval, LineEndsStayOnTheDocumentSide) {
    // The document line starts 4 columns after the shadow-end line; its
    // start (columns 2 to 5) is interpolated towards the shadow end and kept
    // within G + M (5 + 2 rows) of the shadow start, on the document's side
    // of it for both edges.
    using namespace RemoveShadowSpace;
    CImg img = makePage(8, kH, 8, 1, 0, {});
    tagKDIIMAGEINFO kdi = Kdi::Rasto::toKdiInfo(infoOf(img));
    struct Case {
        bool front;
        int32_t s, e, d;
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {true, 100, 110, 130, {-1, -1, 107, 107, 107, 107, 130, 130}},
        {false, 200, 190, 170, {-1, -1, 193, 193, 193, 193, 170, 170}},
    };
    for (const Case& c : cases) {
        for (int32_t xres : {300, 0}) {
            kdi.lXResolution = xres;
            REMOVE_SHADOW_PROCESS_INFO info;
            info.bFront = c.front;
            info.image = &kdi;
            info.lShadowWidth = 10;
            info.lDocumentGap = 5;
            info.lMargin = 2;
            info.plShadowStart = {-1, c.s, c.s, c.s, c.s, c.s, c.s, c.s};
            info.plShadowEnd = {-1, c.e, c.e, c.e, c.e, c.e, c.e, c.e};
            info.plDocumentLine = {-1, -1, -1, -1, -1, c.d, c.d, c.d};
            ASSERT_EQ(ExtendDocumentLine(info), 0);
            // Column 0 copies column 1, whose document entry stays open; the
            // copy reaches 5 mm at the x resolution, so none without one.
            EXPECT_EQ(info.plDocumentLine, c.want) << c.front;
            EXPECT_EQ(info.plShadowStart[0], xres != 0 ? c.s : -1) << c.front << " " << xres;
            EXPECT_EQ(info.plShadowEnd[0], xres != 0 ? c.e : -1) << c.front << " " << xres;
        }
    }
}

TEST(ShadowRemoval, StageRecordAndCodes) {
    CRmvShadow stage;
    CImg img = makePage(200, kH, 8, 1, 0, frontPage(200));
    tagRMVSHADOWINFO info{16, 150, kPaperTop, 1};
    ASSERT_EQ(stage.IPInterface(img, &info), 0);
    EXPECT_EQ(infoOf(img).pImg[size_t(kShadowTop + 3) * 200], kBelt);
    tagRMVSHADOWINFO bad = info;
    bad.lLength = 0;
    EXPECT_EQ(stage.setInfo(img, &bad), 2);
    bad = info;
    bad.ulSize = 20;
    EXPECT_EQ(stage.setInfo(img, &bad), 2);
    EXPECT_EQ(stage.IPFirst(img), 1);
    CImg bits = makePage(64, 64, 1, 1, 0, randomBytes(512, 4));
    const auto before = bytesOf(bits);
    EXPECT_EQ(stage.IPInterface(bits, &info), 0); // the page goes on unchanged
    EXPECT_EQ(bytesOf(bits), before);

    tagKDIIMAGEINFO kdi = Kdi::Rasto::toKdiInfo(infoOf(img));
    tagREMOVE_SHADOW_INFO tiny{};
    tiny.ulSize = 3;
    EXPECT_EQ(RemoveShadow(&kdi, &tiny), kShadowInvalid);
    tiny.ulSize = 32;
    EXPECT_EQ(RemoveShadow(nullptr, &tiny), kShadowInvalid);
}

namespace {

uint64_t digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// A page whose shadow band wanders from column to column: its start follows a
// slant and a wave, some columns carry no shadow, some brighten first (a
// light streak above the band), and every sample has noise.
std::vector<uint8_t> wanderingShadow(int32_t w, int32_t spp, bool front, uint32_t seed) {
    std::vector<uint8_t> v(size_t(w) * kH * spp);
    uint32_t z = seed;
    const auto noise = [&z] {
        z = z * 1664525u + 1013904223u;
        return int32_t(z >> 28) - 8;
    };
    for (int32_t x = 0; x < w; ++x) {
        const int32_t start = 90 + x / 25 + int32_t(6 * std::sin(x / 23.0)) + int32_t(seed % 7);
        const bool none = x % 41 == 7, brighter = (x / 5) % 29 == 5;
        const int32_t depth = 8 + (x % 5);
        for (int32_t y = 0; y < kH; ++y) {
            int32_t v0 = y < start ? kBelt : y < start + depth && !none ? kShadow + 3 * (x % 11) : kPaper;
            if (brighter && y >= start - 6 && y < start)
                v0 = 255;
            const int32_t row = front ? y : kH - 1 - y;
            for (int32_t c = 0; c < spp; ++c)
                v[(size_t(row) * w + x) * spp + c] = uint8_t(std::clamp(v0 + noise() - 4 * c, 0, 255));
        }
    }
    return v;
}

} // namespace

// The edge scan walks only the columns still undecided; the pages it makes
// are those of the scan over every column, pinned by their digests.
TEST(ShadowRemoval, WanderingEdgesGiveTheBytesOfTheWholeRowScan) {
    struct Case {
        int32_t w, spp;
        bool front;
        uint32_t seed;
        uint64_t want;
    } const cases[] = {
        {600, 1, true, 1, 0xa76543ce38266e75ull}, {600, 1, false, 2, 0x12eff9fecba12724ull},
        {600, 3, true, 3, 0x19fbe36bf5f00cf6ull}, {600, 3, false, 4, 0xeb0f7cfad22ece3aull},
        {90, 1, true, 5, 0x28a84962a6347d69ull},  {1200, 3, true, 6, 0x0e313bece1714f11ull},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> page = wanderingShadow(c.w, c.spp, c.front, c.seed);
        CImg img = makePage(c.w, kH, 8, c.spp, 0, page);
        tagKDIIMAGEINFO kdi = Kdi::Rasto::toKdiInfo(infoOf(img));
        tagREMOVE_SHADOW_INFO r{};
        r.ulSize = 32;
        r.bFront = c.front;
        r.lDocumentLine = c.front ? 120 : kH - 120;
        const int32_t result = RemoveShadow(&kdi, &r);
        const uint64_t got = digest(bytesOf(img)) ^ uint64_t(result);
        if (std::getenv("QX_PRINT_DIGESTS") != nullptr)
            std::printf("digest %d %d %d %u 0x%016llxull\n", c.w, c.spp, c.front, c.seed,
                        static_cast<unsigned long long>(got));
        EXPECT_EQ(got, c.want) << c.w << " x " << c.spp << (c.front ? " front" : " back");
        EXPECT_NE(bytesOf(img), page) << "the shadow was painted over";
    }
}
