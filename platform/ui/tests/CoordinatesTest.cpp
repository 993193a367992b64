/*
 * Checks the conversion between Qt's y-down geometry and frames whose y counts upward, from the
 * bottom of the parent for a child view and from the bottom of the primary screen for a window.
 */
#include "ui/Coordinates.h"
#include "QtTestApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace qx::ui;

TEST(Coordinates, ViewFramesRoundTripThroughQtGeometry) {
    test::application();
    QWidget parent;
    parent.resize(300, 100);
    auto* view = new QWidget(&parent);

    setFrame(view, QRectF(0, 0, 50, 20)); // at the bottom of its superview
    // The parent is 100 high, so the Qt top edge is 100 - 0 - 20 = 80.
    EXPECT_EQ(view->geometry(), QRect(0, 80, 50, 20));
    EXPECT_EQ(frameOf(view), QRectF(0, 0, 50, 20));

    view->setGeometry(10, 5, 30, 15); // near the top in Qt
    // The way back: 100 - 5 - 15 = 80 up from the parent's bottom.
    EXPECT_EQ(frameOf(view), QRectF(10, 80, 30, 15));
    EXPECT_EQ(flipRect(flipRect(QRectF(1.5, 2, 3, 4), 10), 10), QRectF(1.5, 2, 3, 4));
}

TEST(Coordinates, WindowFramesAreOnTheScreenFromThePrimaryScreensBottom) {
    test::application();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int bottom = screen.y() + screen.height();
    QWidget window;
    setFrame(&window, QRectF(100, 200, 300, 100));
    // The window's top edge lies 200 + 100 = 300 above the screen's bottom.
    EXPECT_EQ(window.geometry(), QRect(100, bottom - 300, 300, 100));
    EXPECT_EQ(frameOf(&window), QRectF(100, 200, 300, 100));

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRectF visible = visibleFrame(QGuiApplication::primaryScreen());
    EXPECT_EQ(visible.height(), available.height());
    EXPECT_EQ(visible.y(), bottom - available.y() - available.height());
    EXPECT_EQ(visibleFrame(nullptr), QRectF());
    EXPECT_EQ(frameOf(nullptr), QRectF());
}
