/*
 * Places, shapes and closes a bubble-shaped window. showPopoverWindow converts the anchor to
 * screen coordinates, gets a position from placePopover and stores the resulting edge and arrow
 * value before it redraws and reshapes, because paint and mask both use the path built from those
 * two values. Losing activation or pressing Escape leads to resignKeyWindow, which asks the shared
 * setting check and then either brings the window back or ends it.
 */
#include "KdPopoverWindow.h"

#include "KdColor.h"
#include "KdPopoverPlacement.h"
#include "KdUI.h"
#include "ui/Coordinates.h"
#include "ui/WindowShape.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// One check serves all popovers. As a local static it is constructed on first use, so it can be
// set at any point of start-up.
KdPopoverWindow::SettingCheck& settingCheck() {
    static KdPopoverWindow::SettingCheck check;
    return check;
}

constexpr qreal kBubbleInset = 10.5;
constexpr qreal kCornerRadius = 5.0;
// About 0.553 of the radius, 5 × 0.553 = 2.765, so it has to change together with kCornerRadius.
constexpr qreal kCornerControl = 2.765; // a cubic's control distance for a quarter circle of radius 5
constexpr qreal kArrowHalfBase = 10.0;
constexpr qreal kArrowDepth = 10.0;
constexpr qreal kValueOffset = 15.0; // a popover's value is counted from 15 points past the corner
constexpr int kMinimumSide = 50;
constexpr uint32_t kLineGrey = 0x959595;

struct Side {
    QPointF start, end, outward;
};

// The sides of `r` clockwise on the screen (Qt's y grows downwards): left
// going up, top going right, right going down, bottom going left.
Side sideOf(const QRectF& r, int32_t edge) {
    // Each side ends where the side two codes further on starts, which lets bubblePath walk round
    // by adding 2. Codes not listed here count as the left side.
    switch (edge) {
    case 2:
        return {r.topLeft(), r.topRight(), {0, -1}};
    case 4:
        return {r.topRight(), r.bottomRight(), {1, 0}};
    case 6:
        return {r.bottomRight(), r.bottomLeft(), {0, 1}};
    default:
        return {r.bottomLeft(), r.topLeft(), {-1, 0}};
    }
}

QPointF unit(QPointF from, QPointF to) {
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    // A side of no length gives a zero vector instead of a division by zero.
    return length > 0 ? d / length : QPointF();
}

} // namespace

// Content view.

KdPopoverWindowContentView::KdPopoverWindowContentView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF KdPopoverWindowContentView::insetFrame() const {
    return QRectF(rect()).adjusted(kBubbleInset, kBubbleInset, -kBubbleInset, -kBubbleInset);
}

