// Folio join: bands of unequal length waiting for their partners, the last
// band, a side without lines, the joined width and line length, each half's
// platen colour, and the pages the join refuses.

#include "geometry/PutImageOnSide.h"
#include "geometry/tests/StagePages.h"
#include "pipeline/Shading.h"

#include <gtest/gtest.h>

namespace {

using namespace Kdi::Rasto;
using geotest::infoOf;
using geotest::makePage;
using geotest::sampleAt;

// Lines numbered from first (mod 50), the side in the value: front 1xx, back 2xx.
CImg band(int32_t width, int32_t lines, int32_t first, int side, int32_t spp = 1) {
    return makePage(width, lines, 8, spp, 0,
                    [=](int32_t, int32_t y, int) { return side * 100 + (first + y) % 50; });
}

struct Join {
    CPutImageOnSide stage;
    tagPUTIMAGEONSIDEINFO record{kPutImageOnSideInfoSize, 1, nullptr, 1, nullptr, nullptr};

    // front is the stage's page; it takes the joined lines.
    int call(CImg& front, CImg& back, bool first, bool last) {
        record.pOtherImage = &back;
        int r = first ? stage.setInfo(front, &record) : stage.setInfoMiddle(front, &record);
        if (r != kIPDone)
            return r;
        r = last ? stage.IPLast(front) : stage.IPMiddle(front);
        if (r == kIPDone)
            back.deleteImg();
        return r;
    }
};

TEST(PutImageOnSide, BandsOfUnequalLengthWaitForTheirPartners) {
    Join join;
    CImg front = band(10, 100, 0, 1), back = band(12, 80, 0, 2);
    ASSERT_EQ(join.call(front, back, true, false), kIPDone);
    EXPECT_EQ(infoOf(front).lHeight, 80);
    EXPECT_EQ(infoOf(front).lWidth, 22);
    EXPECT_EQ(join.stage.waitingLines(0), 20);
    EXPECT_EQ(join.stage.waitingLines(1), 0);
    EXPECT_EQ(sampleAt(front, 9, 79), 129);
    EXPECT_EQ(sampleAt(front, 10, 79), 229);

    CImg front2 = band(10, 80, 100, 1), back2 = band(12, 100, 80, 2);
    ASSERT_EQ(join.call(front2, back2, false, false), kIPDone);
    EXPECT_EQ(infoOf(front2).lHeight, 100);
    // Joined line 0 pairs front line 80 (waiting) with back line 80.
    EXPECT_EQ(sampleAt(front2, 0, 0), 130);
    EXPECT_EQ(sampleAt(front2, 10, 0), 230);
    EXPECT_EQ(sampleAt(front2, 0, 99), 100 + 179 % 50); // front line 179
    EXPECT_EQ(join.stage.waitingLines(0), 0);
    EXPECT_EQ(join.stage.waitingLines(1), 0);
}

TEST(PutImageOnSide, TheLastBandTakesTheLongerSide) {
    for (bool painted : {false, true}) {
        QXT72::CShading frontShading, backShading;
        CImg white = makePage(4, 1, 8, 1, 0, [](int32_t, int32_t, int) { return 201; });
        CImg gray = makePage(4, 1, 8, 1, 0, [](int32_t, int32_t, int) { return 99; });
        ASSERT_EQ(frontShading.makeShadingData(white), kIPDone);
        ASSERT_EQ(backShading.makeShadingData(gray), kIPDone);
        Join join;
        if (painted) {
            join.record.pShading = &frontShading;
            join.record.pOtherShading = &backShading;
        }
        CImg front = band(6, 10, 0, 1), back = band(5, 5, 0, 2);
        ASSERT_EQ(join.call(front, back, true, true), kIPDone);
        ASSERT_EQ(infoOf(front).lHeight, 10);
        // The back half of the last five lines: the back's own platen colour.
        EXPECT_EQ(sampleAt(front, 8, 7), painted ? 99 : 0);
        EXPECT_EQ(sampleAt(front, 2, 7), 107);
        EXPECT_EQ(sampleAt(front, 8, 4), 204);
    }
}

TEST(PutImageOnSide, ASideWithoutLinesJoinsNothing) {
    Join join;
    CImg front = band(10, 30, 0, 1), back;
    ASSERT_EQ(join.call(front, back, true, false), kIPDone);
    EXPECT_TRUE(front.isNull());
    EXPECT_EQ(join.stage.waitingLines(0), 30);
    // At the last band what still waits is dropped with the carries.
    CImg lastFront, lastBack;
    ASSERT_EQ(join.call(lastFront, lastBack, false, true), kIPDone);
    EXPECT_EQ(join.stage.waitingLines(0), 0);
}

TEST(PutImageOnSide, WidthAndLineLengthOfTheJoinedPage) {
    Join join;
    CImg front = band(2480, 4, 0, 1), back = band(2400, 4, 0, 2);
    ASSERT_EQ(join.call(front, back, true, true), kIPDone);
    EXPECT_EQ(infoOf(front).lWidth, 4880);
    EXPECT_EQ(infoOf(front).lSync, 4880);
    Join padded;
    padded.record.lLinePadding = 4;
    CImg colour = band(5, 2, 0, 1, 3), colourBack = band(2, 2, 0, 2, 3);
    ASSERT_EQ(padded.call(colour, colourBack, true, true), kIPDone);
    EXPECT_EQ(infoOf(colour).lSync, 24); // 7 x 3 bytes, padded to 4
    EXPECT_EQ(sampleAt(colour, 5, 1, 2), 201);
}

TEST(PutImageOnSide, PagesTheJoinRefuses) {
    struct Case {
        const char* what;
        CImg front, back;
        int want;
    } cases[] = {
        {"different resolutions", band(8, 4, 0, 1),
         makePage(
             8, 4, 8, 1, 0, [](int32_t, int32_t, int) { return 1; }, 300, 600),
         kIPBadParameter},
        {"1-bit pages", makePage(16, 4, 1, 1, 0, geotest::mixed), makePage(16, 4, 1, 1, 0, geotest::mixed),
         kIPNotSupported},
        {"colour one plane per line", makePage(8, 4, 8, 3, 1, geotest::mixed),
         makePage(8, 4, 8, 3, 1, geotest::mixed), kIPNotSupported},
    };
    for (Case& c : cases) {
        Join join;
        const CImg before = c.front;
        EXPECT_EQ(join.call(c.front, c.back, true, true), c.want) << c.what;
        EXPECT_EQ(infoOf(c.front).lWidth, infoOf(const_cast<CImg&>(before)).lWidth) << c.what;
    }
    Join none;
    CImg page = band(4, 4, 0, 1);
    EXPECT_EQ(none.stage.setInfo(page, nullptr), kIPBadParameter);
    tagPUTIMAGEONSIDEINFO wrong{23, 1, &page, 1, nullptr, nullptr};
    EXPECT_EQ(none.stage.setInfo(page, &wrong), kIPBadParameter);
}

} // namespace
