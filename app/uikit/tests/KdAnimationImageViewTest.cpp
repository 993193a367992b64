/*
 * Drives the animated image view on a hand-moved clock, so frame timing is exact and no test
 * sleeps. A test sets an image and starts the animation. It then alternates between advancing the
 * clock and servicing the main run loop, because a new frame shows only when the loop runs with
 * the frame's time reached. Starting, stopping and hiding take effect through those same passes.
 */
#include "KdAnimationImageView.h"
#include "KdUI.h"
#include "QtTestApp.h"
#include "foundation/RunLoop.h"

#include <QTest>

#include <gtest/gtest.h>

using qx::foundation::ManualClock;
using qx::foundation::RunLoop;
using qx::ui::test::serviceRunLoop;

namespace {

class KdAnimationImageViewTest : public qx::ui::test::QtTest {
protected:
    void SetUp() override {
        RunLoop::main().setClock(clock);
        window.resize(100, 100);
        view = new KdAnimationImageView(&window);
        view->setGeometry(10, 10, 32, 32);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The main run loop is shared with other tests, so it gets the steady clock back before this
    // fixture's clock is destroyed.
    void TearDown() override { RunLoop::main().setClock(qx::foundation::Clock::steady()); }

    // Frames shown over `passes` frame times from now, a frame time being the
    // view's own (a 32-bit duration).
    std::vector<int> play(int passes) {
        // Widened from the view's float: 0.05f is slightly more than the double 0.05, so stepping
        // by the literal could fall just short of the next frame's time.
        const double frameTime = view->duration();
        std::vector<int> frames;
        // The first pass needs no clock advance, so play(6) moves the clock five times and returns
        // six frames.
        serviceRunLoop();
        frames.push_back(view->currentFrame());
        for (int i = 1; i < passes; ++i) {
            clock.advance(frameTime);
            serviceRunLoop();
            frames.push_back(view->currentFrame());
        }
        return frames;
    }

    static qx::ui::ImageRef animatedBitmap(int frames) {
        std::vector<QImage> images;
        for (int i = 0; i < frames; ++i) {
            QImage frame(32, 32, QImage::Format_ARGB32);
            // Five frames get reds from 0 to 160. An eighth frame would ask for 280, outside
            // QColor's range of 0 to 255.
            frame.fill(QColor(i * 40, 0, 0));
            images.push_back(frame);
        }
        auto image = std::make_shared<qx::ui::Image>(QSizeF(32, 32));
        image->addRepresentation(qx::ui::ImageRep::animated(images, 0.05));
        return image;
    }

    // Declared before the window, so it is destroyed after the window and the view, which the
    // window owns as its child.
    ManualClock clock{10.0};
    QWidget window;
    KdAnimationImageView* view = nullptr;
};

} // namespace

TEST_F(KdAnimationImageViewTest, AnAnimatedBitmapStepsThroughItsFramesFromOne) {
    view->setImage(animatedBitmap(5));
    EXPECT_TRUE(view->isGifFormat());
    EXPECT_EQ(view->frameCount(), 5);
    EXPECT_FLOAT_EQ(view->duration(), 0.05f);
    view->startThreadAnimation();
    // Frame 0 is already showing at the start, so the first pass moves to 1, and after 4 the count
    // wraps to 0.
    EXPECT_EQ(play(6), (std::vector<int>{1, 2, 3, 4, 0, 1}));
}

TEST_F(KdAnimationImageViewTest, TheSpinnerTurnsAtTenFramesASecond) {
    KdUI::load();
    KdUI::setupSpinnerImage();
    view->setImage(KdUI::imagePartsAtTag(0));
    EXPECT_FALSE(view->isGifFormat());
    EXPECT_EQ(view->frameCount(), 12);
    EXPECT_FLOAT_EQ(view->duration(), 0.1f);

    view->startThreadAnimation();
    view->startThreadAnimation(); // one animation per view
    const std::vector<int> frames = play(13);
    // Thirteen passes over twelve frames go once round and end on 1. A second running animation
    // would show up as skipped numbers.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}));
    clock.advance(view->duration() / 2); // half a frame: nothing new
    serviceRunLoop();
    EXPECT_EQ(view->currentFrame(), 1);

    // Setting the same image again keeps the position.
    view->setImage(KdUI::imagePartsAtTag(0));
    EXPECT_EQ(view->currentFrame(), 1);
}

TEST_F(KdAnimationImageViewTest, StoppingEndsAtTheNextPassAndOnlyThenAllowsAStart) {
    view->setImage(animatedBitmap(5));
    view->startThreadAnimation();
    serviceRunLoop();
    view->stopThreadAnimation();
    view->startThreadAnimation(); // the old animation is still finishing
    EXPECT_TRUE(view->isAnimating());
    clock.advance(view->duration());
    serviceRunLoop();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->currentFrame(), 1); // the finishing pass shows nothing new

    // Now that the old animation has ended, the start is accepted and goes on from frame 1 to 2
    // rather than from the beginning.
    view->startThreadAnimation();
    serviceRunLoop();
    EXPECT_EQ(view->currentFrame(), 2);
    view->hide(); // a view that cannot draw ends its animation at the next pass
    clock.advance(view->duration());
    serviceRunLoop();
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(KdAnimationImageViewTest, AnImageWithoutBitmapsKeepsTheTimingItHad) {
    view->setImage(animatedBitmap(5));
    view->setImage(std::make_shared<qx::ui::Image>(QSizeF(10, 10)));
    EXPECT_TRUE(view->isGifFormat()); // no representation to tell otherwise
    EXPECT_FLOAT_EQ(view->duration(), 0.05f);
    EXPECT_EQ(KdAnimationImageView::GetBitmapImage(nullptr), nullptr);
}
