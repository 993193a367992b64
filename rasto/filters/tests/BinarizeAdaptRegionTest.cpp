// Adaptive-region and edge-extracting binarisation, and the SSE2 forms.
#include "filters/tests/BinarizeFixture.h"

#include "filters/KdiIp/BinSimd.h"
#include "filters/KdiIp/cbfunc_adaptregion.h"
#include "filters/KdiIp/cbfunc_blockinfo.h"
#include "filters/KdiIp/cbfunc_extractedge.h"
#include "frame/CpuFeatures.h"
#include "frame/LastError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace bintest;
using namespace AdaptRegion;

namespace {

// Slices the gray-to-binary stage sends at brightness 128 and contrast 128.
constexpr int32_t kFirst = 123;
constexpr int32_t kSecond = 128;

// Runs one request from start to release and returns the last error. The call itself returns 0
// even when the image is refused, so the error value is the only sign of a refusal here.
int Binarise(int32_t method, Image& dst, Image& src, int32_t first = kFirst, int32_t second = kSecond) {
    auto info = Request(method, first, second);
    EXPECT_EQ(BinalizeRectEx(dst.rec(), src.rec(), &info), 0);
    // Read before the handle is released, so that nothing done by the release can change the value
    // reported.
    const int error = IpGetLastError();
    ReleaseBinalizeHandle(&info);
    return error;
}

// A grid of block codes written row by row as text, one character a block:
// '0' flat, '7' weak edge, 'c' textured edge, 'e' textured, 'f' strong edge.
Blocks Grid(int32_t bw, const std::string& codes) {
    // The length of codes must be a multiple of bw: the division drops a remainder, but the loop
    // still writes one entry for each character.
    Blocks b;
    b.Resize(bw, static_cast<int32_t>(codes.size()) / bw);
    for (size_t i = 0; i < codes.size(); ++i) {
        const char c = codes[i];
        b.code[i] = static_cast<uint8_t>(c >= 'a' ? c - 'a' + 10 : c - '0');
        // Gives each block a slice that names its place, for example 10 for the first and 14 for
        // the centre of a 3 by 3 grid. When a block takes over a neighbour's slice, the number
        // tells which neighbour it was.
        b.edgeSlice[i] = static_cast<uint8_t>(10 + i);
    }
    return b;
}

} // namespace

// Pins the values derived from the default slices. Other tests here depend on them: a flat gray of
// 90 counts as white because it is above E = 85, and the edge limit of 960 is 8 times A = 120.
TEST(BinarizeAdaptRegion, ParametersAtTheDefaultBrightnessAndContrast) {
    const BinBlock::Params p = BinBlock::ParamsFromSlices(kFirst, kSecond);
    EXPECT_EQ(p.A, 120);
    EXPECT_EQ(p.B, 55);
    EXPECT_EQ(p.C, 60);
    EXPECT_EQ(p.D, 100);
    EXPECT_EQ(p.E, 85);
    EXPECT_EQ(p.F, 66);
    // Both points lie at 3, where computing a slope would divide by zero; the result is then the
    // first point's value, 7.
    EXPECT_EQ(BinBlock::GetLinearY(50, 3, 7, 3, 99), 7);
}

// Judges by proportion, not pixel by pixel, since strokes may lose a few edge pixels. A source
// value below 100 counts as ink; at least nine tenths of it must come out black, and fewer than
// 153 of the 7680 pixels may be stray black.
TEST(BinarizeAdaptRegion, TextStaysBlackOnAnUnevenBackground) {
    Image page = Page(96, 80, 7);
    // Starts all black, so background that the binariser failed to write would be counted as an
    // error.
    Image dst = Bits(96, 80, 0xFF);
    ASSERT_EQ(Binarise(kBinAdaptRegion, dst, page), 0);
    int strokesBlack = 0, strokes = 0, backgroundBlack = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 96; ++x) {
            const bool ink = page.line(y)[x] < 100;
            strokes += ink;
            strokesBlack += ink && Black(dst, x, y);
            backgroundBlack += !ink && Black(dst, x, y);
        }
    // Makes sure the page holds enough ink for the ratio to mean something; with no strokes at all
    // the share of black ones would say nothing.
    ASSERT_GT(strokes, 100);
    EXPECT_GT(strokesBlack, strokes * 9 / 10);
    EXPECT_LT(backgroundBlack, 96 * 80 / 50);

    // A flat page above E has no black pixel.
    Image white = Gray(40, 40, std::vector<uint8_t>(1600, 90));
    Image out = Bits(40, 40, 0xFF);
    ASSERT_EQ(Binarise(kBinAdaptRegion, out, white), 0);
    // A set bit is black, so an all-white page is zero bytes: 5 bytes for 40 pixels, times 40
    // lines.
    EXPECT_EQ(out.bytes, std::vector<uint8_t>(200, 0x00));
}

