// The document view of a scroll view of settings: a control inside it that
// takes the keyboard focus is scrolled into view a moment later, and a ring
// around the scroll view shows when the view itself has the focus.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QScrollArea;

// Draws the focus ring around the scroll view it holds.
class ComKelvarDevicesQxT72VJFocusRingView : public QWidget {
public:
    explicit ComKelvarDevicesQxT72VJFocusRingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ComKelvarDevicesQxT72VJScrollableView : public QWidget {
public:
    // The margin kept above and below a control scrolled into view.
    static constexpr int kFocusMargin = 26;
    // The ring's room on every side of the scroll view.
    static constexpr int kRingInset = 6;
    static constexpr int kFocusDelayMs = 100;

    explicit ComKelvarDevicesQxT72VJScrollableView(QWidget* parent = nullptr);
    ~ComKelvarDevicesQxT72VJScrollableView() override;

    // Inside a scroll view: wraps it in the ring view and starts following
    // the focus.  Nothing outside one, or a second time.
    void setup();
    // Stops following the focus.
    void terminate();
    // Scrolls the control with the focus into view when it lies inside and
    // is not wholly visible.
    void handleBecomeFirstResponder();

    QScrollArea* enclosingScrollView() const;
    ComKelvarDevicesQxT72VJFocusRingView* focusRingView() const { return mFocusRingView; }

private:
    friend class FocusFollower;
    void focusArrived();

    QPointer<ComKelvarDevicesQxT72VJFocusRingView> mFocusRingView;
    QTimer mPending;
    bool mFollowing = false;
};
