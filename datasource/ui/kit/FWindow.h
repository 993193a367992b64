// The source's window class: it presents modal child windows over a shield
// that swallows input meant for it, and cannot become key while shielded.
// Palettes and panels that are no such window get their shields through the
// free functions below.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qx::ui {
class WindowShield;
}

// A shield over window (its whole client area: the window manager's frame is
// not ours to cover); nothing when it has one.
void SetShieldWindow(QWidget* window);
// Takes the shield off; nothing without one.
void RemoveShieldWindow(QWidget* window);
qx::ui::WindowShield* ShieldWindowOf(const QWidget* window);

// The source's windows paint light whatever the desktop's theme: its artwork
// and texts are made for a light window.
void UseLightPalette(QWidget* window);

class ComKelvarDevicesQxT72FWindow : public QWidget {
public:
    explicit ComKelvarDevicesQxT72FWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~ComKelvarDevicesQxT72FWindow() override;

    // Shows child modally over parent: the parent gets a shield (unless it
    // has one), lists the child, and the child comes to the front as key.
    static void beginModalWindow(QWidget* child, ComKelvarDevicesQxT72FWindow* parent);
    // The child leaves its parent's list; the last one takes the shield with
    // it.  With orderOut the child is hidden.
    static void endModalWindow(QWidget* child, bool orderOut = true);
    // The window that lists child among its modal windows, or null.
    static ComKelvarDevicesQxT72FWindow* behindWindow(const QWidget* child);

    void setModalWindow(QWidget* window);
    void clearModalWindow(QWidget* window);
    QList<QWidget*> modalWindows() const;

    qx::ui::WindowShield* shieldWindow() const { return ShieldWindowOf(this); }
    void setShieldWindow() { SetShieldWindow(this); }
    void removeShieldWindow() { RemoveShieldWindow(this); }

    // No key or main window while a shield covers it.
    bool canBecomeKeyWindow() const;
    bool canBecomeMainWindow() const { return canBecomeKeyWindow(); }

    // Runs when the user closes the window (its close button or close()).
    void setCloseHandler(std::function<void()> handler) { mCloseHandler = std::move(handler); }
    // Runs instead when a close is refused because a shield covers the window.
    void setRefusedCloseHandler(std::function<void()> handler) { mRefusedCloseHandler = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<QPointer<QWidget>> mModalWindows;
    std::function<void()> mCloseHandler;
    std::function<void()> mRefusedCloseHandler;
};
