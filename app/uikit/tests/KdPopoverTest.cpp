#include "KdButton.h"
#include "KdPopoverPlacement.h"
#include "KdPopoverWindow.h"
#include "QtTestApp.h"
#include "SkinPixels.h"
#include "ui/ChildWindows.h"
#include "ui/Coordinates.h"
#include "ui/WindowShape.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace uikit::test;
using qx::ui::test::serviceRunLoop;

namespace {

const QRectF kScreen(0, 0, 1440, 877);
// A 300 x 200 popover: its bubble 279 x 179, so the arrow may go 249 along the
// top and bottom and 149 along the sides.
const QRectF kBubble(10.5, 10.5, 279, 179);

KdPopoverPlacement place(QRectF anchor, int32_t side, float value) {
    KdPopoverPlacementInput in;
    in.popoverFrame = QRectF(0, 0, 300, 200);
    in.anchorOnScreen = anchor;
    in.bubbleInset = kBubble;
    in.side = side;
    in.valueFromCorner = value;
    in.visibleFrame = kScreen;
    return placePopover(in);
}

} // namespace

TEST(KdPopoverPlacement, OpensOnTheRequestedSide) {
    const QRectF anchor(600, 400, 40, 30);
    struct Case {
        int32_t side;
        QPointF origin;
        int32_t edge;
    };
    const Case cases[] = {
        {4, {640, 415 + 45 - 200}, 0}, // right of the anchor, arrow on its left side
        {0, {300, 415 - 45}, 4},
        {2, {620 - 45, 430}, 6}, // above, arrow on its bottom side
        {6, {620 + 45 - 300, 200}, 2},
    };
    for (const Case& c : cases) {
        const KdPopoverPlacement p = place(anchor, c.side, 20);
        EXPECT_EQ(p.origin, c.origin) << "side " << c.side;
        EXPECT_EQ(p.edge, c.edge) << "side " << c.side;
        EXPECT_FLOAT_EQ(p.valueFromCorner, 20) << "side " << c.side;
    }
}

TEST(KdPopoverPlacement, PushedBackOverItsAnchorItFlipsWithTheArrowMirrored) {
    // Asked for the right of an anchor near the screen's right edge.
    const KdPopoverPlacement p = place(QRectF(1300, 400, 40, 30), 4, 20);
    EXPECT_EQ(p.edge, 4);
    EXPECT_EQ(p.origin, QPointF(1300 - 300, 260));
    EXPECT_FLOAT_EQ(p.valueFromCorner, 149 - 20);

    // Above an anchor that lies wholly above the screen: clamped down, flipped below it, clamped again.
    const KdPopoverPlacement high = place(QRectF(500, 900, 40, 30), 2, 20);
    EXPECT_EQ(high.edge, 2);
    EXPECT_EQ(high.origin, QPointF(475, 677));
    EXPECT_FLOAT_EQ(high.valueFromCorner, 249 - 20);
}

TEST(KdPopoverPlacement, ClampedAlongItsArrowSideTheArrowStaysOnTheAnchor) {
    // Below an anchor at the right edge: moved 15 left, no flip, arrow 15 nearer its corner.
    const KdPopoverPlacement p = place(QRectF(1400, 500, 20, 20), 6, 20);
    EXPECT_EQ(p.edge, 2);
    EXPECT_EQ(p.origin, QPointF(1140, 300));
    EXPECT_FLOAT_EQ(p.valueFromCorner, 5);
    // Painted, the arrow keeps 15 from the bubble's corner.
    EXPECT_EQ(arrowDistance(5, 279), 15);
    EXPECT_EQ(arrowDistance(300, 279), 264);
}

TEST(KdPopoverPlacement, ValuesAreCentredOrLimitedToTheSide) {
    const QRectF anchor(600, 400, 40, 30);
    EXPECT_FLOAT_EQ(place(anchor, 2, -1).valueFromCorner, 249 * 0.5);
    EXPECT_FLOAT_EQ(place(anchor, 4, -1).valueFromCorner, 149 * 0.5);
    EXPECT_FLOAT_EQ(place(anchor, 2, 1000).valueFromCorner, 249);
    EXPECT_FLOAT_EQ(place(anchor, 0, 1000).valueFromCorner, 149);
    EXPECT_EQ(drawnEdge(3), 4);
    EXPECT_EQ(drawnEdge(7), 0);
}

namespace {

class KdPopoverTest : public qx::ui::test::QtTest {
protected:
    void SetUp() override {
        parent.setGeometry(100, 100, 600, 500);
        anchor = new QWidget(&parent);
        anchor->setGeometry(250, 200, 100, 40);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        popover.resize(300, 200);
    }
    void TearDown() override { KdPopoverWindow::setSettingCheck(nullptr); }

    void open() {
        popover.showPopoverWindow({.parent = &parent,
                                   .bounds = QRectF(anchor->rect()),
                                   .view = anchor,
                                   .side = 2,
                                   .valueFromCorner = 20.0f,
                                   .block = [this] { ++closes; }});
        serviceRunLoop();
    }

