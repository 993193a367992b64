// The progress window: shown once as the main window's modal child in the
// screen's bottom-right corner, its texts only in a job state.
#include "ProcessWindowCntlr.h"

#include "KdAnimationImageView.h"
#include "KdFlatWindow.h"
#include "KdWindow.h"
#include "QtTestApp.h"
#include "ui/Animator.h"
#include "ui/Coordinates.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace pgw {
namespace {

// Runs the progress window against a real main window. The job state comes from state_ through a
// callback that reads it at each call, so a test changes the state by assigning the field.
class ProcessWindowTest : public qx::ui::test::QtTest {
protected:
    void SetUp() override {
        // Without animations the window has its final opacity and visibility as soon as a call
        // returns, which the checks right after it rely on.
        qx::ui::Animator::setAnimationsEnabled(false);
        main_ = new KdWindow();
        main_->resize(600, 400);
        main_->show();
        window_ = new KdFlatWindow();
        // build() has to come before the controller, since the animated image view passed below is
        // looked up in the content it creates.
        ProcessWindowCntlr::build(window_);
        cntlr_ = std::make_unique<ProcessWindowCntlr>(
            ProcessWindowCntlr::Parts{window_, window_->contentView()->findChild<KdAnimationImageView*>(),
                                      main_, nullptr, [this] { return state_; }});
    }
    void TearDown() override {
        // Takes the window off the main window's modal list before either is deleted. It does
        // nothing when the window is not up, so it suits tests that have already ended it.
        cntlr_->endProcWindow();
        cntlr_.reset();
        delete window_;
        delete main_;
    }

    int32_t state_ = 100;
    KdWindow* main_ = nullptr;
    KdFlatWindow* window_ = nullptr;
    std::unique_ptr<ProcessWindowCntlr> cntlr_;
};

TEST_F(ProcessWindowTest, ShowsOnceAsTheMainWindowsModalChildAndEndsOnce) {
    cntlr_->endProcWindow(); // not shown: nothing
    EXPECT_FALSE(cntlr_->isShown());
    cntlr_->startProcWindow();
    cntlr_->startProcWindow();
    EXPECT_TRUE(cntlr_->isShown());
    // Exactly one entry after two starts: the second must not attach the window again.
    EXPECT_EQ(main_->modalWindows(), QList<QWidget*>{window_});
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->contentView()->findChild<KdAnimationImageView*>()->isAnimating());
    EXPECT_FLOAT_EQ(float(window_->alpha()), 0.9f);

    cntlr_->endProcWindow();
    cntlr_->endProcWindow();
    EXPECT_FALSE(cntlr_->isShown());
    EXPECT_TRUE(main_->modalWindows().isEmpty());
    // The shield over the main window has to go with its last modal child, or the main window
    // would stay covered.
    EXPECT_EQ(main_->shieldWindow(), nullptr);
}

TEST_F(ProcessWindowTest, StandsThreePointsInFromTheScreensBottomRightCorner) {
    cntlr_->startProcWindow();
    const QRectF visible = qx::ui::visibleFrame(qx::ui::screenOf(window_));
    const QRectF frame = qx::ui::frameOf(window_);
    // QRectF::right() is x plus width, the true edge. The tolerance of one point leaves room for
    // rounding to whole window positions.
    EXPECT_NEAR(frame.right(), visible.right() - 3, 1);
    EXPECT_NEAR(frame.y(), visible.y() + 3, 1); // y-up: the bottom edge
}

TEST_F(ProcessWindowTest, TextsChangeOnlyInAScanOrOutputStateAndOnlyTheOnesGiven) {
    struct Case {
        int32_t state;
        bool written;
    };
    // The cases sit on the edges of the two ranges: 99 is out and 100 in, 104 is in, 150 lies
    // between them, 205 is in and 206 out.
    for (const Case c : {Case{0, false},
                         {99, false},
                         {100, true},
                         {104, true},
                         {150, false},
                         {203, true},
                         {205, true},
                         {206, false}}) {
        // 101 accepts texts, so each case starts from known ones whatever the case before it left
        // behind.
        state_ = 101;
        cntlr_->setStateInfoStrForProcWin(std::string("before"), std::string("info before"));
        state_ = c.state;
        cntlr_->setStateInfoStrForProcWin(std::string("after"), std::string("info after"));
        EXPECT_EQ(cntlr_->stateStr(), c.written ? "after" : "before") << c.state;
        EXPECT_EQ(cntlr_->infoStr(), c.written ? "info after" : "info before") << c.state;
    }
    state_ = 101;
    // No value and an empty string differ: std::nullopt leaves the text as it was, while an empty
    // string, as in the next call, clears it.
    cntlr_->setStateInfoStrForProcWin(std::string("Scanning: 3 pages received"), std::nullopt);
    EXPECT_EQ(cntlr_->stateStr(), "Scanning: 3 pages received");
    EXPECT_EQ(cntlr_->infoStr(), "info before");
    cntlr_->setStateInfoStrForProcWin(std::nullopt, std::string());
    EXPECT_EQ(cntlr_->stateStr(), "Scanning: 3 pages received");
    EXPECT_EQ(cntlr_->infoStr(), "");
}

} // namespace
} // namespace pgw
