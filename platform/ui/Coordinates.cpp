/*
 * Converts between y-up frames and Qt's y-down geometry by mirroring rectangles inside a
 * container. For a window the container is the primary screen, for other widgets the parent
 * widget. Reading and setting a frame choose the container the same way, so they undo each other
 * up to rounding.
 */
#include "ui/Coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qx::ui {

namespace {

// The y-down coordinate of the y-up origin: the primary screen's bottom edge.
qreal screenBaseline() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return 0.0;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return 0.0;
    }
    // Not QRect::bottom(), which is one less than y + height: for a screen 1080 high at 0 it gives
    // 1079.
    const QRect g = primary->geometry();
    return g.y() + g.height();
}

} // namespace

QRectF flipRect(const QRectF& rect, qreal containerHeight) {
    // In a container 100 high, y 10 with height 20 becomes 70, and 70 becomes 10 again.
    return QRectF(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF screenRectFromQt(const QRectF& global) {
    return flipRect(global, screenBaseline());
}

QRectF screenRectToQt(const QRectF& screen) {
    return flipRect(screen, screenBaseline());
}

QRectF frameOf(const QWidget* view) {
    if (view == nullptr) {
        return {};
    }
    if (view->isWindow()) {
        return screenRectFromQt(QRectF(view->geometry()));
    }
    const QWidget* parent = view->parentWidget();
    return flipRect(QRectF(view->geometry()), parent != nullptr ? parent->height() : 0);
}

void setFrame(QWidget* view, const QRectF& frame) {
    if (view == nullptr) {
        return;
    }
    QRectF qt;
    if (view->isWindow()) {
        qt = screenRectToQt(frame);
    } else {
        const QWidget* parent = view->parentWidget();
        // The parent's height at this moment counts; after the parent is resized, the same Qt
        // geometry reads back as a different frame.
        qt = flipRect(frame, parent != nullptr ? parent->height() : 0);
    }
    view->setGeometry(qt.toRect());
}

QRectF screenFrame(const QScreen* screen) {
    return screen != nullptr ? screenRectFromQt(QRectF(screen->geometry())) : QRectF();
}

QRectF visibleFrame(const QScreen* screen) {
    return screen != nullptr ? screenRectFromQt(QRectF(screen->availableGeometry())) : QRectF();
}

QScreen* screenOf(const QWidget* window) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    if (window != nullptr && window->screen() != nullptr) {
        return window->screen();
    }
    return QGuiApplication::primaryScreen();
}

} // namespace qx::ui
