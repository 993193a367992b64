// Sheets drawn on the belt: where the corners are, and what the edges look like.

#include <gtest/gtest.h>

#include <cmath>

#include "BeltScene.h"

namespace qxsim {
namespace {

// First component of the pixel at (x, y), which is the grey level in a one-component scan; rows
// follow each other without padding.
uint8_t at(const std::vector<uint8_t>& rows, const BeltScan& scan, int x, int y) {
    return rows[size_t(y) * size_t(scan.width) * size_t(scan.components) +
                size_t(x) * size_t(scan.components)];
}

TEST(BeltScene, ScanAroundKeepsTheMarginsAndTheCornersFollowTheTurn) {
    SheetOnBelt sheet;
    sheet.widthMm = 100;
    sheet.lengthMm = 50;
    // 254 dpi makes 10 pixels per millimetre, so 10 + 100 + 10 mm across gives 1200 and 5 + 50 + 5
    // mm down gives 600.
    const BeltScan upright = scanAround(sheet, 10, 5, 10, 5, 254, 254);
    EXPECT_EQ(upright.width, 1200);
    EXPECT_EQ(upright.lines, 600);
    const SheetCorners c = sheetCorners(sheet, upright);
    EXPECT_DOUBLE_EQ(c.leftTop.x, 100);
    EXPECT_DOUBLE_EQ(c.leftTop.y, 50);
    EXPECT_DOUBLE_EQ(c.rightBottom.x, 1100);
    EXPECT_DOUBLE_EQ(c.rightBottom.y, 550);

    // Turned clockwise: the top-left corner is the highest point, the
    // bottom-left one the leftmost, both on the margins.
    sheet.skewDegrees = 10;
    const BeltScan turned = scanAround(sheet, 10, 5, 10, 5, 254, 254);
    const SheetCorners t = sheetCorners(sheet, turned);
    EXPECT_NEAR(t.leftTop.y, 50, 1e-9);
    EXPECT_NEAR(t.leftBottom.x, 100, 1e-9);
    // y grows downwards, so a clockwise turn gives a positive angle; the top edge keeps its 100
    // mm, which is 1000 pixels.
    EXPECT_NEAR(std::atan2(t.rightTop.y - t.leftTop.y, t.rightTop.x - t.leftTop.x) * 180 / M_PI, 10, 1e-9);
    EXPECT_NEAR(std::hypot(t.rightTop.x - t.leftTop.x, t.rightTop.y - t.leftTop.y), 1000, 1e-9);
}

TEST(BeltScene, PaperIsLighterThanTheBeltAndTheLeadingShadowDarker) {
    SheetOnBelt sheet;
    sheet.widthMm = 60;
    sheet.lengthMm = 40;
    sheet.content = SheetContent::Blank;
    BeltLook look;
    const BeltScan scan = scanAround(sheet, 5, 5, 5, 5, 200, 200);
    const std::vector<uint8_t> rows = renderOnBelt(sheet, look, scan);
    ASSERT_EQ(rows.size(), size_t(scan.width) * size_t(scan.lines));
    const int mid = scan.width / 2;
    // 5 mm at 200 dpi is 39.4 lines, so row 39 starts the paper and row 38 carries the leading
    // shadow.
    const int top = int(std::lround(5 * 200 / 25.4)); // first paper line
    // The tolerance is built from the look's own noise and streak settings, so it follows when
    // those defaults change.
    EXPECT_NEAR(at(rows, scan, mid, 10), look.beltLevel, 4 * look.beltNoise + look.beltStreaks);
    EXPECT_NEAR(at(rows, scan, mid, top + 20), look.beltLevel + look.paperAboveBelt, 4 * look.paperNoise + 2);
    EXPECT_LT(at(rows, scan, mid, top - 1), look.beltLevel - look.leadShadowDepth / 2);
    // The trailing shadow is fainter, the sides throw none.
    const int bottom = int(std::lround(45 * 200 / 25.4));
    // The two bounds bracket the shadow: deeper than a third of the trailing setting, but less
    // than 10 levels beyond it.
    EXPECT_LT(at(rows, scan, mid, bottom), look.beltLevel - look.trailShadowDepth / 3);
    EXPECT_GT(at(rows, scan, mid, bottom), look.beltLevel - look.trailShadowDepth - 10);
    const int left = int(std::lround(5 * 200 / 25.4));
    EXPECT_NEAR(at(rows, scan, left - 2, scan.lines / 2), look.beltLevel,
                4 * look.beltNoise + look.beltStreaks);

    // The buffer grows with the component count; two components are refused with an empty result.
    BeltScan colour = scan;
    colour.components = 3;
    EXPECT_EQ(renderOnBelt(sheet, look, colour).size(), rows.size() * 3);
    colour.components = 2;
    EXPECT_TRUE(renderOnBelt(sheet, look, colour).empty());
}

TEST(BeltScene, LeadShadowCanFallAlongPartOfTheEdge) {
    SheetOnBelt sheet;
    sheet.widthMm = 60;
    sheet.lengthMm = 40;
    sheet.content = SheetContent::Blank;
    BeltLook look;
    look.leadShadowDepth = 50; // a faint one: its darkest line near 190
    look.leadShadowFrom = 0.5;
    look.leadShadowTo = 0.8;
    const BeltScan scan = scanAround(sheet, 5, 5, 5, 5, 200, 200);
    const std::vector<uint8_t> rows = renderOnBelt(sheet, look, scan);
    const int top = int(std::lround(5 * 200 / 25.4));
    // Share 0 is the left edge of the sheet behind the 5 mm margin: 0.65 gives (5 + 39) * 200 /
    // 25.4, column 346.
    const auto column = [&](double share) { return int(std::lround((5 + 60 * share) * 200 / 25.4)); };
    EXPECT_NEAR(at(rows, scan, column(0.65), top - 1), look.beltLevel - 50, 12);
    // Outside the 0.5 to 0.8 stretch, on either side, the belt must keep its plain level.
    for (const double share : {0.2, 0.4, 0.95})
        EXPECT_NEAR(at(rows, scan, column(share), top - 1), look.beltLevel,
                    4 * look.beltNoise + look.beltStreaks)
            << share;
}

} // namespace
} // namespace qxsim
