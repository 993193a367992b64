/*
 * Fills a widget with an optional colour and, in wrap mode, turns it into an input cover. The mode
 * flag is consulted by each mouse, enter and focus handler, which otherwise defers to QWidget.
 */
#include "KdColoedView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

KdColoedView::KdColoedView(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is held, and the cover could not swallow
    // plain hovering.
    setMouseTracking(true);
}

void KdColoedView::setColor(std::optional<QColor> colour) {
    mColor = colour;
    update();
}

void KdColoedView::setWrapMode(bool wrap) {
    mWrapMode = wrap;
    setFocusPolicy(wrap ? Qt::StrongFocus : Qt::NoFocus);
    if (wrap && isVisible()) {
        setFocus(Qt::OtherFocusReason);
    }
}

void KdColoedView::paintEvent(QPaintEvent*) {
    if (mColor) {
        QPainter p(this);
        p.fillRect(rect(), *mColor);
    }
}

void KdColoedView::mousePressEvent(QMouseEvent* event) {
    if (!mWrapMode) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (mClickActionBlock) {
        // A copy: the block may end wrap mode or remove the view.
        std::function<void()> block = mClickActionBlock;
        block();
    }
}

void KdColoedView::mouseMoveEvent(QMouseEvent* event) {
    if (mWrapMode) {
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void KdColoedView::enterEvent(QEnterEvent* event) {
    if (mWrapMode) {
        event->accept();
        return;
    }
    QWidget::enterEvent(event);
}

void KdColoedView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The cover does not give the focus away while it is up.
    if (mWrapMode && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason) {
        // Waits until the current focus change is over before taking the focus back. Wrap mode may
        // have ended by then, hence the second check, and the context object drops the call if the
        // view is destroyed.
        QTimer::singleShot(0, this, [this] {
            if (mWrapMode && isVisible()) {
                setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

bool KdColoedView::focusNextPrevChild(bool next) {
    // True tells Qt that Tab was handled, so the focus stays put.
    return mWrapMode ? true : QWidget::focusNextPrevChild(next);
}
