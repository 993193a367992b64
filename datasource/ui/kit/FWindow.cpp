/*
 * Keeps a window covered by a shield while modal children are open above it. beginModalWindow
 * shields the parent, lists the child there and attaches it to the shield; endModalWindow finds
 * the parent again through behindWindow and undoes those steps. behindWindow depends on the shared
 * registry that constructors and destructors maintain. The presence of a shield that isn't retired
 * also decides whether a window may become key or close.
 */
#include "FWindow.h"

#include "ui/ChildWindows.h"
#include "ui/WindowShield.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Every live window of the class, in the order they were made.
QList<ComKelvarDevicesQxT72FWindow*>& Windows() {
    static QList<ComKelvarDevicesQxT72FWindow*> windows;
    return windows;
}

} // namespace

void UseLightPalette(QWidget* window) {
    // Only the palette is kept: a style held here would outlive the module
    // each time a host unloads it.
    static const std::optional<QPalette> light = []() -> std::optional<QPalette> {
        // The created style belongs to the caller, so it is deleted here once its palette has been
        // copied. Without a Fusion style the result is empty and windows keep the palette they
        // have.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
        return fusion ? std::optional(fusion->standardPalette()) : std::nullopt;
    }();
    if (light)
        window->setPalette(*light);
}

void SetShieldWindow(QWidget* window) {
    if (window != nullptr && ShieldWindowOf(window) == nullptr)
        new qx::ui::WindowShield(window);
}

void RemoveShieldWindow(QWidget* window) {
    if (qx::ui::WindowShield* shield = ShieldWindowOf(window))
        shield->retire();
}

qx::ui::WindowShield* ShieldWindowOf(const QWidget* window) {
    qx::ui::WindowShield* shield = window != nullptr ? qx::ui::WindowShield::of(window) : nullptr;
    // A retired shield counts as none, so a window can get a new one while the old one is still
    // found on it.
    return shield != nullptr && !shield->isRetired() ? shield : nullptr;
}

ComKelvarDevicesQxT72FWindow::ComKelvarDevicesQxT72FWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags) {
    Windows().append(this);
}

ComKelvarDevicesQxT72FWindow::~ComKelvarDevicesQxT72FWindow() {
    // behindWindow dereferences every entry of the registry, so a window must leave it before it
    // is gone.
    Windows().removeAll(this);
}

void ComKelvarDevicesQxT72FWindow::beginModalWindow(QWidget* child, ComKelvarDevicesQxT72FWindow* parent) {
    if (child == nullptr)
        return;
    if (parent != nullptr) {
        // The shield has to exist before the child is attached, since the child is attached to the
        // shield and not to the parent itself.
        parent->setShieldWindow();
        parent->setModalWindow(child);
        qx::ui::addChildWindow(parent->shieldWindow(), child);
    }
    child->show();
    child->raise();
    child->activateWindow();
}

void ComKelvarDevicesQxT72FWindow::endModalWindow(QWidget* child, bool orderOut) {
    if (child == nullptr)
        return;
    // Call this while the child still exists: the parent's QPointer to it clears on destruction,
    // and the parent could then no longer be found from the child.
    if (ComKelvarDevicesQxT72FWindow* parent = behindWindow(child)) {
        parent->clearModalWindow(child);
        if (qx::ui::WindowShield* shield = parent->shieldWindow())
            qx::ui::removeChildWindow(shield, child);
        if (parent->modalWindows().isEmpty())
            parent->removeShieldWindow();
    }
    if (orderOut)
        child->hide();
}

ComKelvarDevicesQxT72FWindow* ComKelvarDevicesQxT72FWindow::behindWindow(const QWidget* child) {
    for (ComKelvarDevicesQxT72FWindow* window : Windows()) {
        if (window->modalWindows().contains(const_cast<QWidget*>(child)))
            return window;
    }
    return nullptr;
}

void ComKelvarDevicesQxT72FWindow::setModalWindow(QWidget* window) {
    // A child listed already keeps its place, so the list stays in the order in which children
    // were first added.
    if (window != nullptr && !modalWindows().contains(window))
        mModalWindows.append(window);
}

void ComKelvarDevicesQxT72FWindow::clearModalWindow(QWidget* window) {
    mModalWindows.removeAll(window);
}

QList<QWidget*> ComKelvarDevicesQxT72FWindow::modalWindows() const {
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : mModalWindows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

bool ComKelvarDevicesQxT72FWindow::canBecomeKeyWindow() const {
    return shieldWindow() == nullptr;
}

void ComKelvarDevicesQxT72FWindow::closeEvent(QCloseEvent* event) {
    // A shielded window waits for its modal children or the scan to end.
    if (!canBecomeKeyWindow()) {
        event->ignore();
        if (mRefusedCloseHandler)
            mRefusedCloseHandler();
        return;
    }
    QWidget::closeEvent(event);
    if (mCloseHandler)
        mCloseHandler();
}

bool ComKelvarDevicesQxT72FWindow::event(QEvent* event) {
    // The newest modal child comes to the top when one of them is activated.
    if (event->type() == QEvent::WindowActivate && mModalWindows.size() >= 2) {
        // mModalWindows may still hold cleared pointers, so its size can be 2 while no child is
        // left; back() on the empty list would be invalid.
        QWidget* newest = modalWindows().isEmpty() ? nullptr : modalWindows().back();
        if (newest != nullptr)
            newest->raise();
    }
    return QWidget::event(event);
}
