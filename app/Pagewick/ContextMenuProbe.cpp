/*
 * Sends a context-menu event to a browser's viewport and uses a zero-delay timer to inspect and
 * close the menu from inside its own event loop.
 */
#include "ContextMenuProbe.h"

#include "KdIBView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

namespace pgw {

bool rightClickWithMenu(KdIBView* browser, QPoint at, const std::function<void(QMenu*)>& whileUp) {
    if (!browser) {
        return false;
    }
    bool shown = false;
    // Runs inside the menu's own event loop, once it is up.
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        shown = true;
        if (whileUp) {
            whileUp(menu);
        }
        // A submenu the look opened goes first.
        for (int depth = 0; depth < 8; ++depth) {
            auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!top) {
                break;
            }
            top->close();
        }
    });
    // Started before the event is sent, because sendEvent may not return until the menu has
    // closed.
    look.start(0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, browser->viewport()->mapToGlobal(at));
    QApplication::sendEvent(browser->viewport(), &event);
    // Gives the timer a chance to fire when no menu ran a loop of its own, while the locals it
    // captures still exist.
    QApplication::processEvents();
    return shown;
}

} // namespace pgw
