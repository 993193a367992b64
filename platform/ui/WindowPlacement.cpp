/*
 * Computes where a window goes and puts it there. placedWindowFrame() is plain arithmetic on
 * rectangles: shrink, push inside the area, align, pull onto the screen, each step working on the
 * result of the last. windowPositionAdjustment() gathers its input from the live widgets and sets
 * the frame it returns.
 */
#include "ui/WindowPlacement.h"

#include "ui/Coordinates.h"

#include <QWidget>

#include <algorithm>

namespace qx::ui {

namespace {
// Distance of an aligned edge from the matching edge of the area.
constexpr qreal kEdgeInset = 3.0;
} // namespace

QRectF placedWindowFrame(const WindowPlacement& p, uint32_t alignment) {
    const QRectF screen = p.screenVisibleFrame;
    const QRectF area = p.parentFrame.value_or(screen);
    QRectF w = p.frame;

    if (p.resizable) {
        if (w.width() > area.width()) {
            // The minimum size limits the shrinking: 800 wide in an area of 500 with a minimum of
            // 600 becomes 600 and still sticks out.
            w.setWidth(std::max(area.width(), p.minimumSize.width()));
        }
        if (w.height() > area.height()) {
            w.setHeight(std::max(area.height(), p.minimumSize.height()));
        }
    }

    if (w.right() > area.right()) {
        w.moveLeft(area.right() - w.width());
    }
    // Checked after the right edge, so a window wider than the area lines up at the left.
    if (w.left() < area.left()) {
        w.moveLeft(area.left());
    }
    // y-up: bottom first, then top; the top rule wins.
    if (w.y() < area.y()) {
        // QRectF's top is its y, which is the lower edge in y-up coordinates.
        w.moveTop(area.y());
    }
    if (w.y() + w.height() > area.y() + area.height()) {
        w.moveTop(area.y() + area.height() - w.height());
    }

    // kAlignCentre shares no bit with the four edges, so it is compared whole.
    if (alignment == kAlignCentre) {
        w.moveLeft(area.x() + area.width() / 2 - w.width() / 2);
        w.moveTop(area.y() + area.height() / 2 - w.height() / 2);
    } else if (alignment != kAlignKeepInside) {
        if (alignment & kAlignTop) {
            w.moveTop(area.y() + area.height() - w.height() - kEdgeInset);
        }
        if (alignment & kAlignBottom) {
            w.moveTop(area.y() + kEdgeInset);
        }
        if (alignment & kAlignLeft) {
            w.moveLeft(area.x() + kEdgeInset);
        }
        if (alignment & kAlignRight) {
            w.moveLeft(area.right() - w.width() - kEdgeInset);
        }
    }

    // On the screen; the right and top edges win.
    w.moveLeft(std::max(w.x(), screen.x()));
    w.moveTop(std::max(w.y(), screen.y()));
    // A fixed 1200-wide window on a 1000-wide screen starting at 0 ends at x -200.
    if (w.right() > screen.right()) {
        w.moveLeft(screen.right() - w.width());
    }
    if (w.y() + w.height() > screen.y() + screen.height()) {
        w.moveTop(screen.y() + screen.height() - w.height());
    }
    return w;
}

void windowPositionAdjustment(QWidget* window, QWidget* parent, uint32_t alignment) {
    if (window == nullptr) {
        return;
    }
    WindowPlacement p;
    p.frame = frameOf(window);
    // Equal minimum and maximum sizes mark a fixed-size window.
    p.resizable = window->minimumSize() != window->maximumSize();
    p.minimumSize = QSizeF(window->minimumSize());
    if (parent != nullptr) {
        p.parentFrame = frameOf(parent->window());
    }
    p.screenVisibleFrame = visibleFrame(screenOf(window));
    setFrame(window, placedWindowFrame(p, alignment));
    if (window->isVisible()) {
        window->update();
    }
}

} // namespace qx::ui
