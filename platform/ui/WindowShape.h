// Translucent, shaped windows (popover, alert, flat window) on desktops with
// and without a compositing manager. With one, the clear parts of a window
// show what lies behind it and its opacity can fade; without one they would
// be black and an opacity does nothing, so the window is cut to its shape by
// a mask instead and fades are skipped.
#pragma once

#include <QPainterPath>

#include <optional>

class QWidget;

namespace qx::ui {

// Whether the windows of this display are composited: on X11 whether the
// screen's compositing-manager selection ("_NET_WM_CM_S<n>") has an owner;
// other platforms (Wayland, offscreen) always composite. Asked anew each time.
bool compositorRunning();
// Tests pretend a desktop with or without one; nullopt asks the display again.
void setCompositorForTesting(std::optional<bool> running);

// Cuts `window` to `shape` (in its own coordinates) when no compositor runs,
// and removes any such cut when one does.
void applyWindowShape(QWidget* window, const QPainterPath& shape);

} // namespace qx::ui
