// Blocking view and window animations, eased in and out. The call returns when
// the animation has run to its end; meanwhile user input waits and the run
// loop services nothing. With animations switched off (tests) every change
// takes its end state at once.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

namespace qx::ui {

inline constexpr double kViewAnimationSeconds = 0.2;
inline constexpr double kWindowFadeSeconds = 0.25;

struct ViewAnimation {
    enum class Effect { None, FadeIn, FadeOut };

    QPointer<QWidget> view;
    // y-up frames in the superview (on the screen for windows); a missing
    // start is the current frame, a missing end leaves the frame alone.
    std::optional<QRectF> startFrame;
    std::optional<QRectF> endFrame;
    // A fade-in shows a hidden view, a fade-out hides it at the end.
    Effect effect = Effect::None;
};

class Animator {
public:
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // Runs all entries together. GUI thread only; elsewhere it does nothing.
    static void run(const std::vector<ViewAnimation>& animations, double seconds = kViewAnimationSeconds);

    // Fades the opacity of `window` from `from` to `to`; it ends at `to`.
    static void fadeWindow(QWidget* window, qreal from, qreal to, double seconds = kWindowFadeSeconds);
};

} // namespace qx::ui
