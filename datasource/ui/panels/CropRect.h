// The geometry of the preview frame: where the page is drawn for a zoom,
// the crop rectangle in page units and as drawn, its nine handles, and what
// a drag of a handle does.  Plain arithmetic on QtCore's rectangles (the
// view's coordinates: origin top left, y downwards), tested without a display.
#pragma once

#include "foundation/Value.h"

#include <QRectF>

#include <array>
#include <optional>

namespace qxds::ui::preview {

// The page keeps this margin around it at zoom 1.
inline constexpr double kPageMargin = 20;
// A handle is this square, its top left this far up and left of its point.
inline constexpr double kHandleSize = 9;
inline constexpr double kHandleOffset = 4;
inline constexpr int kRegionCount = 9;
inline constexpr int kMoveRegion = 8;
inline constexpr int kNoRegion = -1;

// The rectangle a Cocoa-style integral rectangle would be: origin floored,
// far edges raised to whole points.
QRectF Integral(const QRectF& r);

// The view's size for zoom z in a clip view of `clip`: z times the clip
// view, trimmed to the page's proportions above zoom 1 but never smaller
// than the clip view.
QSizeF ZoomedSize(double zoom, const QSizeF& clip, const QSizeF& base);

// Where the page is drawn in a view of `bounds`: the largest rectangle of
// the page's proportions inside the bounds (less the margin at zoom 1),
// centred, integral.
QRectF ImageFrame(const QRectF& bounds, const QSizeF& base, double zoom);

// The crop rectangle in page units drawn in view units, and back.
QRectF CropBounds(const QRectF& crop, const QSizeF& base, const QRectF& imageFrame);

// What the frame keeps of a crop rectangle it is given: origin rounded,
// width and height cut at the page's far edge or raised to the minimum,
// rounded.  The origin itself is not clamped.
QRectF ClampCropRect(const QRectF& r, const QSizeF& base, const QSizeF& minCrop);

// The nine regions of the crop bounds: corners 0-3 (top left, top right,
// bottom right, bottom left), edges 4-7 (top, right, bottom, left), 8 inside.
std::array<QRectF, kRegionCount> MouseRegions(const QRectF& cropBounds);
// The first region holding p (corners before edges before the inside), or -1.
int RegionAt(const std::array<QRectF, kRegionCount>& regions, const QPointF& p);

// The crop bounds after dragging `region` by `delta` from `pressBounds`,
// kept on the page and at least the minimum crop size.
QRectF DragBounds(int region, const QRectF& pressBounds, const QPointF& delta, const QRectF& imageFrame,
                  const QSizeF& base, const QSizeF& minCrop);

// The crop rectangle in page units after the drawn bounds went from
// `previousBounds` to `bounds`: what changed is converted, the rest keeps
// `previousCrop`; all rounded to whole units.
QRectF CropFromBounds(const QRectF& bounds, const QRectF& previousBounds, const QRectF& previousCrop,
                      const QSizeF& base, const QRectF& imageFrame);

// A rectangle as the crop notifications carry it: [x, y, width, height].
qx::foundation::Value RectValue(const QRectF& r);
std::optional<QRectF> RectFromValue(const qx::foundation::Value& value);

} // namespace qxds::ui::preview
