// Placing a window over its parent or on its screen: kept inside, centred, or
// put 3 points inside chosen edges. Frames are y-up screen rectangles.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

class QWidget;

namespace qx::ui {

// Alignment bits; right wins over left and bottom over top when both are set.
enum WindowAlignment : uint32_t {
    kAlignKeepInside = 0,
    kAlignLeft = 1,
    kAlignTop = 2,
    kAlignRight = 4,
    kAlignBottom = 8,
    kAlignCentre = 0xFF00,
};

struct WindowPlacement {
    QRectF frame; // the window's frame now
    bool resizable = false;
    QSizeF minimumSize;
    std::optional<QRectF> parentFrame;
    QRectF screenVisibleFrame; // of the window's screen; empty at the origin for none
};

// The frame the window takes: inside the parent's frame (or the screen's
// visible frame without a parent), aligned, then pulled back onto the screen.
QRectF placedWindowFrame(const WindowPlacement& placement, uint32_t alignment);

// Places `window` over `parent` (or on its screen when null) and sets its
// frame, repainting it only when it is visible. Nothing for a null window.
void windowPositionAdjustment(QWidget* window, QWidget* parent, uint32_t alignment);

} // namespace qx::ui
