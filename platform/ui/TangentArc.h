// The arc of a given radius that is tangent to the line from the current point
// to a corner P and to the line from P on to Q: how rounded corners of the
// skin's shapes are built.
#pragma once

#include <QPointF>

class QPainterPath;

namespace qx::ui {

struct TangentArc {
    // False when the three points give no corner (two coincide, they lie on
    // one line, or the radius is not positive): the path then only runs to P.
    bool isArc = false;
    QPointF start; // tangent point on the line from the current point to P
    QPointF end;   // tangent point on the line from P to Q
    QPointF centre;
    qreal radius = 0.0;
    // In Qt's arc convention (degrees, counter-clockwise as seen on screen);
    // the sweep takes the short way, under 180 degrees either way.
    qreal startAngle = 0.0;
    qreal sweepAngle = 0.0;
};

TangentArc tangentArc(QPointF current, QPointF corner, QPointF next, qreal radius);

// Appends a line to the arc's start and the arc itself, or a line to the
// corner when there is no arc.
void appendArcFromPoint(QPainterPath& path, QPointF corner, QPointF next, qreal radius);

} // namespace qx::ui
