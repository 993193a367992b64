/*
 * Checks how a flat window's opacity follows the pointer and how windows fade in and out. Pointer
 * events are sent straight to the content view, which announces them through the notification
 * center and may change the window's alpha. Opening and closing are requested through KdWindow and
 * carried out by the run loop, so the loop is serviced before each result is read.
 */
#include "KdFlatWindow.h"
#include "QtTestApp.h"
#include "foundation/NotificationCenter.h"
#include "ui/RunLoopBridge.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using qx::foundation::NotificationCenter;
using qx::ui::test::serviceRunLoop;

namespace {

class KdFlatWindowTest : public qx::ui::test::QtTest {
protected:
    void SetUp() override {
        flat.setGeometry(200, 200, 240, 120);
        flat.setBaseAlpha(0.5f);
        flat.setAlpha(0.5);
        NotificationCenter::defaultCenter().addObserver(this, kMouseMovedInFlatWindowContentViewDidChange,
                                                        nullptr, [this](const auto&) { ++moves; });
    }
    // The observer's block captures this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(this); }

    // Enter, move and leave, with the window's opacity after each.
    std::vector<qreal> passPointer() {
        QWidget* view = flat.contentView();
        std::vector<qreal> alphas;
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(205, 205));
        // The event goes directly to the view, so the real pointer's position plays no part.
        QApplication::sendEvent(view, &enter);
        alphas.push_back(flat.alpha());
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(220, 220), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        alphas.push_back(flat.alpha());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view, &leave);
        alphas.push_back(flat.alpha());
        return alphas;
    }

    KdFlatWindow flat;
    int moves = 0;
};

} // namespace

TEST_F(KdFlatWindowTest, PointerMovesAreAnnouncedAndTurnTheWindowOpaqueWhenAsked) {
    EXPECT_EQ(passPointer(), (std::vector<qreal>{0.5, 0.5, 0.5}));
    // Enter, move and leave are announced once each, even while the opacity stays the same. Three
    // passes therefore make the nine counted at the end.
    EXPECT_EQ(moves, 3);

    flat.contentView()->setIsChangeAlpha(true);
    EXPECT_EQ(passPointer(), (std::vector<qreal>{1.0, 1.0, 0.5}));

    // Alert content never changes the window's opacity.
    flat.contentView()->setStyle(KdFlatWindowContentView::kAlert);
    EXPECT_EQ(passPointer(), (std::vector<qreal>{0.5, 0.5, 0.5}));
    EXPECT_EQ(moves, 9);
}

TEST_F(KdFlatWindowTest, FadesEndAtTheBaseAlphaAndCloseCompletesAfterOrderingOut) {
    // Starts as true, so finding it false later proves that the block ran and that the window was
    // already hidden by then.
    bool closedWhileVisible = true;
    int closes = 0;
    KdWindow::beginOpenWindow(&flat, true, [&] {
        closedWhileVisible = flat.isVisible();
        ++closes;
    });
    serviceRunLoop();
    EXPECT_TRUE(flat.isVisible());
    // The fade stops at the base alpha of 0.5, while the plain window below, which has none, goes
    // on to 1.0.
    EXPECT_EQ(flat.alpha(), 0.5);

    {
        // Also while a modal panel runs.
        qx::ui::ScopedRunLoopMode alert(qx::foundation::RunLoopMode::ModalPanel);
        KdWindow::endCloseWindow(&flat);
        // Serviced inside the braces, while the modal mode is still in force, so a close that
        // waited for the default mode would leave the window visible.
        serviceRunLoop();
    }
    EXPECT_FALSE(flat.isVisible());
    EXPECT_EQ(flat.alpha(), 1.0); // ready to be shown again at full opacity
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(closedWhileVisible);

    // Other windows fade the same way and have no block to run.
    QWidget plain;
    KdWindow::beginOpenWindow(&plain, true, [&] { ++closes; });
    serviceRunLoop();
    EXPECT_DOUBLE_EQ(plain.windowOpacity(), 1.0);
    KdWindow::endCloseWindow(&plain);
    serviceRunLoop();
    EXPECT_FALSE(plain.isVisible());
    // Still the one from the flat window: the block given for the plain window was not called.
    EXPECT_EQ(closes, 1);
}
