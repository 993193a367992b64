#include "KdPopoverPlacement.h"

#include <algorithm>

namespace {

// The arrow's centre sits this far beyond the value from the frame corner:
// 10.5 of transparent margin, 15 kept clear of the bubble's corner.
constexpr qreal kArrowOffset = 25.0;
constexpr qreal kArrowClearance = 30.0; // a side's length minus this is the largest value
constexpr qreal kCornerClearance = 15.0;

qreal clampToLimit(qreal t, qreal limit) {
    if (t < 0) {
        return 0;
    }
    return t > limit ? limit : t;
}

// Into the visible frame; the right and top rules win.
QPointF clampInto(QPointF p, QSizeF size, const QRectF& v) {
    p.setX(std::max(p.x(), v.x()));
    p.setY(std::max(p.y(), v.y()));
    if (p.x() + size.width() > v.x() + v.width()) {
        p.setX(v.x() + v.width() - size.width());
    }
    if (p.y() + size.height() > v.y() + v.height()) {
        p.setY(v.y() + v.height() - size.height());
    }
    return p;
}

int32_t oppositeSide(int32_t side) {
    switch (side) {
    case 0:
        return 4;
    case 4:
        return 0;
    case 2:
        return 6;
    case 6:
        return 2;
    default:
        return side;
    }
}

} // namespace

int32_t drawnEdge(int32_t edge) {
    switch (edge) {
    case 1:
        return 2;
    case 3:
        return 4;
    case 5:
        return 6;
    case 7:
        return 0;
    default:
        return edge;
    }
}

qreal arrowDistance(qreal distance, qreal sideLength) {
    return std::max(kCornerClearance, std::min(distance, sideLength - kCornerClearance));
}

KdPopoverPlacement placePopover(const KdPopoverPlacementInput& in) {
    const QSizeF f = in.popoverFrame.size();
    const QRectF s = in.anchorOnScreen;
    const qreal limW = in.hasContentView ? in.bubbleInset.width() - kArrowClearance : -kArrowClearance;
    const qreal limH = in.hasContentView ? in.bubbleInset.height() - kArrowClearance : -kArrowClearance;
    qreal vW = in.valueFromCorner >= 0 ? std::min<qreal>(in.valueFromCorner, limW) : limW * 0.5;
    qreal vH = in.valueFromCorner >= 0 ? std::min<qreal>(in.valueFromCorner, limH) : limH * 0.5;
    int32_t e = oppositeSide(in.side);

    const qreal midX = s.x() + s.width() / 2;
    const qreal midY = s.y() + s.height() / 2;
    QPointF p = in.popoverFrame.topLeft();
    switch (e) {
    case 0: // right of the anchor, arrow on its left side
        p = QPointF(s.x() + s.width(), midY + vH + kArrowOffset - f.height());
        break;
    case 4: // left of the anchor, arrow on its right side
        p = QPointF(s.x() - f.width(), midY - (vH + kArrowOffset));
        break;
    case 6: // above the anchor, arrow on its bottom side
        p = QPointF(midX - (vW + kArrowOffset), s.y() + s.height());
        break;
    case 2: // below the anchor, arrow on its top side
        p = QPointF(midX + vW + kArrowOffset - f.width(), s.y() - f.height());
        break;
    default:
        break;
    }

    const QPointF clamped = clampInto(p, f, in.visibleFrame);
    const qreal dx = clamped.x() - p.x();
    const qreal dy = clamped.y() - p.y();
    p = clamped;

    // The arrow stays on the anchor while the bubble moves along its side.
    switch (e) {
    case 0:
        vH = clampToLimit(vH + dy, limH);
        break;
    case 4:
        vH = limH - clampToLimit(limH - vH + dy, limH);
        break;
    case 2:
        vW = clampToLimit(vW + dx, limW);
        break;
    case 6:
        vW = limW - clampToLimit(limW - vW + dx, limW);
        break;
    default:
        break;
    }

    // Pushed back towards the anchor: to its other side, unless the popover
    // clears a visible anchor anyway.
    const bool pushedBack =
        (e == 0 && dx < 0) || (e == 4 && dx > 0) || (e == 2 && dy > 0) || (e == 6 && dy < 0);
    const bool clearsVisibleAnchor = !QRectF(p, f).intersects(s) && s.intersects(in.visibleFrame);
    if (pushedBack && !clearsVisibleAnchor) {
        switch (e) {
        case 0:
            p.setX(s.x() - f.width());
            e = 4;
            vH = limH - vH;
            break;
        case 4:
            p.setX(s.x() + s.width());
            e = 0;
            vH = limH - vH;
            break;
        case 2:
            p.setY(s.y() + s.height());
            e = 6;
            vW = limW - vW;
            break;
        case 6:
            p.setY(s.y() - f.height());
            e = 2;
            vW = limW - vW;
            break;
        default:
            break;
        }
        p = clampInto(p, f, in.visibleFrame);
    }

    KdPopoverPlacement out;
    out.origin = p;
    out.edge = e;
    out.valueFromCorner = static_cast<float>(e == 0 || e == 4 ? vH : vW);
    return out;
}
