// The one conversion between the y-up frames the application computes (origin
// bottom-left, in the superview, or on the screen for windows) and Qt's y-down
// geometry. Values are Qt's logical pixels on both sides: nothing here scales
// by a screen's device pixel ratio.
#pragma once

#include <QRectF>

class QScreen;
class QWidget;

namespace qx::ui {

// Mirrors `rect` inside a container of height `containerHeight`:
// y' = containerHeight - y - h. The same call converts either way.
QRectF flipRect(const QRectF& rect, qreal containerHeight);

// Screen rectangles, y-up from the bottom edge of the primary screen, to and
// from Qt's global coordinates.
QRectF screenRectFromQt(const QRectF& global);
QRectF screenRectToQt(const QRectF& screen);

// The frame of `view` in y-up coordinates: in its superview, or on the screen
// when it is a window. An empty rectangle for none.
QRectF frameOf(const QWidget* view);
// Sets that frame; each value is rounded to a whole logical pixel.
void setFrame(QWidget* view, const QRectF& frame);

// The whole and the available (visible) area of a screen, y-up; empty for none.
QRectF screenFrame(const QScreen* screen);
QRectF visibleFrame(const QScreen* screen);
// The screen a window is on, else the primary screen; null without screens.
QScreen* screenOf(const QWidget* window);

} // namespace qx::ui
