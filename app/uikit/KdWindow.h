// The application's own window. It presents other windows as modal children
// without a modal loop: the parent gets a shield (see ui/WindowShield.h) as
// its child window, the shown window becomes a child of the shield, and the
// parent takes no input until its last modal child is gone. It also opens
// and closes windows with a fade, runs a completion block once an animated
// window has closed, and scrolls a focused control into view.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class KdWindow : public QWidget {
    Q_OBJECT

public:
    using CloseCompleteBlock = std::function<void()>;

    explicit KdWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~KdWindow() override;

    struct BeginModalWindowArgs {
        QWidget* window = nullptr;
        KdWindow* parent = nullptr; // none: the window is simply shown
        bool animate = false;
        QRectF fromFrame{}; // accepted and not used
        CloseCompleteBlock block{};
    };

    // Class operations.
    // The kit's window whose modal list holds `window`, or null.
    static KdWindow* behindWindow(const QWidget* window);
    // Shows the window modally over its parent, fading it in when asked; the
    // block then runs after its animated close.
    static void beginModalWindow(const BeginModalWindowArgs& args);
    // Ends a modal child; with `orderOut` it fades out, else it stays as it is.
    static void endModalWindow(QWidget* window, bool orderOut = true);
    // Puts a new shield over `window`; it does not look for one already there.
    static void setShieldWindow(QWidget* window, bool includeFrame);
    static void removeShieldWindow(QWidget* window);
    // The first child window whose opacity equals its shield alpha exactly
    // and that takes mouse events, or null.
    static QWidget* shieldWindow(const QWidget* window);
    // Shows a window without a parent, fading it in when `animate`.
    static void beginOpenWindow(QWidget* window, bool animate, CloseCompleteBlock block);
    // Fades a window out; its close-complete block runs afterwards.
    static void endCloseWindow(QWidget* window);

    // The windows shown modally over this one, in the order they came.
    QList<QWidget*> modalWindows() const;
    void setModalWindow(QWidget* window);
    void clearModalWindow(QWidget* window);
    QWidget* shieldWindow() const { return shieldWindow(this); }
    void setShieldWindow(bool includeFrame);
    void removeShieldWindow() { removeShieldWindow(this); }

    // The opacity, kept exactly (Qt rounds a window's opacity to 8 bits).
    qreal alpha() const { return mAlpha; }
    void setAlpha(qreal alpha);
    // The opacity at which this window counts as a shield; also sets it.
    float shildAlpha() const { return mShildAlpha; }
    void setShildAlpha(float alpha);
    // The resting opacity of a flat window; the current opacity stays.
    float baseAlpha() const { return mBaseAlpha; }
    void setBaseAlpha(float alpha) { mBaseAlpha = alpha; }
    bool isValidClose() const { return mIsValidClose; }
    void setIsValidClose(bool valid) { mIsValidClose = valid; }
    CloseCompleteBlock windowCloseCompleteBlock() const { return mWindowCloseCompleteBlock; }
    void setWindowCloseCompleteBlock(CloseCompleteBlock block) {
        mWindowCloseCompleteBlock = std::move(block);
    }
    // Runs the close-complete block once, if there is one.
    void exeWindowCloseCompleteBlock();

    // No window with a shield may become key (the shield hands activation on).
    virtual bool canBecomeKeyWindow() const;

    // Sets the frame (y-up, on the screen) as given, also off the screen
    // (nothing in Qt pulls it back); `animate` moves it there in 0.2 s.
    void setFrame(const QRectF& frame, bool display, bool animate);

    // The scroll area whose focused controls are scrolled into view.
    void setScrollView(QScrollArea* scrollView) { mScrollView = scrollView; }
    // Gives `responder` the focus, then scrolls it into view when it lies in
    // the scroll area's document and is not wholly visible.
    bool makeFirstResponder(QWidget* responder);

    // The operating system's version in BCD; fades of modal children need
    // 0x1050 or later. Tests may change it.
    static uint32_t systemVersion();
    static void setSystemVersionForTesting(uint32_t version);

private:
    void scrollIntoView(QWidget* responder);
    void startObservingModalWindows();
    void stopObservingModalWindows();

    QList<QPointer<QWidget>> mModalWindows;
    bool mIsValidClose = false;
    QPointer<QScrollArea> mScrollView;
    float mShildAlpha = 0.0f;
    float mBaseAlpha = 1.0f;
    qreal mAlpha = 1.0;
    CloseCompleteBlock mWindowCloseCompleteBlock;
    QMetaObject::Connection mKeyWindowObservation;
};
