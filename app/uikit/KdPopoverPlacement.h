// Where a popover goes beside its anchor: the pure geometry of the popover's
// placement, in y-up screen rectangles. Edge codes run clockwise round a
// rectangle: 0 left, 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right,
// 6 bottom, 7 bottom-left.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>

struct KdPopoverPlacementInput {
    QRectF popoverFrame;   // its size is used, its origin only for a corner code
    QRectF anchorOnScreen; // the anchor rectangle on the screen
    QRectF bubbleInset;    // the content view's inset frame; empty without one
    bool hasContentView = true;
    int32_t side = 2;              // the side of the anchor to show the popover at
    float valueFromCorner = 20.0f; // negative: the arrow centred on its side
    QRectF visibleFrame;           // of the popover's screen
};

struct KdPopoverPlacement {
    QPointF origin;
    int32_t edge = 0; // the side of the bubble carrying the arrow
    float valueFromCorner = 0.0f;
};

KdPopoverPlacement placePopover(const KdPopoverPlacementInput& in);

// The side that carries the arrow: the side itself, or the side that follows
// a corner clockwise.
int32_t drawnEdge(int32_t edge);

// Distance of the arrow's centre from the corner that ends its side, kept at
// least 15 from both corners of a side of `sideLength`.
qreal arrowDistance(qreal distance, qreal sideLength);
