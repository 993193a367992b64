/*
 * Paints the backgrounds of screen views through KdUI, which gets the view type to draw, and
 * forwards presses on an area header. The screen header keeps its lowest strip for a line and
 * gives the skin the rest.
 */
#include "ScreenViews.h"

#include "KdColor.h"
#include "KdUI.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Height and colour of the dark line along the bottom of a screen header.
constexpr int kHeaderLineHeight = 2;
constexpr qreal kHeaderLineAlpha = 0.09;
} // namespace

KdScreenView::KdScreenView(int32_t viewType, QWidget* parent) : QWidget(parent), viewType_(viewType) {}

void KdScreenView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KdUI::drawRectForView(p, QRectF(rect()), viewType_);
}

void KdScreenHeaderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds(rect());
    // In a view 50 high the line covers 48 to 50 and the skin gets the upper 48, so the two do not
    // overlap.
    p.fillRect(QRectF(0, bounds.height() - kHeaderLineHeight, bounds.width(), kHeaderLineHeight),
               colorWithDeviceRGB(0x000000, kHeaderLineAlpha));
    KdUI::drawRectForView(p, bounds.adjusted(0, 0, 0, -kHeaderLineHeight), viewType());
}

void KdAreaHeaderView::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the header's own handling never runs
    QWidget* target = nullptr;
    if (mRelatedView != nullptr && mRelatedView->isEnabled()) {
        target = mRelatedView;
    } else if (mRelatedView2 != nullptr && mRelatedView2->isEnabled()) {
        target = mRelatedView2;
    }
    // A press with no enabled target, or with one that is no button, ends here without effect.
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->click();
    }
}
