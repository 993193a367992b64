/*
 * Tests the row-by-row image scaler: its weight tables, row timing, result codes, mode choice and
 * sample depths. The tests follow one protocol: Open with both sizes, Send one source row, then
 * Read until ReadyLines is 0 before sending the next. The scale helper runs that loop for whole
 * images, while the timing and state tests make the calls by hand. Expected values are either
 * worked out by hand or come from referenceRow, which applies the same weight tables in double
 * arithmetic. Result 0 means success, 2 a bad argument and 3 a call out of turn.
 */
#include "app/controller/LZ_Zoom/LZ_Zoom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

// Streams `src` through the scaler as a caller does and collects every
// destination row; fails the test on any non-zero result.
Rows scale(const Rows& src, int32_t dstW, int32_t dstH, int32_t srcW, int32_t bpp, int32_t mode = 2) {
    LZ_Zoom zoom;
    EXPECT_EQ(zoom.Open(dstW, dstH, srcW, int32_t(src.size()), bpp, mode), 0);
    // Bilevel rows are rounded up to whole bytes: 20 pixels take 3.
    size_t dstBytes = bpp == 1 ? (size_t(dstW) + 7) / 8 : size_t(dstW) * bpp / 8;
    Rows out;
    for (const auto& row : src) {
        EXPECT_EQ(zoom.Send(row.data()), 0);
        // One source row may complete no destination row or several, and Send is refused while any
        // is unread, so all are taken here.
        while (zoom.ReadyLines() > 0) {
            // The 0xAA filling makes a byte that Read leaves unwritten stand out, where a zero
            // could pass for black.
            std::vector<uint8_t> d(dstBytes, 0xAA);
            EXPECT_EQ(zoom.Read(d.data()), 0);
            out.push_back(d);
        }
    }
    // A wrong count is reported but does not stop the test, so callers that index the result rely
    // on this having held.
    EXPECT_EQ(int32_t(out.size()), dstH);
    return out;
}

// mt19937 gives the same sequence for a seed on every platform, so a failure can be repeated; each
// pixel keeps the low 8 bits of a draw.
Rows grayImage(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Rows rows(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w)));
    for (auto& r : rows) {
        for (auto& v : r) {
            v = static_cast<uint8_t>(rng());
        }
    }
    return rows;
}

TEST(LZ_ZoomTables, ReducingTenToFourAndFiveToFour) {
    std::vector<LZ_Zoom2_Param> t(10);
    Calc_ReducedParam(t.data(), 4, 10);
    // Each source pixel weighs 4 and each destination pixel collects 10. Row 0 takes pixels 0 and
    // 1 whole and 2 units of pixel 2; row 1 takes the other 2 units of pixel 2, then pixels 3 and
    // 4. The last column is the last source index used.
    const int32_t expected[4][7] = {
        {0, 4, 1, 2, 2, 10, 2}, {2, 2, 4, 0, 0, 10, 4}, {5, 4, 6, 2, 2, 10, 7}, {7, 2, 9, 0, 0, 10, 9}};
    for (int i = 0; i < 4; ++i) {
        const int32_t got[7] = {t[i].firstIndex, t[i].firstWeight, t[i].lastFullIndex, t[i].lastWeight,
                                t[i].remainder,  t[i].divisor,     t[i].countOrLast};
        // The arrays are wrapped in vectors so that they are compared by content and printed on
        // failure.
        EXPECT_EQ(std::vector<int32_t>(got, got + 7), std::vector<int32_t>(expected[i], expected[i] + 7))
            << i;
    }

    // 10 -> 4 on one row: destination 0 is (4 s0 + 4 s1 + 2 s2) / 10.
    Rows one = {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}};
    Rows d = scale(one, 4, 1, 10, 8);
    EXPECT_EQ(d[0][0], (4 * 10 + 4 * 20 + 2 * 30) / 10);

    // 5 -> 4: the remainder 1 softens to weight 0.
    Calc_ReducedParam(t.data(), 4, 5);
    // Without softening, destination 0 would be (4 * 11 + 200) / 5 = 48; with the last weight at 0
    // it is source pixel 0 alone. Destination 1 is (600 + 200) / 5 = 160.
    EXPECT_EQ(t[0].lastWeight, 0);
    Rows five = {{11, 200, 100, 3, 4}};
    d = scale(five, 4, 1, 5, 8);
    EXPECT_EQ(d[0][0], 11);
    EXPECT_EQ(d[0][1], (3 * 200 + 2 * 100) / 5);
}

