/*
 * Checks the end state Animator reaches with animations on and off, what runs while it blocks, and
 * that another thread changes nothing. The fixture has one view to move, one to show and one to
 * hide, and changes() bundles the three for a single run. Zero-delay timers serve as probes: one
 * that has fired by the time a call returns has fired inside it. The animation switch and the
 * compositor answer outlive a test, so they are put back.
 */
#include "ui/Animator.h"
#include "QtTestApp.h"
#include "foundation/RunLoop.h"
#include "ui/Coordinates.h"
#include "ui/RunLoopBridge.h"
#include "ui/WindowShape.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

using namespace qx::ui;
using qx::foundation::RunLoopMode;

namespace {

class AnimatorTest : public test::QtTest {
protected:
    void SetUp() override {
        parent.resize(300, 200);
        moving = new QWidget(&parent);
        appearing = new QWidget(&parent);
        vanishing = new QWidget(&parent);
        // Hidden before the parent is shown, so that showing the parent leaves it hidden.
        appearing->hide();
        parent.show();
    }
    void TearDown() override { Animator::setAnimationsEnabled(false); }

    std::vector<ViewAnimation> changes() const {
        return {{moving, QRectF(0, 0, 10, 10), QRectF(100, 50, 80, 40), ViewAnimation::Effect::None},
                {appearing, std::nullopt, std::nullopt, ViewAnimation::Effect::FadeIn},
                {vanishing, std::nullopt, std::nullopt, ViewAnimation::Effect::FadeOut}};
    }
    void expectEndState() const {
        EXPECT_EQ(frameOf(moving), QRectF(100, 50, 80, 40));
        EXPECT_TRUE(appearing->isVisible());
        EXPECT_TRUE(vanishing->isHidden());
        // The fade must not leave its graphics effect on the view.
        EXPECT_EQ(appearing->graphicsEffect(), nullptr);
    }

    QWidget parent;
    QWidget* moving = nullptr;
    QWidget* appearing = nullptr;
    QWidget* vanishing = nullptr;
};

} // namespace

TEST_F(AnimatorTest, SwitchedOffEveryChangeTakesItsEndStateAtOnce) {
    // No switch is set here, so this relies on animations being off.
    Animator::run(changes());
    expectEndState();

    QWidget window;
    Animator::fadeWindow(&window, 0.0, 0.5);
    EXPECT_NEAR(window.windowOpacity(), 0.5, 1.0 / 255); // Qt keeps opacity in 8 bits
}

TEST_F(AnimatorTest, ARunningAnimationBlocksAndLetsNoRunLoopWorkIn) {
    Animator::setAnimationsEnabled(true);
    // Starts as Default, so a timer that never fires fails the kNoRunLoopMode check below.
    RunLoopMode modeInside = RunLoopMode::Default;
    QTimer::singleShot(0, [&] { modeInside = RunLoopBridge::instance()->currentMode(); });
    Animator::run(changes(), 0.02);
    expectEndState();
    EXPECT_EQ(modeInside, kNoRunLoopMode);
    EXPECT_EQ(RunLoopBridge::instance()->currentMode(), RunLoopMode::Default);

    QWidget window;
    window.show();
    Animator::fadeWindow(&window, 0.0, 0.5, 0.02);
    EXPECT_NEAR(window.windowOpacity(), 0.5, 1.0 / 255); // Qt keeps opacity in 8 bits
}

TEST_F(AnimatorTest, OnlyTheGuiThreadChangesViews) {
    const QRect before = moving->geometry();
    std::thread worker([&] {
        Animator::run(changes());
        Animator::fadeWindow(&parent, 1.0, 0.2);
    });
    // The GUI thread waits here, so the checks below do not race with the worker.
    worker.join();
    EXPECT_EQ(moving->geometry(), before);
    EXPECT_TRUE(appearing->isHidden());
    EXPECT_DOUBLE_EQ(parent.windowOpacity(), 1.0);
}

TEST_F(AnimatorTest, WithoutACompositorAFadeWaitsForNothing) {
    Animator::setAnimationsEnabled(true);
    QWidget window;
    window.show();
    for (bool compositor : {false, true}) {
        setCompositorForTesting(compositor);
        // The run loop's work gets in only while a fade blocks.
        bool ranInside = false;
        QTimer::singleShot(0, [&] { ranInside = true; });
        Animator::fadeWindow(&window, 0.0, 1.0, 0.05);
        EXPECT_EQ(ranInside, compositor) << "compositor " << compositor;
        EXPECT_NEAR(window.windowOpacity(), 1.0, 1.0 / 255);
        // With no compositor the timer is still pending; it must run before ranInside, which it
        // holds by reference, goes out of scope.
        QCoreApplication::processEvents();
    }
    setCompositorForTesting(std::nullopt);
}
