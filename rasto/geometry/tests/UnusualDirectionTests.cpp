// Pages fed the other way round: the cut to the scanned length, the turn,
// the detection and shadow results moved with it, the mirror mode.

#include "geometry/CorrectUnusualScanningDirection.h"
#include "geometry/tests/StagePages.h"

#include <gtest/gtest.h>

namespace {

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;
using geotest::infoOf;
using geotest::makePage;
using geotest::sampleAt;

// Each sample carries the low byte of its row number, so one sample tells which row landed there;
// rows 256 apart look alike.
int rowMark(int32_t, int32_t y, int) {
    return y & 255;
}

// The corners are uneven and the four margins all differ, so a value left in place or swapped with
// the wrong partner shows up in the checks.
tagDETECT4POINTSINFO corners() {
    tagDETECT4POINTSINFO d{};
    d.ulSize = kDetect4PointsInfoSize;
    d.LeftTop = {10, 20};
    d.RightTop = {900, 25};
    d.LeftBottom = {8, 1300};
    d.RightBottom = {905, 1310};
    d.rectDoc = {8, 20, 905, 1310};
    d.vectorSlant = {178, 1};
    d.lTopMargin = 1;
    d.lBottomMargin = 2;
    d.lLeftMargin = 3;
    d.lRightMargin = 4;
    return d;
}

TEST(UnusualDirection, TurnsThePageAndMovesTheResults) {
    CImg page = makePage(1000, 1400, 8, 1, 0, rowMark);
    tagDETECT4POINTSINFO d = corners();
    tagSHADOWAREAINFO shadow{kShadowAreaInfoSize, 1200, 40, 60};
    // The length of 5000 exceeds the 1400 rows, so nothing is cut and the points turn about the
    // full height.
    tagCORRECTUNUSUALSCANNINGINFO r{kUnusualTurn180, 5000, 0, 0, &d, &shadow, 0};
    CCorrectUnusualScanningDirection stage;
    ASSERT_EQ(stage.IPInterface(page, &r), kIPDone);
    EXPECT_EQ(sampleAt(page, 0, 0), 1399 & 255);
    EXPECT_EQ(d.RightBottom.x, 990);
    EXPECT_EQ(d.RightBottom.y, 1380);
    // Turned corners also change names: the old right bottom (905, 1310) becomes the left top (95,
    // 90), and the old left bottom x of 8 gives the right top x of 992.
    EXPECT_EQ(d.LeftTop.x, 1000 - 905);
    EXPECT_EQ(d.LeftTop.y, 1400 - 1310);
    EXPECT_EQ(d.RightTop.x, 1000 - 8);
    EXPECT_EQ(d.LeftBottom.y, 1400 - 25);
    EXPECT_EQ(d.rectDoc.left, 95);
    EXPECT_EQ(d.rectDoc.top, 90);
    EXPECT_EQ(d.rectDoc.right, 992);
    EXPECT_EQ(d.rectDoc.bottom, 1380);
    EXPECT_EQ(d.lTopMargin, 2);
    EXPECT_EQ(d.lBottomMargin, 1);
    EXPECT_EQ(d.lLeftMargin, 4);
    EXPECT_EQ(d.lRightMargin, 3);
    EXPECT_EQ(d.vectorSlant.x, 178); // the slant stays
    EXPECT_EQ(shadow.lScannerTopMargin, 60);
    EXPECT_EQ(shadow.lScannerBottomMargin, 40);
}

TEST(UnusualDirection, CutsOnlyToALengthThePageHas) {
    struct Case {
        int32_t length, top, bottom;
        int32_t height; // after the cut
    } const cases[] = {
        {300, 10, 20, 330}, // the turned page starts with the last scanned line
        {500, 0, 0, 400},   // longer than the page: the height stays
        {0, 0, 0, 400},     // no length given: nothing is cut
        {-50, 10, 0, 400},
    };
    // The height to keep is the length plus both margins, 300 + 10 + 20 = 330 in the first case.
    for (const Case& c : cases) {
        CImg page = makePage(30, 400, 8, 3, 0, rowMark);
        tagCORRECTUNUSUALSCANNINGINFO r{kUnusualTurn180, c.length, c.top, c.bottom, nullptr, nullptr, 0};
        CCorrectUnusualScanningDirection stage;
        ASSERT_EQ(stage.IPInterface(page, &r), kIPDone) << c.length;
        EXPECT_EQ(infoOf(page).lHeight, c.height) << c.length;
        // Cutting comes before turning: the first 330 of 400 rows stay, so row 329 comes out on
        // top with the value 329 & 255 = 73.
        EXPECT_EQ(sampleAt(page, 0, 0), (c.height - 1) & 255) << c.length;
    }
}

TEST(UnusualDirection, OtherModes) {
    CImg page = makePage(20, 100, 8, 1, 0, rowMark);
    CCorrectUnusualScanningDirection stage;
    tagCORRECTUNUSUALSCANNINGINFO cutOnly{kUnusualCutOnly, 50, 0, 0, nullptr, nullptr, 0};
    // The result is kIPNotSupported although the cut has been made, so it does not mean an
    // untouched page.
    EXPECT_EQ(stage.IPInterface(page, &cutOnly), kIPNotSupported);
    EXPECT_EQ(infoOf(page).lHeight, 50);
    EXPECT_EQ(sampleAt(page, 0, 0), 0); // cut, not turned
    tagCORRECTUNUSUALSCANNINGINFO nothing{kUnusualNothing, 10, 0, 0, nullptr, nullptr, 0};
    EXPECT_EQ(stage.IPInterface(page, &nothing), kIPDone);
    EXPECT_EQ(infoOf(page).lHeight, 50);
    EXPECT_EQ(stage.setInfo(page, nullptr), kIPBadParameter);
    EXPECT_EQ(stage.IPFirst(page), kIPNotSupported);

    // Mirror: left and right change places, and so do the corners.
    CImg wide = makePage(7, 3, 8, 3, 0, [](int32_t x, int32_t, int c) { return x * 10 + c; });
    tagDETECT4POINTSINFO d = corners();
    d.LeftTop = {1, 0};
    d.RightTop = {5, 1};
    d.rectDoc = {1, 0, 5, 2};
    tagCORRECTUNUSUALSCANNINGINFO mirror{kUnusualMirror, 0, 0, 0, &d, nullptr, 0};
    ASSERT_EQ(stage.IPInterface(wide, &mirror), kIPDone);
    // Column 0 takes source column 6, giving 6 * 10 + 2 = 62: pixels are mirrored but the channels
    // inside a pixel keep their order. Column 3 is the middle and stays.
    EXPECT_EQ(sampleAt(wide, 0, 1, 2), 62);
    EXPECT_EQ(sampleAt(wide, 3, 1, 0), 30);
    // The new left top is the old right top (5, 1) mirrored over a width of 7: x is 7 - 5 = 2 and
    // y is kept.
    EXPECT_EQ(d.LeftTop.x, 2);
    EXPECT_EQ(d.LeftTop.y, 1);
    EXPECT_EQ(d.RightTop.x, 6);
    EXPECT_EQ(d.rectDoc.left, 2);
    EXPECT_EQ(d.rectDoc.right, 6);
    EXPECT_EQ(d.lLeftMargin, 4);
    CImg bits = makePage(16, 3, 1, 1, 0, rowMark);
    EXPECT_EQ(stage.IPInterface(bits, &mirror), kIPNotSupported);
}

} // namespace
