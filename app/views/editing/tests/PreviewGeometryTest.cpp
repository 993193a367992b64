#include "PreviewGeometry.h"

#include <gtest/gtest.h>

namespace pgw::preview {
namespace {

TEST(PreviewGeometryTest, PictureFitsTheInsetBoundsButNeverPassesTheZoom) {
    // 600 x 400 bounds: the box is 554 x 354.
    EXPECT_EQ(drawImageRc({600, 400}, {300, 200}, 1.0, true), QRectF(150, 100, 300, 200));
    // Zoomed past the box: shrunk into it, ratio kept, centred.
    EXPECT_EQ(drawImageRc({600, 400}, {300, 200}, 4.0, true), QRectF(35, 23, 531, 354));
    EXPECT_EQ(drawImageRc({600, 400}, {300, 200}, 1.0, false), QRectF());
}

TEST(PreviewGeometryTest, GripsSitOnTheCropOutline) {
    const QRectF crop(100, 50, 200, 40);
    const auto r = knobRects(crop);
    EXPECT_EQ(r[kGripTopLeft], QRectF(90, 40, 20, 20));
    EXPECT_EQ(r[kGripTopRight], QRectF(290, 40, 20, 20));
    EXPECT_EQ(r[kGripBottomRight], QRectF(290, 80, 20, 20));
    EXPECT_EQ(r[kGripBottomLeft], QRectF(90, 80, 20, 20));
    EXPECT_EQ(r[kGripTop], QRectF(110, 40, 180, 20));
    EXPECT_EQ(r[kGripRight], QRectF(290, 60, 20, 20));
    EXPECT_EQ(r[kGripBottom], QRectF(110, 80, 180, 20));
    EXPECT_EQ(r[kGripLeft], QRectF(90, 60, 20, 20));
    EXPECT_EQ(r[kGripMove], QRectF(180, 50, 40, 40)) << "side min(h, w, 60)";
    // The move grip wins where it overlaps an edge grip.
    EXPECT_EQ(knobUnderPoint(crop, {200, 55}), kGripMove);
    EXPECT_EQ(knobUnderPoint(crop, {150, 45}), kGripTop);
    EXPECT_EQ(knobUnderPoint(crop, {95, 45}), kGripTopLeft);
    EXPECT_EQ(knobUnderPoint(crop, {150, 70}), -1);
    EXPECT_EQ(drawSkewRect(QRectF(0, 30, 400, 300), QSizeF(32, 24)), QRectF(184, 140, 32, 24));
}

TEST(PreviewGeometryTest, TheSmallestCropIsSixtyPixelsOrOnePercent) {
    struct Case {
        double pixels, fraction;
    } cases[] = {{3000, 0.02}, {4000, 0.015}, {6000, 0.01}, {10000, 0.01}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ratioOfCropMinSize({c.pixels, c.pixels}).width(), c.fraction) << c.pixels;
        // A left edge dragged past the right edge stops at that width.
        const QRectF pic(0, 0, 1000, 1000);
        const QRectF crop =
            dragCrop(kGripLeft, pic, pic, ratioOfCropMinSize({c.pixels, c.pixels}), {0, 500}, {5000, 500});
        EXPECT_NEAR(crop.width(), 1000 * c.fraction, 1e-9) << c.pixels;
        EXPECT_DOUBLE_EQ(crop.right(), 1000);
    }
}

TEST(PreviewGeometryTest, CropDragsStayInsideThePicture) {
    const QRectF pic(50, 20, 400, 300);
    const QSizeF min(0.1, 0.1);
    const QRectF crop(150, 120, 100, 100);
    // The move grip keeps the size and stops at the edges.
    EXPECT_EQ(dragCrop(kGripMove, crop, pic, min, {200, 170}, {0, 0}), QRectF(50, 20, 100, 100));
    EXPECT_EQ(dragCrop(kGripMove, crop, pic, min, {200, 170}, {900, 900}), QRectF(350, 220, 100, 100));
    EXPECT_EQ(dragCrop(kGripMove, crop, pic, min, {200, 170}, {210, 160}), QRectF(160, 110, 100, 100));
    // A corner moves its two edges, each within the picture.
    EXPECT_EQ(dragCrop(kGripBottomRight, crop, pic, min, {250, 220}, {999, 260}), QRectF(150, 120, 300, 140));
    EXPECT_EQ(dragCrop(kGripTopLeft, crop, pic, min, {150, 120}, {-40, 100}), QRectF(50, 100, 200, 120));
    // The top edge pushed below the bottom stops at the smallest height.
    EXPECT_EQ(dragCrop(kGripTop, crop, pic, min, {200, 120}, {200, 400}), QRectF(150, 190, 100, 30));
    EXPECT_EQ(cropToRatio(QRectF(150, 95, 200, 150), pic), QRectF(0.25, 0.25, 0.5, 0.5));
}

TEST(PreviewGeometryTest, StraightenZoomAndPanSteps) {
    EXPECT_DOUBLE_EQ(straightenStep(0, 100, 125), 2.5);
    EXPECT_DOUBLE_EQ(straightenStep(9.5, 0, 50), 10);
    EXPECT_DOUBLE_EQ(straightenStep(-9.5, 50, 0), -10);
    EXPECT_DOUBLE_EQ(wheelZoom(4.0, 1), 4.0);
    EXPECT_DOUBLE_EQ(wheelZoom(1.0, -1), 1.0);
    EXPECT_DOUBLE_EQ(wheelZoom(2.0, 1), 2.1);
    EXPECT_FALSE(panStep({10, 10}, {11.5, 8.5}));
    EXPECT_EQ(panStep({10, 10}, {12, 10}), QPointF(2, 0));
}

} // namespace
} // namespace pgw::preview