QPainterPath KdPopoverWindowContentView::bubblePath(const QRectF& r, int32_t edge, qreal distance) {
    const int32_t side = drawnEdge(edge);
    Side s = sideOf(r, side);
    const QPointF along = unit(s.start, s.end);
    const qreal length = std::hypot(s.end.x() - s.start.x(), s.end.y() - s.start.y());
    // Measured back from the side's end. On a top side from x = 0 to 200, a distance of 35 puts
    // the centre at 165, the arrow's base from 155 to 175 and its tip 10 above.
    const QPointF centre = s.end - along * arrowDistance(distance, length);

    QPainterPath path(centre - along * kArrowHalfBase);
    path.lineTo(centre + s.outward * kArrowDepth);
    path.lineTo(centre + along * kArrowHalfBase);
    const QPointF beforeCorner = s.end - along * kCornerRadius;
    // At the smallest distance, 15, the arrow's base ends 5 from the corner, just where the curve
    // begins, so there is no straight piece to draw.
    if (QPointF::dotProduct(beforeCorner - path.currentPosition(), along) > 0) {
        path.lineTo(beforeCorner);
    }
    // The four corners from the end of the arrow's side, with the three sides
    // between them; closing draws the arrow's side up to the arrow.
    for (int i = 0; i < 4; ++i) {
        // The remainder by 8 closes the round: with the arrow on side 6 the corners join 6 to 0, 0
        // to 2, 2 to 4 and 4 to 6.
        const Side in = sideOf(r, (side + 2 * i) % 8);
        const Side out = sideOf(r, (side + 2 * (i + 1)) % 8);
        const QPointF din = unit(in.start, in.end);
        const QPointF dout = unit(out.start, out.end);
        const QPointF from = in.end - din * kCornerRadius;
        const QPointF to = in.end + dout * kCornerRadius;
        path.cubicTo(from + din * kCornerControl, to - dout * kCornerControl, to);
        if (i < 3) {
            path.lineTo(out.end - dout * kCornerRadius);
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath KdPopoverWindowContentView::currentBubblePath() const {
    int32_t edge = mRectEdge;
    qreal distance = mValueFromCorner;
    // In a popover the window's values replace the view's own, and the offset is added to them: a
    // value of 20 becomes a distance of 35. Elsewhere the view's value is already the distance.
    if (const auto* popover = qobject_cast<const KdPopoverWindow*>(window())) {
        edge = popover->rectEdge();
        distance = popover->valueFromCorner() + kValueOffset;
    }
    return bubblePath(insetFrame(), edge, distance);
}

void KdPopoverWindowContentView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!window()->mask().isEmpty()) {
        // Cut to its shape (no compositor): the edge's smoothing blends with
        // the line's grey, not with the black behind a clear window.
        p.fillRect(rect(), colorWithDeviceRGB(kLineGrey));
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = currentBubblePath();
    p.fillPath(path, colorWithDeviceRGB(0xffffff));
    // Stroked last, because the line straddles the path and the fill would cover its inner half.
    p.strokePath(path, QPen(colorWithDeviceRGB(kLineGrey), 1.0));
}

// Window.

void KdPopoverWindow::setSettingCheck(SettingCheck check) {
    settingCheck() = std::move(check);
}

KdPopoverWindow::KdPopoverWindow(QWidget* parent)
    : KdWindow(parent, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      mContentView(new KdPopoverWindowContentView(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    KdUI::applySkinPalette(this);
    setMinimumSize(kMinimumSide, kMinimumSide);
    mContentView->setGeometry(rect());
}

void KdPopoverWindow::resizeEvent(QResizeEvent* event) {
    mContentView->setGeometry(rect());
    // Comes after the view is refitted, since the outline is computed from the view's size.
    applyShape();
    KdWindow::resizeEvent(event);
}

void KdPopoverWindow::showEvent(QShowEvent* event) {
    applyShape();
    KdWindow::showEvent(event);
}

void KdPopoverWindow::applyShape() {
    qx::ui::applyWindowShape(this, mContentView->currentBubblePath());
}

bool KdPopoverWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        // The base class finishes with the deactivation first, because the closing rule may
        // activate the window again or end it.
        const bool handled = KdWindow::event(event);
        resignKeyWindow();
        return handled;
    }
    return KdWindow::event(event);
}

void KdPopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        event->accept();
        return;
    }
    KdWindow::keyPressEvent(event);
}

void KdPopoverWindow::resignKeyWindow() {
    // Hiding deactivates a window too: one that is going away closes once.
    if (!isValidClose() || mClosing || !isVisible()) {
        return;
    }
    // A refusal leaves mClosing false, so the next loss of activation asks again.
    if (settingCheck() && !settingCheck()(this)) {
        raise();
        activateWindow();
        return;
    }
    // Set before the window is ended: a deactivation arriving meanwhile comes back to this method
    // and must find the flag raised.
    mClosing = true;
    KdWindow::endModalWindow(this, true);
}

void KdPopoverWindow::showPopoverWindow(const ShowPopoverWindowArgs& args) {
    QWidget* view = args.view;
    KdPopoverPlacementInput in;
    in.popoverFrame = qx::ui::frameOf(this);
    in.side = args.side;
    in.valueFromCorner = args.valueFromCorner;
    in.hasContentView = mContentView != nullptr;
    in.bubbleInset = mContentView != nullptr ? mContentView->insetFrame() : QRectF();
    if (view != nullptr) {
        const QRectF viewBounds(view->rect());
        // Clipped to the view: bounds of (-10, 0, 50, 20) in a view of 100 × 40 become (0, 0, 40,
        // 20). Bounds that miss the view, or are empty, give way to the whole view.
        QRectF anchor = args.bounds.intersected(viewBounds);
        if (anchor.isEmpty()) {
            anchor = viewBounds;
        }
        // On the screen in logical pixels: nothing divides by a scale factor.
        const QPointF global = view->mapToGlobal(anchor.topLeft());
        // placePopover works with y growing upwards, while mapToGlobal gives Qt's downward y.
        in.anchorOnScreen = qx::ui::screenRectFromQt(QRectF(global, anchor.size()));
    }
    in.visibleFrame = qx::ui::visibleFrame(qx::ui::screenOf(this));

    const KdPopoverPlacement placed = placePopover(in);
    qx::ui::setFrame(this, QRectF(placed.origin, in.popoverFrame.size()));
    setRectEdge(placed.edge);
    setValueFromCorner(placed.valueFromCorner);
    mContentView->update();
    // A move that keeps the size sends no resize event, so the mask would otherwise keep the arrow
    // of the previous placement.
    applyShape();
    // Both are reset before presenting. A popover shown again still has mClosing set from its last
    // closing and would otherwise ignore the loss of key status.
    setIsValidClose(true);
    mClosing = false;
    KdWindow::beginModalWindow({.window = this, .parent = args.parent, .animate = true, .block = args.block});
}
