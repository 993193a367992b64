#include "ui/TangentArc.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace qx::ui;

namespace {

void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

} // namespace

TEST(TangentArc, RightAngleCornerTouchesBothLinesAtTheRadius) {
    // From (20, 0) to the corner (0, 0), then down to (0, 20): radius 5.
    const TangentArc arc = tangentArc({20, 0}, {0, 0}, {0, 20}, 5);
    ASSERT_TRUE(arc.isArc);
    expectNear(arc.start, {5, 0});
    expectNear(arc.end, {0, 5});
    expectNear(arc.centre, {5, 5});
    EXPECT_NEAR(arc.startAngle, 90.0, 1e-9); // straight above the centre on a y-down surface
    EXPECT_NEAR(std::abs(arc.sweepAngle), 90.0, 1e-9);
}

TEST(TangentArc, ObtuseCornerOfAnArrowPoint) {
    // The point of the arrow button: from (0, 0) to (16, 10), on to (0, 20).
    const TangentArc arc = tangentArc({0, 0}, {16, 10}, {0, 20}, 5);
    ASSERT_TRUE(arc.isArc);
    // Both tangent points lie at the same distance from the corner and at
    // the radius from the centre, and the centre lies on the bisector y = 10.
    EXPECT_NEAR(std::hypot(arc.start.x() - 16, arc.start.y() - 10),
                std::hypot(arc.end.x() - 16, arc.end.y() - 10), 1e-9);
    EXPECT_NEAR(std::hypot(arc.start.x() - arc.centre.x(), arc.start.y() - arc.centre.y()), 5, 1e-9);
    EXPECT_NEAR(arc.centre.y(), 10, 1e-9);
    EXPECT_LT(arc.centre.x(), 16);
    EXPECT_LT(std::abs(arc.sweepAngle), 180.0);
}

TEST(TangentArc, NoCornerMeansALineToTheCorner) {
    EXPECT_FALSE(tangentArc({0, 0}, {10, 0}, {20, 0}, 5).isArc);  // one line
    EXPECT_FALSE(tangentArc({10, 0}, {10, 0}, {20, 5}, 5).isArc); // current point is the corner
    EXPECT_FALSE(tangentArc({0, 0}, {10, 0}, {10, 10}, 0).isArc);

    QPainterPath path({0, 0});
    appendArcFromPoint(path, {10, 0}, {20, 0}, 5);
    expectNear(path.currentPosition(), {10, 0});
}

TEST(TangentArc, AppendedArcEndsOnTheSecondLine) {
    QPainterPath path({20, 0});
    appendArcFromPoint(path, {0, 0}, {0, 20}, 5);
    expectNear(path.currentPosition(), {0, 5});
    // The rounded corner keeps clear of the sharp corner.
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
}