// With a width of 7 no block of 8 by 8 fits, whatever the height, so there is nothing to measure.
// The page is then cut at a fixed middle: 127 gives black and 128 white.
TEST(BinarizeAdaptRegion, PageSmallerThanABlockIsCutAtTheMiddle) {
    Image src = Gray(7, 100);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 7; ++x)
            src.line(y)[x] = static_cast<uint8_t>(x < 3 ? 127 : 128);
    // The fill 0x5A mixes set and clear bits, so a line left unwritten would not read as the
    // expected three black and four white pixels.
    Image dst = Bits(7, 100, 0x5A);
    ASSERT_EQ(Binarise(kBinAdaptRegion, dst, src), 0);
    for (int32_t y = 0; y < 100; ++y)
        ASSERT_EQ(Row(dst, y, 7), "BBBWWWW") << y;

    // Not 8-bit single-sample: 14, nothing written.
    Image rgb = Gray(16, 16, {}, 0, 3, 0);
    Image none = Bits(16, 16, 0x5A);
    EXPECT_EQ(Binarise(kBinAdaptRegion, none, rgb), 14);
    EXPECT_EQ(Binarise(kBinExtractEdge, none, rgb), 14);
    EXPECT_EQ(none.bytes, std::vector<uint8_t>(32, 0x5A));
}

// The centre block starts flat and is judged by its eight neighbours. A strong edge, or a second
// weak one, hands over its slice; if neither applies, five textured neighbours turn the block
// textured and it keeps its own slice.
TEST(BinarizeAdaptRegion, EdgeStrainTakesOverFlatBlocks) {
    struct Case {
        const char* codes; // 3 by 3, the centre block is looked at
        uint8_t code;
        uint8_t slice; // edge slice afterwards (10 + index of the block it came from)
    };
    // The first case also has five textured neighbours, which shows that the strong edge takes
    // priority. The third and fourth differ in the block to the right: with 'c' the count reaches
    // five, without it four are too few.
    const Case cases[] = {
        {"f00"
         "e0e"
         "eee",
         kTakenOver, 10}, // the up-left strong edge wins whatever follows
        {"070"
         "700"
         "000",
         kTakenOver, 13}, // the second weak edge (left) ends the look
        {"eee"
         "e0c"
         "000",
         kTextured, 14}, // five textured neighbours
        {"eee"
         "e00"
         "000",
         kFlat, 14},
    };
    for (const Case& c : cases) {
        Blocks b = Grid(3, c.codes);
        StrainEdge(b);
        EXPECT_EQ(b.code[4], c.code) << c.codes;
        EXPECT_EQ(b.edgeSlice[4], c.slice) << c.codes;
    }
}

// The grid is 5 by 5 so that all eight neighbours of the centre are themselves inside the border.
TEST(BinarizeAdaptRegion, IsolatedCodesAreRemoved) {
    struct Case {
        const char* codes; // 5 by 5, the centre block is looked at
        uint8_t code;
    };
    // In the second case four textured neighbours are enough, although StrainEdge asks for five.
    // In the last one seven neighbours are weak edges and the block above is flat; with no strong
    // edge among them the centre is raised to one, while in the third case the 'f' above keeps it
    // weak.
    const Case cases[] = {
        {"00000"
         "0e0e0"
         "00700"
         "0e000"
         "00000",
         kFlat}, // a weak edge among flat and textured blocks
        {"eeeee"
         "ee0ee"
         "ee00e"
         "ee00e"
         "eeeee",
         kTextured}, // a flat block with four textured neighbours, the rest flat
        {"00000"
         "07f70"
         "07770"
         "07770"
         "00000",
         kWeakEdge}, // weak edge with a strong neighbour stays
        {"00000"
         "07070"
         "07770"
         "07770"
         "00000",
         kStrongEdge}, // weak edges all round and no strong one
    };
    for (const Case& c : cases) {
        Blocks b = Grid(5, c.codes);
        RemoveIsolateInfo(b);
        EXPECT_EQ(b.code[12], c.code) << c.codes;
    }
}

