/*
 * Pure arithmetic for the page preview, holding no state: where the picture, crop and grips lie,
 * and what a drag, wheel turn or pan makes of them. The picture rectangle comes first, and the
 * crop is placed in it from fractions. knobUnderPoint names the grip under the pointer, dragCrop
 * moves the crop with it in view coordinates, and cropToRatio turns the result back into
 * fractions.
 */
#include "PreviewGeometry.h"

#include "ui/ImageUtils.h"

#include <algorithm>
#include <cmath>

namespace pgw::preview {

QRectF drawImageRc(QSizeF bounds, QSizeF srcFitImageSize, double scale, bool hasPicture) {
    if (!hasPicture || srcFitImageSize.isEmpty())
        return {};
    const QSizeF box(bounds.width() - 2 * kPictureInset, bounds.height() - 2 * kPictureInset);
    const QSizeF wanted = srcFitImageSize * scale;
    const QSizeF fitted = qx::ui::resizeKeepRatio(wanted, box);
    // The zoomed picture shrinks into the box, but never grows past the zoom.
    const QSizeF size =
        (fitted.width() <= wanted.width() || fitted.height() <= wanted.height()) ? fitted : wanted;
    // The size is rounded down and the position up, so the picture lies on whole pixels.
    const double w = std::floor(size.width()), h = std::floor(size.height());
    return {std::ceil((bounds.width() - size.width()) / 2), std::ceil((bounds.height() - size.height()) / 2),
            w, h};
}

// Inverse of cropToRatio. A picture at (10, 10) of 400 x 200 with the ratio (0.25, 0.5, 0.5, 0.5)
// gives a crop at (110, 110) of 200 x 100.
QRectF drawCropRect(const QRectF& picture, const QRectF& r) {
    if (picture.isEmpty())
        return {};
    return {picture.x() + picture.width() * r.x(), picture.y() + picture.height() * r.y(),
            picture.width() * r.width(), picture.height() * r.height()};
}

QRectF drawSkewRect(const QRectF& visible, QSizeF grip) {
    return {visible.x() + visible.width() / 2 - grip.width() / 2, visible.y() + kSkewGripTop, grip.width(),
            grip.height()};
}

// Corners clockwise from top left, then top, right, bottom, left, and the move square last. The
// order must match the kGrip values, as knobUnderPoint returns the index as the grip. Side strips
// run between the corner squares; if the crop is narrower than a grip their length turns negative
// and they match no point.
std::array<QRectF, kGripCount> knobRects(const QRectF& c) {
    const double x = c.x(), y = c.y(), w = c.width(), h = c.height(), t = kGripThickness, m = t / 2;
    const double s = std::min({h, w, kMoveGripMax});
    return {{
        {x - m, y - m, t, t},
        {x + w - m, y - m, t, t},
        {x + w - m, y + h - m, t, t},
        {x - m, y + h - m, t, t},
        {x + m, y - m, w - t, t},
        {x + w - m, y + m, t, h - t},
        {x + m, y + h - m, w - t, t},
        {x - m, y + m, t, h - t},
        {x + w / 2 - s / 2, y + h / 2 - s / 2, s, s},
    }};
}

int knobUnderPoint(const QRectF& crop, QPointF p) {
    const auto rects = knobRects(crop);
    // Half-open, as the platform's point-in-rectangle test.
    auto holds = [&](const QRectF& r) {
        return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
    };
    // The move square is tested first, so in a small crop, where it overlaps the inner parts of
    // the other grips, it wins.
    if (holds(rects[kGripMove]))
        return kGripMove;
    for (int i = 0; i < kGripMove; ++i)
        if (holds(rects[size_t(i)]))
            return i;
    return -1;
}

// The larger of the pixel and fraction minimums, as a share of each side. An unknown size of 0
// takes the fraction and avoids dividing by zero.
QSizeF ratioOfCropMinSize(QSizeF real) {
    auto side = [](double pixels) {
        return pixels > 0 ? std::max(kMinCropPixels / pixels, kMinCropFraction) : kMinCropFraction;
    };
    return {side(real.width()), side(real.height())};
}

QRectF dragCrop(int grip, const QRectF& press, const QRectF& pic, QSizeF minSize, QPointF pressPoint,
                QPointF p) {
    double x = press.x(), y = press.y(), w = press.width(), h = press.height();
    const double right = press.x() + press.width(), bottom = press.y() + press.height();
    const double minW = pic.width() * minSize.width(), minH = pic.height() * minSize.height();
    // Moving uses the distance from the press, so the crop does not jump to the pointer, and it
    // keeps its size at the picture's edges.
    if (grip == kGripMove) {
        x = press.x() + (p.x() - pressPoint.x());
        y = press.y() + (p.y() - pressPoint.y());
        x = std::max(x, pic.x());
        y = std::max(y, pic.y());
        if (x + w > pic.right())
            x = pic.right() - w;
        if (y + h > pic.bottom())
            y = pic.bottom() - h;
        return {x, y, w, h};
    }
    if (grip == kGripTopLeft || grip == kGripBottomLeft || grip == kGripLeft) {
        // The opposite edge stays put and the minimum width is applied last. With the right edge
        // at 300, a minimum of 50 and the pointer at 280, x stops at 250.
        x = std::min(std::max(p.x(), pic.x()), right - minW);
        w = right - x;
    }
    if (grip == kGripTopRight || grip == kGripBottomRight || grip == kGripRight) {
        const double r = std::max(std::min(p.x(), pic.right()), minW + x);
        w = r - x;
    }
    if (grip == kGripTopLeft || grip == kGripTopRight || grip == kGripTop) {
        y = std::min(std::max(p.y(), pic.y()), bottom - minH);
        h = bottom - y;
    }
    if (grip == kGripBottomRight || grip == kGripBottomLeft || grip == kGripBottom) {
        const double b = std::max(std::min(p.y(), pic.bottom()), minH + y);
        h = b - y;
    }
    // Last trim, so that a minimum size applied above cannot push an edge out of the picture.
    x = std::max(x, pic.x());
    y = std::max(y, pic.y());
    w = std::min(w, pic.right() - x);
    h = std::min(h, pic.bottom() - y);
    return {x, y, w, h};
}

QRectF cropToRatio(const QRectF& c, const QRectF& pic) {
    // Without a picture there is nothing to divide by, so the whole page is returned.
    if (pic.isEmpty())
        return {0, 0, 1, 1};
    return {(c.x() - pic.x()) / pic.width(), (c.y() - pic.y()) / pic.height(), c.width() / pic.width(),
            c.height() / pic.height()};
}

// Ten pixels make one degree: a drag of 25 to the right adds 2.5.
double straightenStep(double angle, double lastX, double x) {
    return std::clamp(angle + (x - lastX) / 10.0, -kMaxStraighten, kMaxStraighten);
}

double wheelZoom(double scale, double deltaY) {
    return std::clamp(scale + deltaY / 10.0, kMinZoom, kMaxZoom);
}

// Either axis reaching the threshold is enough, and then the whole distance is returned. On
// nullopt the caller must keep its last point, or slow drags would never move.
std::optional<QPointF> panStep(QPointF last, QPointF now) {
    const QPointF d = now - last;
    if (std::abs(d.x()) < kPanThreshold && std::abs(d.y()) < kPanThreshold)
        return std::nullopt;
    return d;
}

} // namespace pgw::preview
