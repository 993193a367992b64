/*
 * Replays the elements in order into a painter path, while one flag records whether a line or
 * curve has been drawn since the last close.
 */
#include "BezierPathQuartzUtilities.h"

std::optional<QPainterPath> quartzPath(const std::vector<KdBezierElement>& elements) {
    if (elements.empty()) {
        return std::nullopt;
    }
    QPainterPath path;
    // Starts true, so a path made of moves alone gets no closing call.
    bool closed = true;
    for (const KdBezierElement& e : elements) {
        switch (e.kind) {
        case KdBezierElement::kMoveTo:
            path.moveTo(e.points[0]);
            break;
        case KdBezierElement::kLineTo:
            path.lineTo(e.points[0]);
            closed = false;
            break;
        case KdBezierElement::kCurveTo:
            path.cubicTo(e.points[0], e.points[1], e.points[2]);
            closed = false;
            break;
        case KdBezierElement::kClosePath:
            path.closeSubpath();
            closed = true;
            break;
        }
    }
    if (!closed) {
        path.closeSubpath();
    }
    return path;
}