TEST(BinarizeAdaptRegion, RunFilterKeepsTheFirstAndLastRun) {
    struct Case {
        std::vector<uint8_t> in;
        int32_t limit;
        std::vector<uint8_t> out;
    };
    // Short runs of 1 are flipped before short runs of 0. In the first case the single 1 at index
    // 2 goes first and joins the zeros into a run of four, which is over the limit. Zeros first
    // would fill index 1 instead and give 1 1 1 0 0 1 1. The third case has a last run of exactly
    // the limit, which stays.
    const Case cases[] = {
        {{1, 0, 1, 0, 0, 1, 1}, 1, {1, 0, 0, 0, 0, 1, 1}},
        {{1, 1, 0, 1, 1}, 1, {1, 1, 1, 1, 1}},
        {{0, 1, 1, 1, 1}, 4, {0, 1, 1, 1, 1}},
        {{0, 0, 1, 1, 0, 0, 0, 1, 0}, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 1, 1, 1, 0, 1, 0}, 2, {0, 1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = c.in;
        FilterRuns(v.data(), static_cast<int32_t>(v.size()), 1, c.limit);
        EXPECT_EQ(v, c.out) << "limit " << c.limit;
    }

    // Against a pixel-by-pixel model on random lines, read down a column.
    const auto model = [](std::vector<uint8_t> v, int32_t limit) {
        // The runs are collected anew for the second value, since clearing runs of 1 has merged
        // the zeros beside them.
        for (const uint8_t value : {1, 0}) {
            std::vector<std::pair<size_t, size_t>> runs;
            for (size_t i = 0; i < v.size();) {
                size_t j = i;
                while (j < v.size() && v[j] == v[i])
                    ++j;
                runs.emplace_back(i, j);
                i = j;
            }
            // Skips the first and last run, and the k + 1 form avoids an unsigned wrap when there
            // are few runs. Flipping a run inside the loop leaves the other runs of the same value
            // as they were, so the list stays valid until the pass ends.
            for (size_t k = 1; k + 1 < runs.size(); ++k)
                if (v[runs[k].first] == value && runs[k].second - runs[k].first <= size_t(limit))
                    std::fill(v.begin() + long(runs[k].first), v.begin() + long(runs[k].second), value ^ 1);
        }
        return v;
    };
    std::mt19937 rng(5);
    for (int32_t n = 0; n < 300; ++n) {
        const int32_t len = 1 + static_cast<int32_t>(rng() % 40);
        const int32_t limit = 1 + n % 4;
        std::vector<uint8_t> line(static_cast<size_t>(len));
        // Zeros come up about one time in three, which makes runs of 1 longer than runs of 0, so
        // limits of 1 to 4 meet runs on both sides.
        for (auto& v : line)
            v = rng() % 3 == 0 ? 0 : 1;
        // The line is spread out with a step of 3, as when a column is read from an image. The
        // filler 7 can't occur in a line of zeros and ones.
        std::vector<uint8_t> column(line.size() * 3, 7);
        for (size_t i = 0; i < line.size(); ++i)
            column[i * 3] = line[i];
        FilterRuns(column.data(), len, 3, limit);
        const std::vector<uint8_t> want = model(line, limit);
        for (size_t i = 0; i < line.size(); ++i)
            ASSERT_EQ(column[i * 3], want[i]) << n;
        // Two fillers per pixel must be left, which proves that the filter did not write between
        // its steps.
        ASSERT_EQ(std::count(column.begin(), column.end(), 7), long(2 * line.size()));
    }
}

// Slices belong to block centres 4 pixels apart. The first four pixels repeat 30, the next four
// run 30, 40, 50, 60, the next 60, 70, 80, 90, and the rest of the row holds the last slice.
TEST(BinarizeAdaptRegion, SliceRowsInterpolateBetweenBlockCentres) {
    const uint8_t slices[3] = {30, 60, 90};
    std::vector<uint8_t> row(18);
    Hokan(row.data(), slices, 3, 18);
    EXPECT_EQ(row,
              (std::vector<uint8_t>{30, 30, 30, 30, 30, 40, 50, 60, 60, 70, 80, 90, 90, 90, 90, 90, 90, 90}));
    // With no blocks there is nothing to interpolate, and the whole row takes the middle value
    // 128.
    Hokan(row.data(), slices, 0, 18);
    EXPECT_EQ(row, std::vector<uint8_t>(18, 128));
}

TEST(BinarizeExtractEdge, StepMarksOnlyTheBlockAcrossIt) {
    Image src = Gray(32, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            src.line(y)[x] = x < 16 ? 0 : 255;
    Image dst = Bits(32, 16);
    ASSERT_EQ(Binarise(kBinExtractEdge, dst, src), 0);
    for (int32_t y = 0; y < 12; ++y)
        EXPECT_EQ(Row(dst, y, 32), "WWWWWWWWWWWWBBBBWWWWWWWWWWWWWWWW") << y;
    for (int32_t y = 12; y < 16; ++y)
        EXPECT_EQ(Row(dst, y, 32), std::string(32, 'W')) << y;
}

TEST(BinarizeExtractEdge, GradientAndActivityLimits) {
    // One 8 by 8 block: an upper half of 0 and a lower half that the case fills.
    struct Case {
        const char* what;
        uint8_t even, odd; // values of the lower half's even and odd columns
        bool edge;
    };
    // The gradient is the sum of the lower half less that of the upper: 32 pixels of 30 give 960,
    // and of 31 give 992. Columns of 0 and 31, or of 15 and 16, both give 16 times 31 = 496, so
    // the last two cases differ only in how much neighbouring pixels vary.
    const Case cases[] = {
        {"gradient 960 is not above 8A", 30, 30, false},
        {"gradient 992", 31, 31, true},
        {"gradient 496 in an active area", 0, 31, true},
        {"gradient 496 in a calm area", 15, 16, false},
    };
    for (const Case& c : cases) {
        Image src = Gray(8, 8);
        for (int32_t y = 4; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                src.line(y)[x] = x % 2 == 0 ? c.even : c.odd;
        Image dst = Bits(8, 8);
        ASSERT_EQ(Binarise(kBinExtractEdge, dst, src), 0);
        EXPECT_EQ(dst.bytes[0], c.edge ? 0xF0 : 0x00) << c.what;
        EXPECT_EQ(dst.bytes[4], 0x00) << "bottom lines are never set";
    }
}

// Random black and white pixels are active nearly everywhere, so what stays white does so because
// of its position.
TEST(BinarizeExtractEdge, MarginsAreNeverSetAndBitsAreOred) {
    Image src = Gray(30, 22);
    std::mt19937 rng(3);
    for (auto& v : src.bytes)
        v = static_cast<uint8_t>(rng() % 2 ? 0 : 255);
    Image dst = Bits(30, 22);
    dst.bytes[3] = 0x01; // pixel 31, after the line: a set bit stays set
    ASSERT_EQ(Binarise(kBinExtractEdge, dst, src), 0);
    // BW = 6, BH = 4: pixels from 24 and lines from 16 stay white.
    int set = 0;
    for (int32_t y = 0; y < 22; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            if (x >= 24 || y >= 16) {
                ASSERT_FALSE(Black(dst, x, y)) << x << "," << y;
            }
            set += Black(dst, x, y);
        }
    // Marks can reach 24 by 16 = 384 pixels. Asking for more than 300 shows that the margins are
    // not white simply because nothing was marked.
    EXPECT_GT(set, 300);
    EXPECT_EQ(dst.bytes[3] & 0x01, 0x01);
}

TEST(BinarizeSimd, BothFormsGiveTheSameBits) {
    // Without SSE2 both sides would run the plain code and the comparison would prove nothing, so
    // the test is skipped.
    if (!IsSSE2FeatureAvailable() || !BinSimd::UseSSE2())
        GTEST_SKIP() << "no SSE2 forms on this processor";
    std::mt19937 rng(11);
    // Block measures of random and extreme blocks.
    std::vector<uint8_t> block(8 * 9);
    for (int32_t n = 0; n < 2000; ++n) {
        // Every third block holds nothing but 0 and 255, which drives sums and differences to
        // their extremes, where narrow SIMD lanes would overflow first. The step of 9 for blocks
        // of 8 brings out code that assumes the rows are adjacent.
        for (auto& v : block)
            v = static_cast<uint8_t>(n % 3 == 0 ? (rng() % 2) * 255 : rng());
        const auto a = BinBlock::GetBlockInfo(block.data(), 9);
        const auto b = BinBlock::IntegralGetBlockInfo(block.data(), 9);
        ASSERT_EQ(a.gradient, b.gradient);
        ASSERT_EQ(a.activity, b.activity);
        ASSERT_EQ(a.midRange, b.midRange);
        ASSERT_EQ(BinBlock::GetBlockMidRange(block.data(), 9), b.midRange);
        ASSERT_EQ(BinBlock::IntegralGetBlockMidRange(block.data(), 9), b.midRange);
    }
    // Whole pages of odd sizes through every kind with an SSE2 form.
    for (const int32_t method : {kBinSlice, kBinAdaptRegion, kBinExtractEdge}) {
        for (const int32_t slice : {-5, 0, 1, 140, 255, 256}) {
            // The cast wraps for -5, and adding 5 brings the seed to 0, so each slice gets its own
            // page.
            Image page = Page(203, 77, 5 + static_cast<uint32_t>(slice));
            // Both destinations start with the same pattern, so bits that a method leaves alone,
            // such as those after pixel 203, compare equal.
            Image simd = Bits(203, 77, 0x33), plain = Bits(203, 77, 0x33);
            // Values outside 1 to 255 go only to the plain slice method; the other two get the
            // nearest value in range.
            const int32_t first = method == kBinSlice ? slice : std::clamp(slice, 1, 255);
            const int e1 = Binarise(method, simd, page, first, 140);
            int e2 = 0;
            {
                // The plain forms are forced for as long as this object lives, so the braces
                // confine it to the second run.
                PlainForms force;
                e2 = Binarise(method, plain, page, first, 140);
            }
            EXPECT_EQ(e1, e2);
            ASSERT_EQ(simd.bytes, plain.bytes) << "kind " << method << " slice " << slice;
        }
    }
    // The smoothing alone.
    Image page = Page(61, 13, 2);
    std::vector<uint8_t> a(61 * 13), b(61 * 13);
    SmoothPage(page.bytes.data(), 61, 61, 13, a.data());
    {
        PlainForms force;
        SmoothPage(page.bytes.data(), 61, 61, 13, b.data());
    }
    EXPECT_EQ(a, b);
}

TEST(BinarizeSimd, PagesOfBlocksMeasureAsBlockByBlock) {
    // Every block of pages whose block rows hold an odd and an even count,
    // against the plain measure of each block on its own.
    std::mt19937 rng(5);
    // With blocks starting every 4 pixels these widths hold 1, 2, 3, 49 and 50 blocks a row. An
    // odd count leaves one block over when blocks are handled in pairs.
    for (const int32_t width : {8, 12, 16, 203, 204}) {
        const int32_t height = 23, stride = width + 3;
        std::vector<uint8_t> page(size_t(stride) * height);
        for (auto& v : page)
            v = static_cast<uint8_t>(rng() % 4 == 0 ? (rng() % 2) * 255 : rng());
        const int32_t bw = BinBlock::BlockCount(width), bh = BinBlock::BlockCount(height);
        std::vector<BinBlock::Measure> measures;
        BinBlock::MeasureBlocks(page.data(), stride, bw, bh, measures);
        ASSERT_EQ(measures.size(), size_t(bw) * size_t(bh));
        for (int32_t by = 0; by < bh; ++by)
            for (int32_t bx = 0; bx < bw; ++bx) {
                // Measures are stored row by row, so block (bx, by) is at by * bw + bx, while its
                // pixels start kGrid columns and kGrid lines further for each step.
                const auto want = BinBlock::IntegralGetBlockInfo(
                    page.data() + by * BinBlock::kGrid * stride + bx * BinBlock::kGrid, stride);
                const auto& got = measures[size_t(by) * size_t(bw) + size_t(bx)];
                ASSERT_EQ(got.gradient, want.gradient) << width << " " << bx << "," << by;
                ASSERT_EQ(got.activity, want.activity) << width << " " << bx << "," << by;
                ASSERT_EQ(got.midRange, want.midRange) << width << " " << bx << "," << by;
            }
    }
}