// The six values fit 2 * r * r / n up to half of n and n - 2 * (n - r) * (n - r) / n above it,
// rounded down: 3 of 10 gives 18 / 10 = 1, and 8 of 10 gives 10 - 0.8, so 9. Small remainders
// shrink and large ones grow.
TEST(LZ_ZoomTables, SoftenedWeightFollowsTheCurve) {
    // r below, at and above half of n.
    EXPECT_EQ(Shift_Coefficient(0, 4), 0);
    EXPECT_EQ(Shift_Coefficient(1, 4), 0);
    EXPECT_EQ(Shift_Coefficient(2, 4), 2);
    EXPECT_EQ(Shift_Coefficient(3, 4), 3);
    EXPECT_EQ(Shift_Coefficient(3, 10), 1);
    EXPECT_EQ(Shift_Coefficient(8, 10), 9);
}

TEST(LZ_ZoomVertical, EnlargingThreeRowsToFive) {
    Rows src = {{0, 0, 0, 0, 0, 0}, {100, 100, 100, 100, 100, 100}, {200, 200, 200, 200, 200, 200}};
    LZ_Zoom zoom;
    // The width stays at 6, so only the vertical step changes values and the first byte can stand
    // for its row.
    ASSERT_EQ(zoom.Open(6, 5, 6, 3, 8, 2), 0);
    std::vector<uint8_t> row(6);
    ASSERT_EQ(zoom.Send(src[0].data()), 0);
    // Interpolation needs a pair of source rows, so the first one alone yields nothing.
    EXPECT_EQ(zoom.ReadyLines(), 0);
    ASSERT_EQ(zoom.Send(src[1].data()), 0);
    ASSERT_EQ(zoom.ReadyLines(), 3); // rows 0 to 2 need source rows 0 and 1
    std::vector<int> values;
    while (zoom.ReadyLines() > 0) {
        ASSERT_EQ(zoom.Read(row.data()), 0);
        values.push_back(row[0]);
    }
    ASSERT_EQ(zoom.Send(src[2].data()), 0);
    ASSERT_EQ(zoom.ReadyLines(), 2);
    while (zoom.ReadyLines() > 0) {
        ASSERT_EQ(zoom.Read(row.data()), 0);
        values.push_back(row[0]);
    }
    // Weights (4, 0), (2, 2), (0, 4), then (2, 2), (0, 4), over 4.
    EXPECT_EQ(values, (std::vector<int>{0, 50, 100, 150, 200}));
}

TEST(LZ_ZoomVertical, EqualSizesPassRowsThroughAndOneRowFillsTheImage) {
    Rows src = grayImage(7, 9, 1);
    EXPECT_EQ(scale(src, 7, 9, 7, 8), src);

    Rows one = {{0, 255, 0, 255, 0, 255, 0, 255, 0, 255}};
    LZ_Zoom zoom;
    ASSERT_EQ(zoom.Open(5, 4, 10, 1, 8, 2), 0);
    ASSERT_EQ(zoom.Send(one[0].data()), 0);
    // A single source row has no neighbour to wait for, so all four destination rows are ready at
    // once.
    EXPECT_EQ(zoom.ReadyLines(), 4);
    std::vector<uint8_t> first(5), row(5);
    ASSERT_EQ(zoom.Read(first.data()), 0);
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(zoom.Read(row.data()), 0);
        // Compares the rows with each other only; the reduced pixel values are not checked here.
        EXPECT_EQ(row, first);
    }
}

TEST(LZ_ZoomState, ResultsOfCallsOutOfTurn) {
    LZ_Zoom zoom;
    std::vector<uint8_t> row(64);
    EXPECT_EQ(zoom.Send(row.data()), 3);
    EXPECT_EQ(zoom.Read(row.data()), 3);
    EXPECT_EQ(zoom.ReadyLines(), 0);

    ASSERT_EQ(zoom.Open(4, 4, 4, 2, 8, 2), 0);
    // The refused second Open leaves the running job usable, as the calls below show.
    EXPECT_EQ(zoom.Open(4, 4, 4, 2, 8, 2), 3);
    EXPECT_EQ(zoom.Read(row.data()), 3); // nothing ready
    // The null row is not counted: both source rows can still be sent after it.
    EXPECT_EQ(zoom.Send(nullptr), 2);
    ASSERT_EQ(zoom.Send(row.data()), 0);
    // This succeeds only because the first source row left nothing unread.
    ASSERT_EQ(zoom.Send(row.data()), 0);
    ASSERT_GT(zoom.ReadyLines(), 0);
    EXPECT_EQ(zoom.Send(row.data()), 3); // rows still unread
    EXPECT_EQ(zoom.Read(nullptr), 2);
    while (zoom.ReadyLines() > 0) {
        ASSERT_EQ(zoom.Read(row.data()), 0);
    }
    // Every source row sent: a further one is refused, not run past the tables.
    EXPECT_EQ(zoom.Send(row.data()), 3);
    zoom.Close();
    // Close brings the object back to its initial state, so it can be opened again.
    EXPECT_EQ(zoom.Open(4, 4, 4, 2, 8, 2), 0);
}

