/*
 * Decides whether a window needs a mask and cuts one from a path. applyWindowShape() asks
 * compositorRunning() on each call, which takes a test's answer first and queries the X server
 * only on the xcb platform. The mask is a bitmap of the window's size at that moment, so a resized
 * window needs another call.
 */
#include "ui/WindowShape.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPathStroker>
#include <QWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace qx::ui {

namespace {

// -1 asks the display, 0 and 1 are a test's answer.
std::atomic<int> sCompositorForTesting{-1};

bool x11CompositorRunning() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    int screen = 0;
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr) {
        char* host = nullptr;
        int number = 0;
        // A display of ":0.1" gives screen 1 and so the name _NET_WM_CM_S1; one that cannot be
        // parsed counts as screen 0.
        if (xcb_parse_display(display, &host, &number, &screen) == 0) {
            screen = 0;
        }
        std::free(host);
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // The 1 asks for an existing atom only: if the name was never registered, the answer is none
    // and there can be no owner.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (atom == nullptr) {
        return false;
    }
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
        // xcb replies are malloc memory that the caller must release; free() takes null as well.
        std::free(owner);
    }
    std::free(atom);
    return owned;
}

} // namespace

bool compositorRunning() {
    const int forced = sCompositorForTesting;
    if (forced >= 0) {
        return forced == 1;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return x11CompositorRunning();
    }
    return true;
}

void setCompositorForTesting(std::optional<bool> running) {
    sCompositorForTesting = running ? (*running ? 1 : 0) : -1;
}

void applyWindowShape(QWidget* window, const QPainterPath& shape) {
    if (window == nullptr) {
        return;
    }
    // An empty shape drops the mask as well, leaving the window whole.
    if (compositorRunning() || shape.isEmpty()) {
        if (!window->mask().isEmpty()) {
            window->clearMask();
        }
        return;
    }
    // The filled shape and the outer half of its one-point outline.
    QPainterPathStroker stroker;
    stroker.setWidth(1.0);
    const QPainterPath cut = shape.united(stroker.createStroke(shape));
    QBitmap bitmap(window->size());
    bitmap.fill(Qt::color0);
    QPainter p(&bitmap);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    p.drawPath(cut);
    // Painting must be finished before the bitmap is handed on.
    p.end();
    window->setMask(bitmap);
}

} // namespace qx::ui
