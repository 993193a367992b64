// The tone-curve editor: its gamma tables, the strokes that write a drawn
// curve, the gamma picked from a point, and the view's mouse gestures.
#include "QtTestApp.h"
#include "ToneCurveEditor.h"
#include "foundation/NotificationCenter.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

namespace tc = qxds::ui::tonecurve;
using qx::foundation::NotificationCenter;
using qx::foundation::Value;

// A view of 258 x 258 has a 256-point grid: column = x - 1, level = 256 - y.
const tc::SGrid kGrid = tc::SGrid::ofView(258, 258);
// Gives the view point for a grid column and level. The y axis is turned round because levels grow
// upwards: column 64, level 128 is the point (65, 128).
tc::SPoint At(int column, int level) {
    return {column + 1.0, 256.0 - level};
}

TEST(ToneCurve, GammaTablesInSinglePrecision) {
    EXPECT_EQ(tc::GammaTable(1.0f), tc::IdentityTable());
    const tc::Table two = tc::GammaTable(2.0f);
    const int at[] = {0, 1, 64, 128, 192, 255};
    // The entries are 255 x (i / 255)^(1 / gamma), cut down to whole numbers. For gamma 2, entry 1
    // is 15.97 and becomes 15, and entry 64 is 127.75 and becomes 127, so rounding to nearest
    // would fail here.
    const int want[] = {0, 15, 127, 180, 221, 255};
    for (size_t i = 0; i < std::size(at); ++i)
        EXPECT_EQ(two[static_cast<size_t>(at[i])], want[i]) << at[i];
}

TEST(ToneCurve, AStrokeWritesTheColumnsUpToItsRightEndInEitherDirection) {
    // Bottom left (1, H) to top right (1 + W, 0).
    const tc::SPoint bottomLeft{1, 256}, topRight{257, 0};
    // Both directions must give the same table, so the interpolation may not depend on which end
    // the stroke began at.
    for (bool reversed : {false, true}) {
        tc::Table table{};
        // A filler value that is neither zero nor the identity, so that columns the stroke skips
        // stand out from the expected ramp.
        table.fill(7);
        if (reversed)
            tc::DrawSegment(table, kGrid, topRight, bottomLeft);
        else
            tc::DrawSegment(table, kGrid, bottomLeft, topRight);
        // The integer division cuts the level down: column 128 gives 32768 / 257 = 127.5, so 127.
        // From column 1 on the result is one below the column number, and column 255 ends at 254.
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(table[static_cast<size_t>(k)], 256 * k / 257) << k << " reversed " << reversed;
        EXPECT_EQ(table[128], 127);
        EXPECT_EQ(table[255], 254);
    }
    // A stroke without horizontal movement writes nothing.
    tc::Table table = tc::IdentityTable();
    // Both ends share column 40, so the stroke spans no columns and even that column keeps its
    // level.
    tc::DrawSegment(table, kGrid, At(40, 200), At(40, 10));
    EXPECT_EQ(table, tc::IdentityTable());
}

TEST(ToneCurve, APickedPointGivesTheGammaThroughItWithinItsRange) {
    // The expected gamma is ln(column / 255) / ln(level / 255). For column 64 and level 128 that
    // is -1.3824 / -0.6892 = 2.0057, and swapping the two gives the reciprocal, 0.4986. At the
    // edges a logarithm becomes zero or unbounded, so the results there are the limits 0.2 and
    // 5.0, and 1.0 in the two corners on the diagonal.
    const struct {
        const char* what;
        tc::SPoint p;
        float gamma;
    } cases[] = {
        {"column 64, level 128", At(64, 128), 2.0057f},
        {"column 128, level 64", At(128, 64), 0.4986f},
        {"the diagonal", At(100, 100), 1.0f},
        {"the right edge", kGrid.clamp({400, 100}), 0.2f},
        {"the top edge", kGrid.clamp({100, -5}), 5.0f},
        {"the bottom left corner", kGrid.clamp({0, 300}), 1.0f},
        {"the top right corner", kGrid.clamp({300, 0}), 1.0f},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(tc::PickGamma(kGrid, k.p), k.gamma, 1e-4) << k.what;
}

// Runs the view without a parent and records the object of each curve-edit notification. That
// object is null after drawing and a number after picking a gamma, which is how an observer tells
// the two gestures apart.
class GammaView : public ::testing::Test {
protected:
    void SetUp() override {
        qx::ui::test::application();
        owner = std::make_unique<ComKelvarDevicesQxT72QXGammaView>();
        // The same size as kGrid, so mouse positions in these tests convert to columns and levels
        // as in At().
        owner->resize(258, 258);
        NotificationCenter::defaultCenter().addObserver(
            this, qxds::ui::kGammaViewCurveEditNotification, nullptr,
            [this](const qx::foundation::Notification& n) { posted.push_back(n.object); });
    }
    // The observer captures this, so it is removed before posted is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(this); }

    std::unique_ptr<ComKelvarDevicesQxT72QXGammaView> owner;
    std::vector<Value> posted;
};

TEST_F(GammaView, StartsWithIdentityTablesAndRebuildsOnlyTheGammaTable) {
    EXPECT_EQ(owner->table(5, 1), tc::IdentityTable());
    EXPECT_EQ(owner->gammaWithChannel(5), 1.0f);
    owner->setGamma(2.0f, 5);
    // The second index selects the table: 0 is the one computed from the gamma, 1 the one that
    // holds the drawn curve. Setting a gamma replaces table 0 of that channel and leaves the drawn
    // curve and the other channels alone.
    EXPECT_EQ(owner->table(5, 0), tc::GammaTable(2.0f));
    EXPECT_EQ(owner->table(5, 1), tc::IdentityTable());
    EXPECT_EQ(owner->table(4, 0), tc::IdentityTable());
    uint8_t copy[256];
    // The caller supplies the buffer, which must have room for all 256 entries.
    owner->gammaTable(copy, 5, 0);
    EXPECT_EQ(copy[1], 15);
    copy[10] = 99;
    owner->setGammaTable(copy, 3, 1);
    EXPECT_EQ(owner->table(3, 1)[10], 99);
}

TEST_F(GammaView, DrawingAStrokePostsForEachMoveAndAStillPressChangesNothing) {
    owner->setInputMethod(tc::kMethodDrawn);
    owner->setActiveChannel(2);
    QTest::mousePress(owner.get(), Qt::LeftButton, {}, QPoint(1, 256));
    QTest::mouseMove(owner.get(), QPoint(257, 0));
    QTest::mouseRelease(owner.get(), Qt::LeftButton, {}, QPoint(257, 0));
    // One post comes from the move and one from the press and release around it. The still press
    // further down has no move and gives a single post.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_TRUE(posted[0].isNull());
    // The same bottom left to top right stroke as in the segment test, so column 128 again holds
    // 127. It goes to the active channel's drawn table, not to its gamma table.
    EXPECT_EQ(owner->table(2, 1)[128], 127);
    EXPECT_EQ(owner->table(2, 0), tc::IdentityTable());

    posted.clear();
    const tc::Table before = owner->table(2, 1);
    QTest::mousePress(owner.get(), Qt::LeftButton, {}, QPoint(60, 100));
    QTest::mouseRelease(owner.get(), Qt::LeftButton, {}, QPoint(60, 100));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].isNull());
    EXPECT_EQ(owner->table(2, 1), before);
}

