/*
 * Plays a multi-frame image in a widget by rescheduling one callback on the main run loop. The
 * image's first representation decides the mode: either it keeps its own frame position, or the
 * view steps through the image's representations with mCurrentFrame. Starting queues a first pass,
 * and each pass advances, repaints and queues the next one until stopping clears mThreadRunning or
 * the view can no longer draw. These members have no lock, so the calls belong on the GUI thread.
 */
#include "KdAnimationImageView.h"

#include "foundation/RunLoop.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;

namespace {
// A pass never follows the last sooner than this, so an image without a
// frame duration cannot keep the GUI thread busy.
constexpr double kShortestPass = 0.01;
} // namespace

KdAnimationImageView::KdAnimationImageView(QWidget* parent) : QWidget(parent) {}

KdAnimationImageView::~KdAnimationImageView() {
    stopThreadAnimation();
    // A queued pass captures this, so clearing the flag is not enough: the pass must be cancelled
    // before the view is gone.
    RunLoop::main().cancelPerforms(this);
}

qx::ui::ImageRepRef KdAnimationImageView::GetBitmapImage(const qx::ui::ImageRef& image) {
    // Every representation of our images is a bitmap.
    if (!image || image->representations().empty()) {
        return nullptr;
    }
    return image->representations().front();
}

void KdAnimationImageView::setImage(qx::ui::ImageRef image) {
    if (image == mImage) {
        return;
    }
    mImage = std::move(image);
    // Must come before the count below, because it settles mIsGifFormat from the new
    // representation.
    setImageRep(GetBitmapImage(mImage));
    if (!mIsGifFormat) {
        mFrameCount = mImage ? static_cast<int>(mImage->representations().size()) : 0;
    }
    update();
}

void KdAnimationImageView::setImageRep(qx::ui::ImageRepRef rep) {
    if (rep == mImageRep) {
        return;
    }
    mImageRep = std::move(rep);
    if (!mImageRep) {
        return;
    }
    if (const std::optional<double> duration = mImageRep->currentFrameDuration()) {
        mDuration = static_cast<float>(*duration);
    }
    if (const std::optional<int> count = mImageRep->frameCount()) {
        mIsGifFormat = true;
        mFrameCount = *count;
    } else {
        mIsGifFormat = false;
    }
}

int KdAnimationImageView::currentFrame() const {
    if (mIsGifFormat) {
        return mImageRep ? mImageRep->currentFrame().value_or(0) : 0;
    }
    return mCurrentFrame;
}

void KdAnimationImageView::incrementCurrentFrame() {
    if (mIsGifFormat) {
        if (mImageRep) {
            const std::optional<int> current = mImageRep->currentFrame();
            // A representation that reports no position counts as standing at frame 0, so it moves
            // to 1. With 3 frames, frame 2 gives 3, which wraps to 0.
            int next = current ? *current + 1 : 1;
            if (next >= mFrameCount) {
                next = 0;
            }
            mImageRep->setCurrentFrame(next);
        }
        return;
    }
    mCurrentFrame = mCurrentFrame + 1 < mFrameCount ? mCurrentFrame + 1 : 0;
}

void KdAnimationImageView::paintEvent(QPaintEvent*) {
    if (!mImage) {
        return;
    }
    QPainter p(this);
    if (mIsGifFormat) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        mImage->draw(p, QRectF(rect()));
        return;
    }
    const auto& reps = mImage->representations();
    // setImage keeps the position, so it can lie past the end of a shorter image: index 7 with 4
    // representations paints nothing until the next pass wraps it to 0.
    if (mCurrentFrame >= 0 && static_cast<size_t>(mCurrentFrame) < reps.size()) {
        const qx::ui::ImageRepRef& frame = reps[static_cast<size_t>(mCurrentFrame)];
        frame->draw(p, QRectF(QPointF(), frame->size()));
    }
}

bool KdAnimationImageView::canDraw() const {
    return isVisible() && window() != this && updatesEnabled();
}

void KdAnimationImageView::startThreadAnimation() {
    // Lets just one chain of passes exist; a second chain would advance the frames twice as fast.
    if (mIsInvalidDetach) {
        return;
    }
    mIsInvalidDetach = true;
    mThreadRunning = true;
    RunLoop::main().performAfterDelay(
        this, 0.0, [this] { performAnimation(); }, RunLoopMode::Common);
}

void KdAnimationImageView::stopThreadAnimation() {
    mThreadRunning = false;
}

void KdAnimationImageView::performAnimation() {
    if (!mThreadRunning) {
        finishAnimation();
        return;
    }
    incrementCurrentFrame();
    // Hiding the view ends the animation, and showing it again does not resume it:
    // startThreadAnimation has to be called anew.
    if (!canDraw()) {
        mThreadRunning = false;
        finishAnimation();
        return;
    }
    repaint();
    RunLoop::main().performAfterDelay(
        this, std::max<double>(mDuration, kShortestPass), [this] { performAnimation(); },
        RunLoopMode::Common);
}

void KdAnimationImageView::finishAnimation() {
    mIsInvalidDetach = false;
}

void KdAnimationImageView::changeEvent(QEvent* event) {
    // Leaving its window stops the animation.
    if (event->type() == QEvent::ParentChange && window() == this) {
        stopThreadAnimation();
    }
    QWidget::changeEvent(event);
}
