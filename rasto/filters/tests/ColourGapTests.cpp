/*
 * Checks the colour gap correction at three levels: the table that sorts colours into classes, the
 * kernel object that marks and cleans rows, and the page stage on top. The helpers build a gray
 * page with a red and blue fringe and work out the expected result by themselves. Pages then run
 * whole or in bands, where the kernel holds lines back until the last call. The final test covers
 * return codes and the life of the kernel handle.
 */
#include "TonePages.h"
#include "filters/ColorGapCorrect.h"
#include "filters/KdiIp/kdicolorgap.h"
#include "filters/StagePixels.h"

#include <gtest/gtest.h>

using namespace tone_test;
using Kdi::Rasto::CColorGapCorrect;
using Kdi::Rasto::tagCOLORGAPCORRECTINFO;

namespace {

// Paper of a gray class and a two-row fringe, red over blue, as a colour
// gap leaves at a stroke's edge (classes 24, 4 and 5 at 300 dpi).
const std::array<uint8_t, 3> kGrayPaper = {240, 236, 238}, kRed = {200, 120, 80}, kBlue = {80, 120, 200};
// All fringe pages share this width, which the helpers use to turn a row and column into a byte
// offset.
constexpr int32_t kW = 8;

// Only the listed columns carry the fringe, red in the given row and blue in the next; everything
// else is paper.
std::vector<uint8_t> fringePage(int32_t h, int32_t row, const std::vector<int32_t>& columns) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool inFringe = std::find(columns.begin(), columns.end(), x) != columns.end();
            const auto& px = !inFringe ? kGrayPaper : y == row ? kRed : y == row + 1 ? kBlue : kGrayPaper;
            v.insert(v.end(), px.begin(), px.end());
        }
    return v;
}

// What the correction makes of it: the rows from the paper row above the
// fringe to the one below are marked, and one more row on each side turns
// gray, (R + 2G + B) >> 2, in the given columns.
std::vector<uint8_t> corrected(std::vector<uint8_t> v, int32_t row, const std::vector<int32_t>& columns) {
    // Six rows change: a fringe at row 9 affects 7 to 12. The row must be at least 2 and leave
    // three rows below it, since nothing is clipped here.
    for (int32_t y = row - 2; y <= row + 3; ++y)
        for (int32_t x : columns) {
            uint8_t* p = v.data() + (size_t(y) * kW + x) * 3;
            // The gray value is worked out before the fill overwrites its inputs. Red and blue
            // both give 520 >> 2 = 130, and paper gives 950 >> 2 = 237.
            std::fill_n(p, 3, uint8_t((p[0] + 2 * p[1] + p[2]) >> 2));
        }
    return v;
}

CImg colourPage(int32_t h, const std::vector<uint8_t>& bytes) {
    CImg img = makePage(kW, h, 8, 3, 0, bytes);
    // The class table depends on the resolution, and the expected results hold for 300 dpi.
    infoOf(img).lXResolution = infoOf(img).lYResolution = 300;
    return img;
}

tagCOLORGAPCORRECTINFO gapRecord(uint32_t lightOrder = 0) {
    return {8, lightOrder};
}

} // namespace

TEST(ColourGapTable, ClassesAtThreeHundredDpi) {
    tagGAPPARAM p{56, {84, 116, 116, 88, 64, 100, 116, 80, 56, 128, 160, 72, 92}};
    CBuildDefColorGapMap builder;
    ASSERT_TRUE(builder.Init(300, &p));
    struct Case {
        uint8_t r, g, b, cls;
    };
    const Case cases[] = {
        {240, 232, 232, 24}, {200, 120, 80, 4},   {80, 120, 200, 5}, {0, 0, 0, 19},
        {100, 200, 100, 10}, {255, 100, 200, 31}, {96, 96, 96, 23},  {168, 168, 168, 27},
    };
    // The colour is packed with red in the low byte, then green, then blue.
    for (const Case& c : cases)
        EXPECT_EQ(builder.IsDoubtColor(c.r | c.g << 8 | c.b << 16), c.cls)
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    std::vector<uint8_t> table(kColorTableSize);
    // A buffer one byte short is refused outright; the full size succeeds with the same builder.
    EXPECT_FALSE(builder.OutputTable(table.data(), kColorTableSize - 1));
    ASSERT_TRUE(builder.OutputTable(table.data(), kColorTableSize));
    EXPECT_EQ(table[ColorToWord(200, 120, 80)], 4);
    // A resolution of 0 fails the setup, and a builder that was never set up refuses to write a
    // table.
    CBuildDefColorGapMap unset;
    EXPECT_FALSE(unset.Init(0, &p));
    EXPECT_FALSE(unset.OutputTable(table.data(), kColorTableSize));

    uint32_t colour = 0;
    // This colour survives the trip to a table index and back unchanged. kColorTableSize is the
    // first index past the end and is refused.
    EXPECT_TRUE(WordToColor(ColorToWord(200, 120, 80), colour));
    EXPECT_EQ(colour, 200u | 120u << 8 | 80u << 16);
    EXPECT_FALSE(WordToColor(kColorTableSize, colour));

    // The map is read as 32 rows of 32 flags, row * 32 + column, so row 4, column 26 is entry 154.
    // The final count shows that row 31 has no flag set.
    const uint8_t* judge = ColorGapBoolMap();
    EXPECT_EQ(judge[0 * 32 + 1], 1);
    EXPECT_EQ(judge[0 * 32 + 0], 0);
    EXPECT_EQ(judge[4 * 32 + 26], 1);
    EXPECT_EQ(judge[9 * 32 + 20], 1);
    EXPECT_EQ(judge[8 * 32 + 24], 0);
    EXPECT_EQ(std::count(judge + 31 * 32, judge + 32 * 32, 1), 0);
}

