/*
 * Exercises the child-window list and the shield with real widgets and events. The fixture's
 * parent holds a button, a line edit and a wheel counter, one for each kind of input tried on the
 * guard. Events go straight to these controls, past the shield lying above them, so the
 * application-wide filter has to stop them. Sending the same input again once the shield is gone
 * shows that the controls do react.
 */
#include "QtTestApp.h"
#include "ui/ChildWindows.h"
#include "ui/WindowShield.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace qx::ui;

namespace {

class WheelCounter : public QWidget {
public:
    using QWidget::QWidget;
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        event->accept();
    }
};

class ShieldTest : public test::QtTest {
protected:
    void SetUp() override {
        parent.setGeometry(100, 100, 400, 300);
        button = new QPushButton("Scan", &parent);
        button->setGeometry(10, 10, 100, 30);
        field = new QLineEdit(&parent);
        field->setGeometry(10, 50, 100, 30);
        wheelTarget = new WheelCounter(&parent);
        wheelTarget->setGeometry(10, 90, 100, 30);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }

    QWidget parent;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    WheelCounter* wheelTarget = nullptr;
};

} // namespace

TEST_F(ShieldTest, ChildWindowsKeepTheirOrderAndMoveWithTheirParent) {
    QWidget first;
    QWidget second;
    first.setGeometry(150, 150, 50, 50);
    second.setGeometry(300, 120, 50, 50);
    addChildWindow(&parent, &first);
    addChildWindow(&parent, &second);
    addChildWindow(&parent, &first); // already there
    // The repeated add neither duplicates the first window nor moves it to the back.
    EXPECT_EQ(childWindows(&parent), (QList<QWidget*>{&first, &second}));
    EXPECT_EQ(parentWindowOf(&second), &parent);

    parent.move(parent.pos() + QPoint(20, -10));
    QCoreApplication::processEvents();
    // Each child moves by the parent's (20, -10): 150 + 20 = 170 and 150 - 10 = 140.
    EXPECT_EQ(first.geometry().topLeft(), QPoint(170, 140));
    EXPECT_EQ(second.geometry().topLeft(), QPoint(320, 110));

    removeChildWindow(&parent, &first);
    EXPECT_EQ(childWindows(&parent), QList<QWidget*>{&second});
    EXPECT_EQ(parentWindowOf(&first), nullptr);
}

TEST_F(ShieldTest, AShieldedWindowDropsInputUntilTheShieldGoes) {
    QSignalSpy clicks(button, &QPushButton::clicked);
    int shieldClicks = 0;
    // Also a Qt child of parent; deleting it first takes it out of parent's children, so it is not
    // deleted twice.
    auto shield = std::make_unique<WindowShield>(&parent);
    shield->setClickHandler([&] { ++shieldClicks; });
    EXPECT_EQ(WindowShield::of(&parent), shield.get());
    EXPECT_EQ(shield->geometry(), parent.rect());

    // Sent straight at the parent's controls: the guard drops them.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A);
    QWheelEvent wheel(QPointF(5, 5), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() runs the application's event filters before the widget sees the event.
    QApplication::sendEvent(wheelTarget, &wheel);
    EXPECT_EQ(wheelTarget->wheels, 0);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(field->text().isEmpty());

    // A click where the button is lands on the shield above it.
    QTest::mouseClick(shield.get(), Qt::LeftButton, {}, button->geometry().center());
    // Shield and parent share one origin, so the button's centre (59, 24) is the same point on
    // both. The handler runs on the press alone, hence one call per click.
    EXPECT_EQ(shieldClicks, 1);

    shield.reset();
    EXPECT_EQ(WindowShield::of(&parent), nullptr);
    EXPECT_TRUE(childWindows(&parent).isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A);
    QApplication::sendEvent(wheelTarget, &wheel);
    EXPECT_EQ(wheelTarget->wheels, 1);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(field->text(), "a");
}

TEST_F(ShieldTest, TheShieldFollowsItsWindowAndItsModalChildStaysUsable) {
    WindowShield shield(&parent);
    QLineEdit child;
    addChildWindow(&shield, &child);
    child.show();
    // The child is a window of its own with no shield, so the guard lets its keys through.
    QTest::keyClick(&child, Qt::Key_B);
    EXPECT_EQ(child.text(), "b");

    parent.resize(500, 350);
    EXPECT_EQ(shield.geometry(), parent.rect());

    // Activating the parent hands activation on to its newest modal child.
    parent.activateWindow();
    // The guard activates the child from a zero timer and the window system answers later, so this
    // polls for up to 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child.isActiveWindow(); }, 5000));
}
