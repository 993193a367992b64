/*
 * Drives KdWindow's modal child handling, shield lookup, focus scrolling and fixed palette on real
 * widgets. A test attaches a child with beginModalWindow, reads the result through shieldWindow(),
 * modalWindows() and the child-window lists, then detaches it with endModalWindow. Opening and
 * closing may finish in later run-loop turns, so visibility after a close is checked once
 * serviceRunLoop() has run. The system version and the application palette are process-wide, and
 * whoever changes them here puts them back for the tests that follow.
 */
#include "KdWindow.h"
#include "KdAlert.h"
#include "KdPopoverWindow.h"
#include "QtTestApp.h"
#include "ui/ChildWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using qx::ui::test::serviceRunLoop;

namespace {

class KdWindowTest : public qx::ui::test::QtTest {
protected:
    void SetUp() override {
        parent.setGeometry(100, 100, 500, 400);
        button = new QPushButton("Scan", &parent);
        button->setGeometry(10, 10, 100, 30);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // The version override is static and would outlive the fixture. The close-block test ends on
    // 0x104F, so without this reset the next test would open its windows the way an old system
    // does.
    void TearDown() override { KdWindow::setSystemVersionForTesting(0x10FF); }

    KdWindow parent;
    QPushButton* button = nullptr;
};

} // namespace

TEST_F(KdWindowTest, AModalChildBlocksItsParentUntilItHasEnded) {
    QSignalSpy clicks(button, &QPushButton::clicked);
    QWidget child;
    child.resize(200, 100);
    KdWindow::beginModalWindow({.window = &child, .parent = &parent});

    // The shield sits between the two windows: it is the parent's child window, and the modal
    // child is attached to the shield. behindWindow() still has to answer the parent, not the
    // shield.
    QWidget* shield = parent.shieldWindow();
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(KdWindow::behindWindow(&child), &parent);
    EXPECT_EQ(parent.modalWindows(), QList<QWidget*>{&child});
    EXPECT_EQ(qx::ui::childWindows(shield), QList<QWidget*>{&child});
    EXPECT_TRUE(child.isVisible());
    EXPECT_FALSE(parent.canBecomeKeyWindow());
    // The event names the button itself as its receiver, so the shield lying over the parent is
    // not enough to stop it; the parent has to refuse the click as well.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);

    KdWindow::endModalWindow(&child);
    serviceRunLoop();
    EXPECT_FALSE(child.isVisible());
    EXPECT_EQ(parent.shieldWindow(), nullptr);
    EXPECT_TRUE(parent.modalWindows().isEmpty());
    EXPECT_TRUE(parent.canBecomeKeyWindow());
    EXPECT_EQ(KdWindow::behindWindow(&child), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Exactly one click also shows that the earlier, blocked one was dropped and not kept for
    // delivery after the modal child ended.
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(KdWindowTest, ModalChildrenShareOneShield) {
    QWidget first;
    QWidget second;
    KdWindow::beginModalWindow({.window = &first, .parent = &parent});
    QWidget* shield = parent.shieldWindow();
    KdWindow::beginModalWindow({.window = &second, .parent = &parent});
    EXPECT_EQ(parent.shieldWindow(), shield);
    EXPECT_EQ(qx::ui::childWindows(&parent).size(), 1); // one shield
    // The shield lists its children in the order in which they were begun.
    EXPECT_EQ(qx::ui::childWindows(shield), (QList<QWidget*>{&first, &second}));

    // Passing false detaches the first child without hiding it. The shield must stay because the
    // second child still hangs on it; it goes with the last one, and already before the run loop
    // turns again.
    KdWindow::endModalWindow(&first, false); // stays on screen
    EXPECT_EQ(parent.shieldWindow(), shield);
    EXPECT_TRUE(first.isVisible());
    KdWindow::endModalWindow(&second);
    EXPECT_EQ(parent.shieldWindow(), nullptr);
}

TEST_F(KdWindowTest, AClickOnTheShieldClosesAPopoverThroughItsClosingRule) {
    KdPopoverWindow popover;
    popover.resize(200, 150);
    KdWindow::beginModalWindow({.window = &popover, .parent = &parent});
    auto* shield = parent.shieldWindow();
    ASSERT_NE(shield, nullptr);

    // The popover's own rule is asked at the moment of the click. While it says no, the click
    // changes nothing and the shield stays, so the same click can succeed once the rule says yes.
    popover.setIsValidClose(false);
    QTest::mouseClick(shield, Qt::LeftButton, {}, QPoint(400, 300));
    serviceRunLoop();
    EXPECT_TRUE(popover.isVisible());

    popover.setIsValidClose(true);
    QTest::mouseClick(shield, Qt::LeftButton, {}, QPoint(400, 300));
    serviceRunLoop();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(parent.shieldWindow(), nullptr);
}

TEST_F(KdWindowTest, TheCloseBlockRunsOnlyAfterAnAnimatedOpening) {
    struct Case {
        uint32_t systemVersion;
        bool animate;
        bool blockRuns;
    };
    const Case cases[] = {
        {0x10FF, true, true},
        {0x10FF, false, false}, // given with animate NO: never runs
        {0x104F, true, false},  // an old system shows at once and drops it
    };
    for (const Case& c : cases) {
        // Set anew in each round, before the child is created, because the override of the
        // previous case is still in force.
        KdWindow::setSystemVersionForTesting(c.systemVersion);
        KdWindow child;
        bool ran = false;
        KdWindow::beginModalWindow(
            {.window = &child, .parent = &parent, .animate = c.animate, .block = [&] { ran = true; }});
        serviceRunLoop();
        EXPECT_TRUE(child.isVisible());
        KdWindow::endModalWindow(&child);
        serviceRunLoop();
        EXPECT_FALSE(child.isVisible());
        // Read after the child has been closed, so a block that was merely postponed and ran
        // during closing would be caught too.
        EXPECT_EQ(ran, c.blockRuns) << std::hex << c.systemVersion << " animate " << c.animate;
    }
}

TEST_F(KdWindowTest, OnlyAWindowAtItsShieldAlphaIsAShield) {
    KdWindow child;
    qx::ui::addChildWindow(&parent, &child);
    EXPECT_EQ(parent.shieldWindow(), nullptr); // opacity 1, shield alpha 0
    // The child counts as a shield when its opacity equals its own shield alpha, so changing
    // either side can make or unmake one. A difference of 0.01 (0.26 against 0.25) already has to
    // break the match.
    child.setShildAlpha(0.25f);
    EXPECT_EQ(parent.shieldWindow(), &child);
    child.setAlpha(0.26);
    EXPECT_EQ(parent.shieldWindow(), nullptr);
    // The matching opacity comes back first, so that the mouse attribute alone can explain the
    // null result below.
    child.setAlpha(0.25f);
    child.setAttribute(Qt::WA_TransparentForMouseEvents);
    EXPECT_EQ(parent.shieldWindow(), nullptr); // ignores the mouse
    // The child dies at the end of this body while the parent lives on in the fixture, so the link
    // between them is cut first.
    qx::ui::removeChildWindow(&parent, &child);
}

TEST_F(KdWindowTest, AFocusedControlScrollsIntoViewOnlyWhenItIsHidden) {
    auto* scroll = new QScrollArea(&parent);
    scroll->setGeometry(0, 50, 300, 200);
    auto* document = new QWidget;
    document->resize(280, 1000);
    auto* top = new QLineEdit(document);
    top->setGeometry(10, 10, 100, 24);
    auto* low = new QLineEdit(document);
    low->setGeometry(10, 600, 100, 24);
    auto* near = new QLineEdit(document);
    near->setGeometry(10, 640, 100, 24);
    scroll->setWidget(document);
    scroll->show();
    // Lets the scroll area lay itself out. The scroll bar needs its range, about 1000 less the 200
    // visible, before it can take a value such as 600.
    QCoreApplication::processEvents();
    parent.setScrollView(scroll);

    // A hidden control is brought to the top edge of the view: the field at y 600 gives a scroll
    // value of 600. The view then shows roughly 600 to 800, which already holds the next field at
    // 640 to 664, so focusing that one must not scroll.
    ASSERT_TRUE(parent.makeFirstResponder(low));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 600);
    parent.makeFirstResponder(near); // already visible
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 600);
    parent.makeFirstResponder(top);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 10);
    parent.makeFirstResponder(button); // outside the document
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 10);
}