TEST(LZ_ZoomState, BadArgumentsAreRefused) {
    struct Case {
        int32_t dstW, dstH, srcW, srcH, bpp, mode, result;
    };
    // Each case spoils one thing in a call: a zero or negative size, a depth of 12 bits, mode 0,
    // or a size too large. 0x7FFFFFFF pixels of 64 bits would need 17179869176 bytes a line,
    // beyond a 32-bit count.
    const Case cases[] = {
        {0, 10, 10, 10, 8, 2, 2},
        {10, 10, 10, 0, 8, 2, 2},
        {-4, 10, 10, 10, 8, 2, 2},
        {10, 10, 10, -1, 24, 2, 2},
        {10, 10, 10, 10, 12, 2, 2},
        {10, 10, 10, 10, 8, 0, 2},            // mode 0 reaches the engine
        {0x7FFFFFFF, 10, 10, 10, 64, 2, 2},   // line buffer beyond its size field
        {100, 75, 2048, 0x7FFFFFFF, 8, 2, 2}, // a source's absurd page length: no huge row table
    };
    for (const Case& c : cases) {
        LZ_Zoom zoom;
        EXPECT_EQ(zoom.Open(c.dstW, c.dstH, c.srcW, c.srcH, c.bpp, c.mode), c.result)
            << c.dstW << "x" << c.dstH << " " << c.bpp;
        // Shorter than some of the rows described above (10 pixels of 24 bits take 30 bytes), so
        // Send has to refuse before it reads the buffer.
        std::vector<uint8_t> row(16);
        EXPECT_EQ(zoom.Send(row.data()), 3); // the failed engine stays closed
    }
}

// Mode() reports the mode in effect, which may differ from the one passed to Open. Mode 0 survives
// only when the image is large enough, not bilevel and not reduced on either axis.
TEST(LZ_ZoomState, SmallOrReducingOrBilevelScalesInModeTwo) {
    struct Case {
        int32_t dstW, dstH, srcW, srcH, bpp, mode, effective;
    };
    const Case cases[] = {
        {20, 20, 5, 20, 8, 0, 2},  // narrower than 6 pixels
        {20, 20, 20, 3, 8, 2, 2},  // lower than 6 pixels
        {10, 30, 20, 20, 8, 0, 2}, // reducing one axis
        {30, 30, 20, 20, 1, 0, 2}, // bilevel
        {30, 30, 20, 20, 8, 1, 2}, // mode 1 is scaled as 2
        {30, 30, 20, 20, 8, 0, 0}, // enlarging a large image in mode 0 stays 0, and fails
    };
    for (const Case& c : cases) {
        LZ_Zoom zoom;
        // The result is not checked because the last case is meant to fail; Mode() can still be
        // read afterwards.
        zoom.Open(c.dstW, c.dstH, c.srcW, c.srcH, c.bpp, c.mode);
        EXPECT_EQ(zoom.Mode(), c.effective) << c.srcW << "x" << c.srcH;
    }
}

TEST(LZ_ZoomDepth, BilevelRowsScaleThroughGrayAndPackAgain) {
    // 16 pixels: left half white (1), right half black; reduced to 8 and enlarged to 32.
    Rows src(4, std::vector<uint8_t>{0xFF, 0x00});
    Rows half = scale(src, 8, 2, 16, 1);
    // Each destination pixel averages two source pixels of the same colour, so the edge stays
    // sharp: four ones, then four zeros.
    EXPECT_EQ(half[0], (std::vector<uint8_t>{0xF0}));
    // Destination pixel 9 lies at 9 * 15 / 19 = 7.1 in the source, close to the last white pixel
    // 7; pixel 10 lies at 7.9, close to the black pixel 8.
    Rows twice = scale(src, 20, 8, 16, 1);
    // 20 bits: the first ten of them 1 (above 128), the padding of the last byte 0.
    EXPECT_EQ(twice[3], (std::vector<uint8_t>{0xFF, 0xC0, 0x00}));
    // A gray 50 % pixel becomes 1 from 128 up: one white and one black pixel average to 127.
    Rows pair(1, std::vector<uint8_t>{0x80});
    Rows one = scale(pair, 1, 1, 2, 1);
    // 0x80 holds a white and a black pixel, and (255 + 0) / 2 = 127 falls just under the
    // threshold. Only the top bit is a pixel; the rest is padding.
    EXPECT_EQ(one[0][0] & 0x80, 0);
}

