/*
 * Rounds a corner with the circle that touches both of its lines. tangentArc works out the tangent
 * points, centre and angles without drawing; appendArcFromPoint feeds it the path's current
 * position, then adds a line and the arc, or a plain line to the corner when there is no arc.
 */
#include "ui/TangentArc.h"

#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace qx::ui {

namespace {

// Corners flatter than this are treated as straight lines.
constexpr qreal kStraight = 1e-9;

qreal length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

qreal angleOf(QPointF point, QPointF centre) {
    // Qt measures arcs counter-clockwise on a y-down surface.
    return qRadiansToDegrees(std::atan2(-(point.y() - centre.y()), point.x() - centre.x()));
}

} // namespace

TangentArc tangentArc(QPointF current, QPointF corner, QPointF next, qreal radius) {
    TangentArc arc;
    const qreal lengthIn = length(current - corner);
    const qreal lengthOut = length(next - corner);
    if (radius <= 0.0 || lengthIn == 0.0 || lengthOut == 0.0) {
        return arc;
    }
    const QPointF toCurrent = (current - corner) / lengthIn;
    const QPointF toNext = (next - corner) / lengthOut;
    const qreal cross = toCurrent.x() * toNext.y() - toCurrent.y() * toNext.x();
    const qreal dot = QPointF::dotProduct(toCurrent, toNext);
    // The cross product of the unit vectors is the sine of the corner angle; it nears zero both
    // when the path runs straight on and when it doubles back.
    if (std::abs(cross) < kStraight) {
        return arc;
    }
    // The angle between the two lines at the corner.
    const qreal half = std::atan2(std::abs(cross), dot) / 2.0;
    // From (0, 0) by corner (10, 0) to (10, 10) with radius 2, half is 45 degrees and the distance
    // 2: the arc runs from (8, 0) to (10, 2) around (8, 2), starting at 90 degrees with sweep -90.
    const qreal tangentDistance = radius / std::tan(half);
    const QPointF bisector = (toCurrent + toNext) / length(toCurrent + toNext);

    arc.isArc = true;
    arc.radius = radius;
    arc.start = corner + toCurrent * tangentDistance;
    arc.end = corner + toNext * tangentDistance;
    arc.centre = corner + bisector * (radius / std::sin(half));
    arc.startAngle = angleOf(arc.start, arc.centre);
    // Angles jump at 180, so the sweep is brought to the short way round: from 170 to -170 is
    // -340, which becomes 20.
    qreal sweep = angleOf(arc.end, arc.centre) - arc.startAngle;
    while (sweep > 180.0) {
        sweep -= 360.0;
    }
    while (sweep <= -180.0) {
        sweep += 360.0;
    }
    arc.sweepAngle = sweep;
    return arc;
}

void appendArcFromPoint(QPainterPath& path, QPointF corner, QPointF next, qreal radius) {
    const TangentArc arc = tangentArc(path.currentPosition(), corner, next, radius);
    if (!arc.isArc) {
        path.lineTo(corner);
        return;
    }
    path.lineTo(arc.start);
    const QRectF box(arc.centre.x() - radius, arc.centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, arc.startAngle, arc.sweepAngle);
}

} // namespace qx::ui
