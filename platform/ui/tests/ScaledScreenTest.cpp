// A program of its own: its application scales the screen by 2, and every
// position stays in logical pixels.
#include "QtTestApp.h"
#include "ui/Coordinates.h"
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace qx::ui;

TEST(ScaledScreen, PositionsAreNeverDividedByTheScaleFactor) {
    qputenv("QT_SCALE_FACTOR", "2"); // before the application exists
    test::application();
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    auto* view = new QWidget(&window);
    setFrame(view, QRectF(20, 10, 60, 30));
    EXPECT_EQ(view->geometry(), QRect(20, 60, 60, 30));

    windowPositionAdjustment(&window, nullptr, kAlignRight | kAlignBottom);
    EXPECT_EQ(window.geometry().right() + 1, available.right() + 1 - 3);
    EXPECT_EQ(window.geometry().bottom() + 1, available.bottom() + 1 - 3);
}