// Straight area averaging and interpolation, in double, as a reference for
// the integer and wide paths.
std::vector<double> referenceRow(const std::vector<double>& src, const std::vector<LZ_Zoom2_Param>& t,
                                 int32_t dst) {
    int32_t srcW = int32_t(src.size());
    std::vector<double> out(static_cast<size_t>(dst));
    for (int32_t j = 0; j < dst; ++j) {
        const auto& r = t[size_t(j)];
        double sum = 0;
        // Equal sizes are a plain copy and leave the weight table unused.
        if (srcW == dst) {
            out[size_t(j)] = src[size_t(j)];
            continue;
        }
        if (dst < srcW) {
            // A partly covered first pixel, then whole pixels weighing dst each, then the rest
            // from the pixel after the last whole one.
            sum = src[size_t(r.firstIndex)] * r.firstWeight;
            for (int32_t x = r.firstIndex + 1; x <= r.lastFullIndex; ++x) {
                sum += src[size_t(x)] * dst;
            }
            // With weight 0 the destination ends on a pixel border, and the next index may lie
            // past the row: in 10 to 4 the last entry would read pixel 10.
            if (r.lastWeight) {
                sum += src[size_t(r.lastFullIndex) + 1] * r.lastWeight;
            }
        } else {
            // Enlarging mixes a pixel with its right neighbour, so the source needs at least two
            // pixels here.
            sum = src[size_t(r.firstIndex) + 1] * r.lastWeight + src[size_t(r.firstIndex)] * r.firstWeight;
        }
        // Rounds down as integer division does, so results can be compared exactly.
        out[size_t(j)] = std::floor(sum / r.divisor);
    }
    return out;
}

TEST(LZ_ZoomDepth, SixteenBitColourMatchesTheReferenceOnBothAxes) {
    // 48-bit pixels, reduced horizontally and enlarged vertically.
    const int32_t srcW = 13, srcH = 7, dstW = 5, dstH = 11;
    std::mt19937 rng(7);
    std::vector<std::vector<uint16_t>> src(srcH, std::vector<uint16_t>(size_t(srcW) * 3));
    for (auto& r : src) {
        for (auto& v : r) {
            v = static_cast<uint16_t>(rng());
        }
    }
    LZ_Zoom zoom;
    ASSERT_EQ(zoom.Open(dstW, dstH, srcW, srcH, 48, 2), 0);
    std::vector<std::vector<uint16_t>> out;
    for (auto& r : src) {
        ASSERT_EQ(zoom.Send(reinterpret_cast<const uint8_t*>(r.data())), 0);
        while (zoom.ReadyLines() > 0) {
            std::vector<uint16_t> d(size_t(dstW) * 3);
            ASSERT_EQ(zoom.Read(reinterpret_cast<uint8_t*>(d.data())), 0);
            out.push_back(d);
        }
    }
    ASSERT_EQ(out.size(), size_t(dstH));
    std::vector<LZ_Zoom2_Param> h(srcW), v(dstH);
    // The horizontal axis shrinks from 13 to 5 and the vertical one grows from 7 to 11, so each
    // needs its own kind of table.
    Calc_ReducedParam(h.data(), dstW, srcW);
    Calc_ExpandParam(v.data(), dstH, srcH);
    // Horizontal results per source row, then the vertical interpolation.
    for (int32_t s = 0; s < 3; ++s) {
        // Horizontal first, then vertical: each pass rounds down, so the other order could give
        // different values.
        std::vector<std::vector<double>> horz;
        for (auto& r : src) {
            std::vector<double> samples;
            for (int32_t x = 0; x < srcW; ++x) {
                // The three samples of a pixel lie side by side, so sample s of pixel x is at x *
                // 3 + s; each is scaled on its own.
                samples.push_back(r[size_t(x) * 3 + s]);
            }
            horz.push_back(referenceRow(samples, h, dstW));
        }
        for (int32_t x = 0; x < dstW; ++x) {
            std::vector<double> column;
            for (auto& r : horz) {
                column.push_back(r[size_t(x)]);
            }
            auto expected = referenceRow(column, v, dstH);
            for (int32_t y = 0; y < dstH; ++y) {
                EXPECT_EQ(out[size_t(y)][size_t(x) * 3 + s], expected[size_t(y)])
                    << x << "," << y << " s" << s;
            }
        }
    }
}