    KdWindow parent;
    QWidget* anchor = nullptr;
    KdPopoverWindow popover;
    int closes = 0;
};

} // namespace

TEST_F(KdPopoverTest, ItOpensAsAModalChildAndClosesOnEscapeWhenTheSettingsAreAccepted) {
    open();
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(popover.isValidClose());
    EXPECT_EQ(popover.rectEdge(), 6); // above the anchor, arrow pointing down at it
    EXPECT_EQ(KdWindow::behindWindow(&popover), &parent);
    // Its arrow tip sits on the anchor's top edge.
    const QRectF anchorOnScreen =
        qx::ui::screenRectFromQt(QRectF(anchor->mapToGlobal(QPoint()), anchor->size()));
    EXPECT_EQ(qx::ui::frameOf(&popover).y(), anchorOnScreen.y() + anchorOnScreen.height());

    int asked = 0;
    KdPopoverWindow::setSettingCheck([&](KdPopoverWindow*) { return ++asked > 1; });
    QTest::keyClick(&popover, Qt::Key_Escape); // refused: stays open
    serviceRunLoop();
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(closes, 0);
    QTest::keyClick(&popover, Qt::Key_Escape);
    serviceRunLoop();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(parent.shieldWindow(), nullptr);
}

TEST_F(KdPopoverTest, WhilePresentingAModalChildItNeverClosesItself) {
    open();
    QWidget child;
    KdWindow::beginModalWindow({.window = &child, .parent = &popover});
    EXPECT_FALSE(popover.isValidClose());
    popover.resignKeyWindow();
    popover.cancelOperation();
    QTest::mouseClick(parent.shieldWindow(), Qt::LeftButton, {}, QPoint(5, 5));
    serviceRunLoop();
    EXPECT_TRUE(popover.isVisible());

    KdWindow::endModalWindow(&child, true);
    EXPECT_TRUE(popover.isValidClose());
    popover.resignKeyWindow();
    serviceRunLoop();
    EXPECT_FALSE(popover.isVisible());
}

TEST_F(KdPopoverTest, TheBubbleIsWhiteWithAGreyLineAndAnArrow) {
    popover.setRectEdge(2);
    popover.setValueFromCorner(20); // arrow centre 35 from the top right corner: x 254.5
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    popover.contentView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(rgbAt(image, 150, 100), 0xffffff);
    EXPECT_EQ(rgbAt(image, 150, 10), 0x959595); // the top line
    EXPECT_EQ(rgbAt(image, 10, 100), 0x959595); // the left line
    EXPECT_EQ(rgbAt(image, 254, 6), 0xffffff);  // inside the arrow
    EXPECT_GT(alphaAt(image, 254, 2), 100);     // it reaches up to its tip
    EXPECT_TRUE(isClear(image, 230, 6));        // beside it
    EXPECT_TRUE(isClear(image, 11, 11));        // rounded corner
    EXPECT_TRUE(isClear(image, 150, 195));      // the margin below the bubble
}

TEST_F(KdPopoverTest, TheClickThatClosesItReachesNoButtonUnderIt) {
    // A button of the parent lies beside the popover, under the pointer.
    auto* under = new KdButton(&parent, std::make_unique<KdColoredPushButtonCell>(0));
    under->setGeometry(20, 420, 120, 32);
    under->show();
    int presses = 0;
    QObject::connect(under, &QAbstractButton::clicked, [&] { ++presses; });
    const QPoint beside = under->geometry().center();

    // The click lands on the shield, which closes the popover.
    open();
    QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, beside);
    serviceRunLoop();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(presses, 0);

    // The window manager activates the parent first, which closes the
    // popover, and the press arrives after: still swallowed.
    open();
    ASSERT_TRUE(parent.shieldWindow() != nullptr);
    QApplication::setActiveWindow(&parent);
    serviceRunLoop();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(parent.shieldWindow(), nullptr); // the parent takes input again
    QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, beside);
    EXPECT_EQ(presses, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The next click is the user's own.
    QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, beside);
    EXPECT_EQ(presses, 1);
}

TEST_F(KdPopoverTest, WithoutACompositorItIsCutToItsBubble) {
    qx::ui::setCompositorForTesting(false);
    popover.setRectEdge(2);
    popover.setValueFromCorner(20);
    open();
    const QRegion mask = popover.mask();
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_TRUE(mask.contains(QPoint(150, 100)));  // the bubble
    EXPECT_TRUE(mask.contains(QPoint(150, 10)));   // its line
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));     // the clear margin
    EXPECT_FALSE(mask.contains(QPoint(150, 196))); // below the bubble
    popover.resignKeyWindow();
    serviceRunLoop();

    qx::ui::setCompositorForTesting(true);
    open();
    EXPECT_TRUE(popover.mask().isEmpty());
    qx::ui::setCompositorForTesting(std::nullopt);
}
