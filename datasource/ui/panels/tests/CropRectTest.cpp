// The preview frame's geometry without a display: where the page is drawn,
// what the frame keeps of a crop rectangle, which handle is under the
// pointer, and how far a drag may take a handle.
#include "CropRect.h"

#include <gtest/gtest.h>

namespace {

namespace pv = qxds::ui::preview;

TEST(CropRect, ThePageIsCentredInsideTheMarginAndMadeWhole) {
    // 283.3 wide centred between the 20-point margins, then enclosed in whole points.
    EXPECT_EQ(pv::ImageFrame(QRectF(0, 0, 440, 440), QSizeF(10200, 14400), 1), QRectF(78, 20, 284, 400));
    // A landscape page fills the width instead; above zoom 1 there is no margin.
    EXPECT_EQ(pv::ImageFrame(QRectF(0, 0, 440, 440), QSizeF(14400, 10200), 1), QRectF(20, 78, 400, 284));
    EXPECT_EQ(pv::ImageFrame(QRectF(0, 0, 880, 1243), QSizeF(10200, 14400), 2), QRectF(0, 0, 880, 1243));
}

TEST(CropRect, AZoomedViewKeepsThePagesProportionsButNeverShrinksBelowTheClipView) {
    EXPECT_EQ(pv::ZoomedSize(1, QSizeF(440, 440), QSizeF(10200, 14400)), QSizeF(440, 440));
    const QSizeF two = pv::ZoomedSize(2, QSizeF(440, 440), QSizeF(10200, 14400));
    EXPECT_NEAR(two.width(), 880 * 10200.0 / 14400, 1e-6);
    EXPECT_EQ(two.height(), 880);
    // A very wide page: the height would fall below the clip view's.
    EXPECT_EQ(pv::ZoomedSize(2, QSizeF(440, 440), QSizeF(40000, 1000)).height(), 440);
}

TEST(CropRect, TheFrameRoundsTheOriginAndCutsOrRaisesTheSize) {
    const QSizeF base(10200, 14400), min(384, 384);
    const struct {
        const char* what;
        QRectF in, kept;
    } cases[] = {
        {"past the right edge", {100.4, 0, 20000, 1000}, {100, 0, 10100, 1000}},
        {"below the minimum", {10, 20, 100, 50.2}, {10, 20, 384, 384}},
        {"past the bottom", {0, 14000, 500, 900}, {0, 14000, 500, 400}},
        {"inside", {1.5, 2.5, 3000.4, 4000.6}, {2, 3, 3000, 4001}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(pv::ClampCropRect(k.in, base, min), k.kept) << k.what;
}

TEST(CropRect, CornersWinOverEdgesAndEdgesOverTheInside) {
    const QRectF bounds(78, 20, 100, 100);
    const auto regions = pv::MouseRegions(bounds);
    const struct {
        QPointF p;
        int region;
    } cases[] = {
        {{75, 17}, 0}, // 3 points up and left of the top-left corner
        {{178, 20}, 1},
        {{178, 120}, 2},
        {{78, 120}, 3},
        {{128, 20}, 4},
        {{178, 70}, 5},
        {{128, 120}, 6},
        {{78, 70}, 7},
        {{100, 50}, 8},
        {{60, 50}, -1},
        {{182, 124}, 2},
        {{82, 22}, 0},  // inside the
                        // rectangle but on
                        // the corner's
                        // square
        {{70, 20}, -1}, // 8 points left of the corner: outside its square
    };
    for (const auto& k : cases)
        EXPECT_EQ(pv::RegionAt(regions, k.p), k.region) << k.p.x() << "," << k.p.y();
}

TEST(CropRect, DraggingAHandleStopsAtThePageAndAtTheMinimumSize) {
    // The page drawn at 284 x 400 for 10200 x 14400 units; minimum 384 units.
    const QRectF frame(78, 20, 284, 400);
    const QSizeF base(10200, 14400), min(384, 384);
    const QRectF press(100, 100, 100, 100);
    const double minW = 384 * 284 / 10200.0, minH = 384 * 400 / 14400.0;

    // Top left far beyond the page: stops at the page's corner.
    EXPECT_EQ(pv::DragBounds(0, press, {-500, -500}, frame, base, min), QRectF(78, 20, 122, 180));
    // Bottom right towards the top left: stops at the minimum size.
    const QRectF small = pv::DragBounds(2, press, {-500, -500}, frame, base, min);
    EXPECT_EQ(small.topLeft(), press.topLeft());
    EXPECT_NEAR(small.width(), minW, 1e-9);
    EXPECT_NEAR(small.height(), minH, 1e-9);
    // Top left past the far corner: the far edges stay, the size is the minimum.
    const QRectF flipped = pv::DragBounds(0, press, {500, 500}, frame, base, min);
    EXPECT_NEAR(flipped.right(), press.right(), 1e-9);
    EXPECT_NEAR(flipped.width(), minW, 1e-9);
    // Bottom right beyond the page: stops at the page's far edges.
    EXPECT_EQ(pv::DragBounds(2, press, {900, 900}, frame, base, min), QRectF(100, 100, 262, 320));
    // An edge moves only its side.
    EXPECT_EQ(pv::DragBounds(5, press, {30, 40}, frame, base, min), QRectF(100, 100, 130, 100));
    EXPECT_EQ(pv::DragBounds(4, press, {30, 40}, frame, base, min), QRectF(100, 140, 100, 60));
    // Moving keeps the size and stays on the page.
    EXPECT_EQ(pv::DragBounds(8, press, {900, -900}, frame, base, min), QRectF(262, 20, 100, 100));
    EXPECT_EQ(pv::DragBounds(8, press, {10, 20}, frame, base, min), QRectF(110, 120, 100, 100));
}

TEST(CropRect, OnlyTheChangedSidesOfADragAreConvertedBackToPageUnits) {
    const QRectF frame(78, 20, 284, 400);
    const QSizeF base(10200, 14400);
    const QRectF before(1000, 2000, 3000, 4000);
    const QRectF bounds = pv::CropBounds(before, base, frame);
    // The right edge moved 10 points: only the width changes.
    QRectF moved = bounds;
    moved.setWidth(bounds.width() + 10);
    const QRectF after = pv::CropFromBounds(moved, bounds, before, base, frame);
    EXPECT_EQ(after.topLeft(), before.topLeft());
    EXPECT_EQ(after.height(), 4000);
    EXPECT_EQ(after.width(), std::round((bounds.width() + 10) * 10200 / 284));
}

TEST(CropRect, TheNotificationsRectangleRoundTrips) {
    const QRectF r(1, 2.5, 3, 4);
    EXPECT_EQ(pv::RectFromValue(pv::RectValue(r)), r);
    EXPECT_FALSE(pv::RectFromValue(qx::foundation::Value("1 2 3 4")).has_value());
}

} // namespace
