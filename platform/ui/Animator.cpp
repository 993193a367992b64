#include "ui/Animator.h"

#include "ui/Coordinates.h"
#include "ui/GuiThread.h"
#include "ui/RunLoopBridge.h"
#include "ui/WindowShape.h"

#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWindow>

#include <atomic>

namespace qx::ui {

namespace {

std::atomic<bool> sAnimationsEnabled{true};

// An animation whose target goes away mid-way may never report its end; the
// loop gives up this long after the planned end.
constexpr int kOverrunMs = 1000;

QPropertyAnimation* easedAnimation(QObject* target, const QByteArray& property, const QVariant& from,
                                   const QVariant& to, double seconds, QAnimationGroup* group) {
    auto* animation = new QPropertyAnimation(target, property, group);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(static_cast<int>(seconds * 1000.0));
    animation->setEasingCurve(QEasingCurve::InOutSine);
    group->addAnimation(animation);
    return animation;
}

// Runs `animation` to its end in a loop of its own that takes no user input
// and, through the mode it pushes, services no run-loop work.
void runBlocking(QAbstractAnimation& animation, double seconds) {
    ScopedRunLoopMode blocking(kNoRunLoopMode);
    QEventLoop loop;
    QObject::connect(&animation, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(static_cast<int>(seconds * 1000.0) + kOverrunMs, &loop, &QEventLoop::quit);
    animation.start();
    if (animation.state() != QAbstractAnimation::Stopped) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

// A window just shown is mapped by the window manager a little later.
constexpr int kExposeWaitMs = 500;

bool waitUntilExposed(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (handle == nullptr) {
        return false;
    }
    if (handle->isExposed()) {
        return true;
    }
    ScopedRunLoopMode blocking(kNoRunLoopMode);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, handle] {
        if (handle->isExposed()) {
            loop.quit();
        }
    });
    poll.start(5);
    QTimer::singleShot(kExposeWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return handle->isExposed();
}

void applyEnd(const ViewAnimation& a) {
    if (a.view.isNull()) {
        return;
    }
    if (a.endFrame) {
        setFrame(a.view, *a.endFrame);
    }
    if (a.effect == ViewAnimation::Effect::FadeIn) {
        a.view->show();
    } else if (a.effect == ViewAnimation::Effect::FadeOut) {
        a.view->hide();
    }
}

} // namespace

void Animator::setAnimationsEnabled(bool enabled) {
    sAnimationsEnabled = enabled;
}

bool Animator::animationsEnabled() {
    return sAnimationsEnabled;
}

void Animator::run(const std::vector<ViewAnimation>& animations, double seconds) {
    if (!isGuiThread()) {
        return;
    }
    if (!sAnimationsEnabled || seconds <= 0.0) {
        for (const ViewAnimation& a : animations) {
            applyEnd(a);
        }
        return;
    }
    QParallelAnimationGroup group;
    std::vector<QPointer<QWidget>> faded;
    for (const ViewAnimation& a : animations) {
        QWidget* view = a.view.data();
        if (view == nullptr) {
            continue;
        }
        if (a.startFrame) {
            setFrame(view, *a.startFrame);
        }
        if (a.endFrame) {
            const QWidget* parent = view->parentWidget();
            const QRect end = view->isWindow()
                                  ? screenRectToQt(*a.endFrame).toRect()
                                  : flipRect(*a.endFrame, parent != nullptr ? parent->height() : 0).toRect();
            easedAnimation(view, "geometry", view->geometry(), end, seconds, &group);
        }
        if (a.effect != ViewAnimation::Effect::None && !view->isWindow()) {
            const bool in = a.effect == ViewAnimation::Effect::FadeIn;
            auto* effect = new QGraphicsOpacityEffect(view);
            effect->setOpacity(in ? 0.0 : 1.0);
            view->setGraphicsEffect(effect);
            if (in) {
                view->show();
            }
            easedAnimation(effect, "opacity", in ? 0.0 : 1.0, in ? 1.0 : 0.0, seconds, &group);
            faded.emplace_back(view);
        }
    }
    runBlocking(group, seconds);
    for (const QPointer<QWidget>& view : faded) {
        if (!view.isNull()) {
            view->setGraphicsEffect(nullptr);
        }
    }
    for (const ViewAnimation& a : animations) {
        applyEnd(a);
    }
}

void Animator::fadeWindow(QWidget* window, qreal from, qreal to, double seconds) {
    if (window == nullptr || !isGuiThread()) {
        return;
    }
    // Without a compositor an opacity shows nothing: no one waits for it.
    if (sAnimationsEnabled && seconds > 0.0 && window->isVisible() && compositorRunning()) {
        window->setWindowOpacity(from);
        // The clock starts with the first frame the window shows, and that
        // frame has its content, not an empty backing store.
        if (waitUntilExposed(window)) {
            window->repaint();
            QParallelAnimationGroup group;
            easedAnimation(window, "windowOpacity", from, to, seconds, &group);
            runBlocking(group, seconds);
        }
    }
    window->setWindowOpacity(to);
}

} // namespace qx::ui
