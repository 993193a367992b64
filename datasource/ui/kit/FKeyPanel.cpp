/*
 * Sets up a tool window that can refuse keyboard focus and lets a handler veto its closing.
 */
#include "FKeyPanel.h"

#include <QCloseEvent>

ComKelvarDevicesQxT72FKeyPanel::ComKelvarDevicesQxT72FKeyPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {}

void ComKelvarDevicesQxT72FKeyPanel::setBecomesKeyOnlyIfNeeded(bool onlyIfNeeded) {
    mOnlyIfNeeded = onlyIfNeeded;
    setAttribute(Qt::WA_ShowWithoutActivating, onlyIfNeeded);
    // Read before the flag changes, because isVisible() would answer false afterwards. A panel
    // that was hidden stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, onlyIfNeeded);
    // Changing a window flag hides the window.
    if (visible)
        show();
}

void ComKelvarDevicesQxT72FKeyPanel::closeEvent(QCloseEvent* event) {
    // Without a handler the panel just closes.
    if (mCloseHandler && !mCloseHandler()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