TEST_F(GammaView, PickingPostsTheGammaAndLeavesTheTables) {
    // Position (65, 128) is column 64, level 128. The view reports the gamma through that point
    // but does not apply it, so a table changes only when setGamma() is called.
    QTest::mousePress(owner.get(), Qt::LeftButton, {}, QPoint(65, 128));
    QTest::mouseRelease(owner.get(), Qt::LeftButton, {}, QPoint(65, 128));
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(posted[0].isNumber());
    EXPECT_NEAR(posted[0].doubleValue(), 2.0057, 1e-4);
    EXPECT_EQ(owner->table(0, 0), tc::IdentityTable());
}

TEST_F(GammaView, ADisabledViewDrawsTheDiagonalAndPassesClicksOn) {
    owner->setInputMethod(tc::kMethodDrawn);
    tc::Table flat{};
    flat.fill(128);
    // A flat curve is far from the diagonal at column 249, so the picture shows plainly which of
    // the two was drawn.
    owner->setGammaTable(flat.data(), 0, 1);
    owner->setEditEnabled(false);
    QTest::mousePress(owner.get(), Qt::LeftButton, {}, QPoint(1, 256));
    QTest::mouseMove(owner.get(), QPoint(257, 0));
    QTest::mouseRelease(owner.get(), Qt::LeftButton, {}, QPoint(257, 0));
    EXPECT_TRUE(posted.empty());
    // Disabling hides the drawn curve but does not discard it: the table is unchanged here, and
    // the flat line is back on screen once editing is enabled again.
    EXPECT_EQ(owner->table(0, 1), flat);
    // Column 249 is drawn at x 250: row 8 on the diagonal, row 129 for level 128.
    const QImage shot = owner->grab().toImage();
    EXPECT_LT(qGray(shot.pixel(250, 8)), 128);
    EXPECT_GT(qGray(shot.pixel(250, 129)), 128);
    owner->setEditEnabled(true);
    const QImage flatShot = owner->grab().toImage();
    EXPECT_GT(qGray(flatShot.pixel(250, 8)), 128);
    EXPECT_LT(qGray(flatShot.pixel(250, 129)), 128);
}

TEST_F(GammaView, TheBarShowsTheActiveChannelsColourAlongItsCurve) {
    owner->setActiveChannel(5); // back red
    owner->setGamma(2.0f, 5);
    // The bar's columns are offset by one for its frame, so x 65 shows entry 64 and x 2 shows
    // entry 1.
    const QImage bar = owner->createGammaCurveBarWithSize(QSize(258, 12), false);
    const QColor dark = bar.pixelColor(2, 6), mid = bar.pixelColor(65, 6);
    EXPECT_EQ(mid.green(), 0);
    EXPECT_EQ(mid.blue(), 0);
    EXPECT_NEAR(mid.red(), 127, 2);                     // entry 64 of gamma 2.0
    EXPECT_LT(dark.red(), 30);                          // entry 1 of gamma 2.0 is 15
    EXPECT_EQ(bar.pixelColor(0, 6), QColor(Qt::black)); // the frame
    const QImage linear = owner->createGammaCurveBarWithSize(QSize(258, 12), true);
    // With true the brightness follows the column itself and not the gamma: 64 at column 64, where
    // the gamma 2.0 bar has 127.
    EXPECT_NEAR(linear.pixelColor(65, 6).red(), 64, 2);
}

} // namespace
