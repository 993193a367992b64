// Turns a path of drawing elements into a closed painter path for a layer's
// shape: the panel cells of the main window give their layers such shapes.
#pragma once

#include <QPainterPath>
#include <QPointF>

#include <array>
#include <optional>
#include <vector>

struct KdBezierElement {
    enum Kind { kMoveTo, kLineTo, kCurveTo, kClosePath };
    Kind kind;
    // A move or line uses the first; a curve its two control points, then its end.
    std::array<QPointF, 3> points{};
};

// None for no elements; a path whose last subpath ends with a line or a
// curve is closed once more. Subpaths left open before a later move stay open.
std::optional<QPainterPath> quartzPath(const std::vector<KdBezierElement>& elements);