TEST_F(KdWindowTest, KitWindowsStayLightUnderADarkDesktopPalette) {
    const QPalette before = QApplication::palette();
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(0x2b, 0x2b, 0x2b)},
                                {QPalette::WindowText, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                {QPalette::Text, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Highlight, QColor(0x35, 0x84, 0xe4)}}) {
        dark.setColor(QPalette::All, role, colour);
    }
    // Set before the windows exist, so they are created under the dark palette and cannot have
    // kept light colours from earlier.
    QApplication::setPalette(dark);
    {
        KdWindow window;
        KdPopoverWindow popover;
        KdAlert alert;
        auto* field = new QLineEdit("Job 1", &window);
        auto* check = new QCheckBox("Open the folder", popover.contentView());
        auto* label = new QLabel("Save each scan as a PDF file.", popover.contentView());
        for (QWidget* w :
             std::initializer_list<QWidget*>{&window, field, check, label, alert.messageField()}) {
            const QPalette p = w->palette();
            // Lightness runs from 0 to 255. An inherited dark window colour would give 43 here and
            // fail, and the inherited text colour would give 238 where less than 60 is wanted.
            EXPECT_GT(p.color(QPalette::Window).lightness(), 200) << w->metaObject()->className();
            EXPECT_LT(p.color(QPalette::WindowText).lightness(), 60) << w->metaObject()->className();
            EXPECT_EQ(p.color(QPalette::Base), QColor(Qt::white)) << w->metaObject()->className();
            EXPECT_LT(p.color(QPalette::Text).lightness(), 60) << w->metaObject()->className();
            // Qt's own focus frames take the highlight: the skin's orange.
            EXPECT_EQ(p.color(QPalette::Highlight), QColor(0xff, 0xa2, 0x00)) << w->metaObject()->className();
        }
        // Painted, the field is white.
        field->resize(160, 24);
        const QImage painted = field->grab().toImage();
        // The point lies near the right end of the 160 pixel wide field, well past its short text,
        // so it reads the background.
        EXPECT_EQ(painted.pixelColor(150, 12), QColor(Qt::white));
        // A later change of the desktop's palette does not reach them either.
        QApplication::setPalette(before);
        // The dark palette was current before, so only the detour through the earlier one makes
        // this a real change for the widgets to resist.
        QApplication::setPalette(dark);
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
    }
    // Runs after the inner block has destroyed the windows; the palette belongs to the
    // application, and later tests would otherwise start dark.
    QApplication::setPalette(before);
}
