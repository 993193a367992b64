/*
 * Fades a window between zero and its resting opacity, then finishes on the main run loop.
 * fadeInOutWindow sets the start opacity, shows and raises the window, runs the fade and queues
 * animationDidEndByPerform, which either activates the window or hides it and queues its
 * close-complete block. The direction and a weak pointer to the window are the state the two
 * stages share.
 */
#include "KdWindowAnimation.h"

#include "KdFlatWindow.h"
#include "KdWindow.h"
#include "foundation/RunLoop.h"
#include "ui/Animator.h"

using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;

qreal KdWindowAnimation::restingAlpha(const QWidget* window) {
    if (const auto* flat = qobject_cast<const KdFlatWindow*>(window)) {
        return flat->baseAlpha();
    }
    return 1.0;
}

void KdWindowAnimation::setWindowAlpha(QWidget* window, qreal alpha) {
    if (auto* kd = qobject_cast<KdWindow*>(window)) {
        kd->setAlpha(alpha);
    } else if (window != nullptr) {
        window->setWindowOpacity(alpha);
    }
}

void KdWindowAnimation::fadeInOutWindow(bool fadeIn) {
    QWidget* window = mWindow;
    if (window == nullptr) {
        return;
    }
    const qreal resting = restingAlpha(window);
    setIsFadeInMode(fadeIn);
    const qreal from = fadeIn ? 0.0 : resting;
    // A closing fade starts from the resting opacity, whatever the window's opacity was before.
    setWindowAlpha(window, from);
    window->show();
    window->raise();
    qx::ui::Animator::fadeWindow(window, from, fadeIn ? resting : 0.0, qx::ui::kWindowFadeSeconds);
    animationDidEnd();
}

void KdWindowAnimation::animationDidEnd() {
    // The next pass of the main loop, also while a modal panel runs or a
    // control tracks the mouse.
    RunLoop::main().performAfterDelay(
        this, 0.0, [self = shared_from_this()] { self->animationDidEndByPerform(); }, RunLoopMode::Common);
}

void KdWindowAnimation::animationDidEndByPerform() {
    QWidget* window = mWindow;
    if (window == nullptr) {
        return;
    }
    if (mIsFadeInMode) {
        setWindowAlpha(window, restingAlpha(window));
        window->raise();
        window->activateWindow();
        return;
    }
    // Hidden first, so that restoring full opacity does not flash the window up again.
    window->hide();
    setWindowAlpha(window, 1.0); // ready to be shown again at full opacity
    if (auto* kd = qobject_cast<KdWindow*>(window)) {
        QPointer<KdWindow> target(kd);
        // A pass of its own, with the window as target so that its destructor can cancel the call.
        RunLoop::main().performAfterDelay(
            kd, 0.0,
            [target] {
                if (target) {
                    target->exeWindowCloseCompleteBlock();
                }
            },
            RunLoopMode::Common);
    }
}
