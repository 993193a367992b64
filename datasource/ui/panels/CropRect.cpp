/*
 * Works out where the page is drawn in the view and how a crop rectangle moves between page units
 * and view units. ImageFrame places the page, CropBounds maps the crop into that frame,
 * MouseRegions and RegionAt turn a press into a handle number, DragBounds moves the drawn bounds
 * and CropFromBounds takes the result back to page units. The functions share no state: the caller
 * keeps the bounds and crop of the press and passes them in again.
 */
#include "CropRect.h"

#include <algorithm>
#include <cmath>

namespace qxds::ui::preview {

namespace {

// The edges a region moves.
struct SEdges {
    bool top, right, bottom, left;
};
// Indexed by region number, so the rows must keep the order of the points in MouseRegions:
// corners, edges, inside. The last row is all false because DragBounds moves the whole rectangle
// in a branch of its own.
constexpr SEdges kRegionEdges[kRegionCount] = {
    {true, false, false, true},  {true, true, false, false},  {false, true, true, false},
    {false, false, true, true},  {true, false, false, false}, {false, true, false, false},
    {false, false, true, false}, {false, false, false, true}, {false, false, false, false},
};

// Height over width. A page without width counts as square, which avoids a division by zero.
double Aspect(const QSizeF& base) {
    return base.width() > 0 ? base.height() / base.width() : 1.0;
}

// The near edge of a span moved by d, kept on the page and the minimum long.
void MoveNearEdge(double p0, double s0, double d, double frameStart, double frameSpan, double baseSpan,
                  double minSpan, double& p, double& s) {
    // The far edge p0 + s0 stays put and the span is taken from the clamped edge. With p0 100, s0
    // 50, d -120 and the frame starting at 20, p becomes 20 and s 130.
    p = std::max(p0 + d, frameStart);
    s = p0 + s0 - p;
    // The minimum is in page units, the span in view units. For a page of 1000 drawn 500 wide, a
    // minimum of 100 is 50 in the view: p0 100, s0 200, d 180 gives a span of 20, which becomes 50
    // with p at 250.
    if (baseSpan > 0 && frameSpan > 0 && minSpan > s * baseSpan / frameSpan) {
        s = minSpan * frameSpan / baseSpan;
        p = p0 + s0 - s;
    }
}

void MoveFarEdge(double p0, double s0, double d, double frameStart, double frameSpan, double baseSpan,
                 double minSpan, double& s) {
    // The near edge is fixed here. The minimum is applied after the page limit, so it wins where
    // the two disagree.
    s = std::min(frameStart + frameSpan - p0, s0 + d);
    if (baseSpan > 0)
        s = std::max(s, minSpan * frameSpan / baseSpan);
}

} // namespace

QRectF Integral(const QRectF& r) {
    if (r.isEmpty())
        return {};
    // The size is measured from the floored origin, so no part of r is lost: x 10.4 with width 5.2
    // becomes x 10 with width 6.
    const double x = std::floor(r.x()), y = std::floor(r.y());
    return {x, y, std::ceil(r.right()) - x, std::ceil(r.bottom()) - y};
}

QSizeF ZoomedSize(double zoom, const QSizeF& clip, const QSizeF& base) {
    double width = zoom * clip.width(), height = zoom * clip.height();
    if (zoom > 1) {
        // The side too long for the page is trimmed. A clip view of 400 x 300 at zoom 2 gives 800
        // x 600, and a square page trims that to 600 x 600.
        const double a = Aspect(base);
        if (a * width > height)
            width = height / a;
        else
            height = a * width;
        // A narrow page could end up smaller than the clip view: at four times as high as wide,
        // the same 800 x 600 trims to a width of 150, which is raised to 400.
        width = std::max(width, clip.width());
        height = std::max(height, clip.height());
    }
    return {width, height};
}

QRectF ImageFrame(const QRectF& bounds, const QSizeF& base, double zoom) {
    const QRectF r =
        zoom > 1 ? bounds : bounds.adjusted(kPageMargin, kPageMargin, -kPageMargin, -kPageMargin);
    const double a = Aspect(base);
    QSizeF size;
    // Whichever side is the tighter fit decides. In an area of 400 x 300 a page of ratio 1.5 would
    // need a height of 600, so it is drawn 200 x 300.
    if (a * r.width() > r.height())
        size = {r.height() / a, r.height()};
    else
        size = {r.width(), a * r.width()};
    QRectF frame(QPointF(), size);
    frame.moveCenter(r.center());
    return Integral(frame);
}

QRectF CropBounds(const QRectF& crop, const QSizeF& base, const QRectF& imageFrame) {
    if (base.width() <= 0 || base.height() <= 0)
        return {};
    const double sx = imageFrame.width() / base.width(), sy = imageFrame.height() / base.height();
    return {crop.x() * sx + imageFrame.x(), crop.y() * sy + imageFrame.y(), crop.width() * sx,
            crop.height() * sy};
}

QRectF ClampCropRect(const QRectF& r, const QSizeF& base, const QSizeF& minCrop) {
    const double x = std::round(r.x()), y = std::round(r.y());
    // The far edge is tested with the unrounded origin. On a page 1000 wide, x 900 with width 200
    // is cut to 100; the minimum applies only to a rectangle that ends on the page.
    const double w =
        r.x() + r.width() > base.width() ? base.width() - r.x() : std::max(minCrop.width(), r.width());
    const double h =
        r.y() + r.height() > base.height() ? base.height() - r.y() : std::max(minCrop.height(), r.height());
    return {x, y, std::round(w), std::round(h)};
}

std::array<QRectF, kRegionCount> MouseRegions(const QRectF& b) {
    const QPointF points[8] = {
        {b.x(), b.y()},
        {b.x() + b.width(), b.y()},
        {b.x() + b.width(), b.y() + b.height()},
        {b.x(), b.y() + b.height()},
        {b.x() + b.width() / 2, b.y()},
        {b.x() + b.width(), b.y() + b.height() / 2},
        {b.x() + b.width() / 2, b.y() + b.height()},
        {b.x(), b.y() + b.height() / 2},
    };
    std::array<QRectF, kRegionCount> regions;
    // The offset nearly centres the square on its point: a point at 100 gets a handle from 96 up
    // to, but not including, 105.
    for (int i = 0; i < 8; ++i)
        regions[static_cast<size_t>(i)] =
            QRectF(points[i].x() - kHandleOffset, points[i].y() - kHandleOffset, kHandleSize, kHandleSize);
    regions[kMoveRegion] = b;
    return regions;
}

int RegionAt(const std::array<QRectF, kRegionCount>& regions, const QPointF& p) {
    // The handles overlap the inside and, on a small crop, each other, so the order of the regions
    // decides which one is hit.
    for (int i = 0; i < kRegionCount; ++i) {
        // Half-open like the original point-in-rectangle test.
        const QRectF& r = regions[static_cast<size_t>(i)];
        if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
            return i;
    }
    return kNoRegion;
}

QRectF DragBounds(int region, const QRectF& press, const QPointF& delta, const QRectF& frame,
                  const QSizeF& base, const QSizeF& minCrop) {
    // A press outside all regions arrives as kNoRegion and leaves the bounds as they were.
    // Everything below starts from the press rectangle, so delta is the whole distance since the
    // press, not the last step.
    if (region < 0 || region >= kRegionCount)
        return press;
    double x = press.x(), y = press.y(), w = press.width(), h = press.height();
    const SEdges& edges = kRegionEdges[region];
    if (edges.top)
        MoveNearEdge(press.y(), press.height(), delta.y(), frame.y(), frame.height(), base.height(),
                     minCrop.height(), y, h);
    if (edges.left)
        MoveNearEdge(press.x(), press.width(), delta.x(), frame.x(), frame.width(), base.width(),
                     minCrop.width(), x, w);
    if (edges.right)
        MoveFarEdge(press.x(), press.width(), delta.x(), frame.x(), frame.width(), base.width(),
                    minCrop.width(), w);
    if (edges.bottom)
        MoveFarEdge(press.y(), press.height(), delta.y(), frame.y(), frame.height(), base.height(),
                    minCrop.height(), h);
    if (region == kMoveRegion) {
        // The size is kept and only the origin is limited: in a frame from 20 with width 500, a
        // crop 100 wide stops at x 420.
        x = std::min(frame.x() + frame.width() - press.width(), std::max(press.x() + delta.x(), frame.x()));
        y = std::min(frame.y() + frame.height() - press.height(), std::max(press.y() + delta.y(), frame.y()));
    }
    return {x, y, w, h};
}

QRectF CropFromBounds(const QRectF& bounds, const QRectF& previousBounds, const QRectF& previousCrop,
                      const QSizeF& base, const QRectF& frame) {
    const double sx = frame.width() > 0 ? base.width() / frame.width() : 0;
    const double sy = frame.height() > 0 ? base.height() / frame.height() : 0;
    double x = previousCrop.x(), y = previousCrop.y(), w = previousCrop.width(), h = previousCrop.height();
    // Exact comparison works because DragBounds hands untouched values through unchanged.
    // Converting them anyway could shift a side the user did not drag, through rounding in view
    // units.
    if (bounds.x() != previousBounds.x())
        x = (bounds.x() - frame.x()) * sx;
    if (bounds.width() != previousBounds.width())
        w = bounds.width() * sx;
    if (bounds.y() != previousBounds.y())
        y = (bounds.y() - frame.y()) * sy;
    if (bounds.height() != previousBounds.height())
        h = bounds.height() * sy;
    return {std::round(x), std::round(y), std::round(w), std::round(h)};
}

qx::foundation::Value RectValue(const QRectF& r) {
    return qx::foundation::Value(qx::foundation::makeArray({r.x(), r.y(), r.width(), r.height()}));
}

std::optional<QRectF> RectFromValue(const qx::foundation::Value& value) {
    const qx::foundation::ArrayRef items = value.array();
    // Anything but exactly four numbers gives no rectangle, so callers need not check the parts
    // themselves.
    if (!items || items->size() != 4)
        return std::nullopt;
    for (const qx::foundation::Value& item : *items)
        if (!item.isNumber())
            return std::nullopt;
    return QRectF((*items)[0].doubleValue(), (*items)[1].doubleValue(), (*items)[2].doubleValue(),
                  (*items)[3].doubleValue());
}

} // namespace qxds::ui::preview
