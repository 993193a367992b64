/*
 * Checks the arithmetic that places a window relative to its parent and the screen. Most tests
 * pass plain rectangles to the placement function, with y counting upward, so they depend on no
 * real display. The last one goes through a real window and compares the result in Qt's y-down
 * geometry.
 */
#include "ui/WindowPlacement.h"
#include "QtTestApp.h"
#include "ui/Coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace qx::ui;

namespace {
const QRectF kScreen(0, 0, 1440, 877);
} // namespace

TEST(WindowPlacement, AResizableWindowShrinksToItsParentButNotBelowItsMinimum) {
    WindowPlacement p{QRectF(100, 100, 800, 600), true, QSizeF(500, 450), QRectF(50, 50, 600, 400), kScreen};
    // The width shrinks from 800 to the parent's 600. The height would shrink to 400 but stops at
    // the minimum of 450.
    const QRectF placed = placedWindowFrame(p, kAlignKeepInside);
    EXPECT_EQ(placed.size(), QSizeF(600, 450));

    p.resizable = false;
    EXPECT_EQ(placedWindowFrame(p, kAlignKeepInside).size(), QSizeF(800, 600));
}

TEST(WindowPlacement, KeptInsideTheParentTopRuleWinning) {
    // In numbers, x becomes 700 - 200 = 500. With the bottom at 100 the top would be at 600, so y
    // drops to 500 - 500 = 0.
    const WindowPlacement p{QRectF(600, -40, 200, 500), false, {}, QRectF(100, 100, 600, 400), kScreen};
    // Right edge pulled in to 700; too tall: the bottom goes to 100 first,
    // then the top is lowered to the parent's top (500).
    EXPECT_EQ(placedWindowFrame(p, kAlignKeepInside), QRectF(500, 0, 200, 500));
}

TEST(WindowPlacement, CentredOnTheParentThenPulledBackOntoTheScreen) {
    // Centring gives x = 300 + (400 - 200) / 2 = 400 and y = 200 + (300 - 100) / 2 = 300.
    WindowPlacement p{QRectF(0, 0, 200, 100), false, {}, QRectF(300, 200, 400, 300), kScreen};
    EXPECT_EQ(placedWindowFrame(p, kAlignCentre), QRectF(400, 300, 200, 100));

    p.parentFrame = QRectF(1300, 700, 400, 300); // hangs off the top right
    // The centred origin would be (1400, 800); the screen allows at most 1440 - 200 = 1240 and 877
    // - 100 = 777.
    EXPECT_EQ(placedWindowFrame(p, kAlignCentre), QRectF(1240, 777, 200, 100));
}

TEST(WindowPlacement, EdgesThreePointsInside) {
    struct Case {
        uint32_t alignment;
        QPointF origin;
    };
    const Case cases[] = {
        {kAlignRight | kAlignBottom, {1440 - 300 - 3, 3}}, // lower right corner of the screen
        {kAlignLeft | kAlignTop, {3, 877 - 100 - 3}},
        {kAlignLeft | kAlignRight, {1440 - 300 - 3, 400}}, // right wins
        {kAlignTop | kAlignBottom, {500, 3}},              // bottom wins
    };
    for (const Case& c : cases) {
        const WindowPlacement p{QRectF(500, 400, 300, 100), false, {}, std::nullopt, kScreen};
        // With y counting upward, topLeft() is the frame's lower left corner. An axis without an
        // alignment flag keeps its starting value, 500 or 400.
        EXPECT_EQ(placedWindowFrame(p, c.alignment).topLeft(), c.origin) << c.alignment;
    }
}

TEST(WindowPlacement, AdjustingARealWindowUsesItsScreensVisibleFrame) {
    test::application();
    QWidget window;
    window.setGeometry(10, 10, 200, 100);
    windowPositionAdjustment(&window, nullptr, kAlignRight | kAlignBottom);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is x + width - 1, so 1 is added to get the real edge; bottom() works the same
    // way.
    EXPECT_EQ(window.geometry().right() + 1, available.right() + 1 - 3);
    EXPECT_EQ(window.geometry().bottom() + 1, available.bottom() + 1 - 3);
    windowPositionAdjustment(nullptr, nullptr, kAlignCentre); // nothing to place
}
