// Fades one window in or out over a quarter of a second, then finishes: a
// faded-in window is made key, a faded-out one is ordered out, set back to
// full opacity, and its close-complete block runs. Each object serves one
// fade; the finishing step, performed on the main run loop in every mode,
// keeps it alive until it has run.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class KdWindowAnimation : public std::enable_shared_from_this<KdWindowAnimation> {
public:
    explicit KdWindowAnimation(QWidget* window) : mWindow(window) {}

    // Make with std::make_shared, start, and let go.
    void showWindowFrame() { fadeInOutWindow(true); }
    void closeWindowFrame() { fadeInOutWindow(false); }
    // Returns when the fade has run to its end.
    void fadeInOutWindow(bool fadeIn);

    void animationDidEnd();
    void animationDidEndByPerform();

    bool isFadeInMode() const { return mIsFadeInMode; }
    void setIsFadeInMode(bool fadeIn) { mIsFadeInMode = fadeIn; }

    // The opacity a window rests at: a flat window's base alpha, else 1.
    static qreal restingAlpha(const QWidget* window);
    // Sets a window's opacity, kept exactly by the kit's own windows.
    static void setWindowAlpha(QWidget* window, qreal alpha);

private:
    QPointer<QWidget> mWindow;
    bool mIsFadeInMode = false;
};