TEST(LZ_ZoomDepth, WideSumsWhereNarrowOnesCouldOverflow) {
    // A reducing divisor above 65535 sums in double; the result is the plain average.
    const int32_t srcW = 70000;
    std::vector<uint8_t> row(srcW);
    for (int32_t x = 0; x < srcW; ++x) {
        row[size_t(x)] = x < srcW / 2 ? 255 : 0;
    }
    // Uses the engine directly, because the tests need its HorzWide and VertWide flags.
    LZ_ZoomBilinear engine;
    ASSERT_EQ(engine.Open(1, 1, srcW, 1, 8, 2), 0);
    EXPECT_TRUE(engine.HorzWide());
    // Each axis chooses its sums separately: the height stays at 1, so the vertical one remains
    // narrow.
    EXPECT_FALSE(engine.VertWide());
    ASSERT_EQ(engine.Send(row.data()), 0);
    uint8_t out = 0;
    ASSERT_EQ(engine.Read(&out), 0);
    // Half of the pixels are 255, so the average is 127.5, rounded down.
    EXPECT_EQ(out, 127);

    // 16-bit samples: an axis of 65536 pixels is wide; 8-bit needs 16777216.
    LZ_ZoomBilinear sixteen;
    ASSERT_EQ(sixteen.Open(65536, 2, 2, 2, 16, 2), 0);
    // The flag is already set after Open, so no rows have to be sent.
    EXPECT_TRUE(sixteen.HorzWide());
    LZ_ZoomBilinear eight;
    ASSERT_EQ(eight.Open(65536, 2, 2, 2, 8, 2), 0);
    EXPECT_FALSE(eight.HorzWide());

    // Wide and narrow 16-bit vertical reduction of the same column agree.
    std::vector<uint16_t> tall(70000);
    std::mt19937 rng(3);
    for (auto& v : tall) {
        v = static_cast<uint16_t>(rng());
    }
    LZ_ZoomBilinear col;
    // A column one pixel wide leaves the horizontal step nothing to do. The weights add up to
    // 70000, so a sum can reach 65535 * 70000 = 4587450000, more than 32 bits hold, while a double
    // holds it exactly.
    ASSERT_EQ(col.Open(1, 3, 1, 70000, 16, 2), 0);
    EXPECT_TRUE(col.VertWide());
    std::vector<uint16_t> got;
    for (auto& v : tall) {
        // A source row is a single 16-bit sample, so the address of the value serves as the row.
        ASSERT_EQ(col.Send(reinterpret_cast<const uint8_t*>(&v)), 0);
        while (col.ReadyLines() > 0) {
            uint16_t d = 0;
            ASSERT_EQ(col.Read(reinterpret_cast<uint8_t*>(&d)), 0);
            got.push_back(d);
        }
    }
    std::vector<double> column(tall.begin(), tall.end());
    std::vector<LZ_Zoom2_Param> t(70000);
    Calc_ReducedParam(t.data(), 3, 70000);
    auto expected = referenceRow(column, t, 3);
    // Stops the test on a wrong count, since the loop below indexes three results.
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[size_t(i)], expected[size_t(i)]);
    }
}

TEST(LZ_ZoomDepth, EveryDepthStreamsToTheEnd) {
    for (int32_t bpp : {1, 8, 16, 24, 32, 48, 64}) {
        // From 17 by 17, the three sizes reduce, enlarge and keep both axes.
        for (auto [dw, dh] : {std::pair{9, 4}, std::pair{31, 23}, std::pair{17, 17}}) {
            const int32_t sw = 17, sh = 17;
            size_t bytes = bpp == 1 ? (sw + 7) / 8 : size_t(sw) * bpp / 8;
            Rows src(sh, std::vector<uint8_t>(bytes, 0x5A));
            Rows out = scale(src, dw, dh, sw, bpp);
            ASSERT_EQ(out.size(), size_t(dh)) << bpp;
            // As bilevel data, 0x5A is a mix of black and white pixels, so it is not a flat image.
            // That depth and the 16, 48 and 64 bit ones are checked for results and row count
            // only.
            if (bpp == 8 || bpp == 24 || bpp == 32) {
                // A flat image stays flat whatever the scale.
                for (auto& r : out) {
                    for (uint8_t v : r) {
                        ASSERT_EQ(v, 0x5A) << bpp << " " << dw << "x" << dh;
                    }
                }
            }
        }
    }
}

} // namespace