TEST(ColourGapTable, LightOrderAndFallbackTable) {
    // The pixel pointer is null because the setup needs only the format and resolution of the
    // page.
    tagKDIIMAGEINFO src{52, nullptr, 0, 0, 4, 1, 12, 12, 8, 3, 0, 300, 300};
    COLORGAPINFO plain{}, turned{};
    plain.ulSize = turned.ulSize = kColorGapInfoSize;
    turned.ulLightOrder = 1;
    CKdiColorGap a, b;
    ASSERT_EQ(a.Init(src, plain), 0);
    ASSERT_EQ(b.Init(src, turned), 0);
    // Turning the light order swaps the first and third sample, so each colour must find the class
    // of its mirror image in the plain table.
    for (auto [x, y, z] : {std::array<uint8_t, 3>{200, 120, 80}, {80, 120, 200}, {10, 250, 90}})
        EXPECT_EQ(b.table()[ColorToWord(x, y, z)], a.table()[ColorToWord(z, y, x)]);

    // With no vertical resolution a table cannot be computed. The setup still succeeds and takes
    // the fixed table instead.
    src.lYResolution = 0;
    CKdiColorGap fallback;
    ASSERT_EQ(fallback.Init(src, plain), 0);
    EXPECT_TRUE(std::equal(fallback.table(), fallback.table() + kColorTableSize, ByteColorMap()));
}

