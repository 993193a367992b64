// The shield over a window that presents modal children: a transparent view
// covering the window. While it exists the window drops mouse, key, wheel and
// shortcut events and hands activation on to its newest modal child; a click
// on the shield goes to its click handler instead (that is how a click beside
// a popover reaches the popover's closing rule). It is the first child window
// of its window (see ChildWindows.h); the modal children are its own children.
#pragma once

#include <QWidget>

#include <functional>

namespace qx::ui {

class WindowShield : public QWidget {
    Q_OBJECT

public:
    // Covers `window` (its whole client area; a window manager's frame is
    // not ours to cover) and starts shielding it.
    explicit WindowShield(QWidget* window);
    ~WindowShield() override;

    // The first shield among the child windows of `window`, or null.
    static WindowShield* of(const QWidget* window);
    QWidget* shieldedWindow() const { return window_; }

    void setClickHandler(std::function<void()> handler) { clickHandler_ = std::move(handler); }

    // Stops shielding: the window takes input again at once, but the shield
    // stays on top until the click that ended the modal state is over (the
    // press may still be on its way when the window manager activated the
    // window first), so that click reaches nothing under it; then it goes.
    void retire();
    bool isRetired() const { return retired_; }

    // Installs the application-wide event guard; once, on the GUI thread.
    static void installGuard();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void()> clickHandler_;
    bool retired_ = false;
    bool pressSeen_ = false;
};

} // namespace qx::ui