TEST(ColourGapTable, SideCheckFillsHolesAndDropsLoneMarks) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    // Filled holes get the value 1, which tells them from the original marks of 2. A mark with no
    // marked neighbour within two pixels is dropped, as in the first row.
    const Case cases[] = {
        {{0, 0, 2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}, // lone mark
        {{0, 2, 2, 0, 2, 2, 0, 0}, {0, 2, 2, 1, 2, 2, 0, 0}}, // one-pixel hole
        {{0, 2, 0, 2, 0, 0, 0, 0}, {0, 2, 1, 2, 0, 0, 0, 0}}, // mark, hole, mark
        {{0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}, // lone mark at the end
        {{2, 0, 0, 0, 0, 0, 0, 2}, {2, 0, 0, 0, 0, 0, 0, 0}}, // byte 0 never changes
    };
    for (const Case& c : cases) {
        // The check works in place, so it gets a copy and the case keeps its input.
        auto row = c.in;
        CKdiColorGap::SideCheck(row.data(), int32_t(row.size()));
        EXPECT_EQ(row, c.out);
    }
}

TEST(ColourGapCorrection, FringeTurnsGrayWithOneRowAround) {
    struct Case {
        const char* what;
        int32_t h;
        std::vector<int32_t> columns, corrected;
    };
    // One column alone counts as a lone mark and stays as it was. In the hole case column 3 is
    // plain paper but is corrected too, because the gap between marked columns gets filled.
    const Case cases[] = {
        {"whole page", 24, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {"short page", 15, {2, 3}, {2, 3}},
        {"one column", 24, {4}, {}},
        {"hole", 24, {1, 2, 4, 5}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        const auto page = fringePage(c.h, 9, c.columns);
        CImg img = colourPage(c.h, page);
        CColorGapCorrect stage;
        auto info = gapRecord();
        ASSERT_EQ(stage.IPInterface(img, &info), 0) << c.what;
        EXPECT_EQ(infoOf(img).lHeight, c.h);
        EXPECT_EQ(bytesOf(img), corrected(page, 9, c.corrected)) << c.what;
    }
}

TEST(ColourGapCorrection, BandsYieldTheWholePageResult) {
    const int32_t h = 40;
    CImg whole = colourPage(h, fringePage(h, 20, {2, 3, 4}));
    CColorGapCorrect stage;
    auto info = gapRecord();
    ASSERT_EQ(stage.IPInterface(whole, &info), 0);
    struct Case {
        std::vector<int32_t> bands, heights;
    };
    // The kernel holds back 13 lines. With bands of 16, 10 and 14 the first gives 16 - 13 = 3, the
    // second passes on 10, and the last gives 14 + 13 = 27. Bands of 5 and 5 stay below 13, so all
    // 40 lines come out at the end.
    const Case cases[] = {
        {{16, 10, 14}, {3, 10, 27}},
        {{20, 20, 0}, {7, 20, 13}},  // an empty last band still flushes
        {{13, 17, 10}, {0, 17, 23}}, // a first band the kernel holds whole goes on empty
        {{5, 5, 30}, {0, 0, 40}},
    };
    for (const Case& c : cases) {
        CImg page = colourPage(h, fringePage(h, 20, {2, 3, 4}));
        BandRun run = runInBands(new CColorGapCorrect, Kdi::Rasto::kModeFlushLast, page, c.bands, &info);
        for (int r : run.results)
            EXPECT_EQ(r, 0);
        EXPECT_EQ(run.heights, c.heights);
        EXPECT_EQ(bytesOf(run.page), bytesOf(whole));
    }
}

TEST(ColourGapCorrection, RefusalsAndKernelCodes) {
    CColorGapCorrect stage;
    auto info = gapRecord();
    const auto bytes = randomBytes(kW * 20 * 3, 9);
    CImg gray = makePage(kW, 20, 8, 1, 0, bytes);
    // The stage answers 1 for a layout it does not take, 0 for an empty page and 2 for a settings
    // record of the wrong size.
    EXPECT_EQ(stage.IPInterface(gray, &info), 1);
    CImg lineOrder = makePage(kW, 20, 8, 3, 1, bytes);
    EXPECT_EQ(stage.IPInterface(lineOrder, &info), 1);
    EXPECT_EQ(bytesOf(lineOrder), bytes);
    CImg empty;
    EXPECT_EQ(stage.IPInterface(empty, &info), 0);
    auto wrong = gapRecord();
    wrong.ulSize = 12;
    EXPECT_EQ(stage.setInfo(empty, &wrong), 2);

    tagKDIIMAGEINFO line = Kdi::Rasto::toKdiInfo(infoOf(lineOrder));
    COLORGAPINFO k{};
    k.ulSize = 16;
    EXPECT_EQ(ColorGapCorrect(&line, &line, &k), kColorGapInvalid); // line order
    // The page layout now fits, so this refusal comes from the record size alone.
    k.ulSize = 12;
    CImg colour = colourPage(20, bytes);
    tagKDIIMAGEINFO c = Kdi::Rasto::toKdiInfo(infoOf(colour));
    EXPECT_EQ(ColorGapCorrect(&c, &c, &k), kColorGapInvalid);
    // A last call whose destination cannot take the held lines keeps the handle.
    k.ulSize = 40;
    ASSERT_EQ(ColorGapCorrect(&c, &c, &k), 0);
    ASSERT_NE(k.hColorGap, nullptr);
    EXPECT_EQ(k.lDelayLines, 13);
    EXPECT_EQ(c.lHeight, 7);
    k.bLast = 1;
    tagKDIIMAGEINFO small = Kdi::Rasto::toKdiInfo(infoOf(colour));
    // Twelve lines are one too few for the 13 still held, while the empty source adds none.
    small.lHeight = 12;
    tagKDIIMAGEINFO none = small;
    none.lHeight = 0;
    EXPECT_EQ(ColorGapCorrect(&small, &none, &k), kColorGapInvalid);
    EXPECT_NE(k.hColorGap, nullptr);
    // The failed last call left the handle alive, so the caller has to release it, which also
    // clears the field.
    ReleaseColorGapHandle(&k);
    EXPECT_EQ(k.hColorGap, nullptr);
    // A null record must be accepted without effect.
    ReleaseColorGapHandle(nullptr);
}
