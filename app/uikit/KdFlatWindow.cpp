/*
 * Two borderless windows get their look from one child view that covers them and paints the
 * background. Resizing refits that view and, like showing, applies the outline from
 * backgroundShape to the window again. Mouse events land in the view, which drags the window,
 * announces movement and, for a panel in a flat window, switches the alpha. The alert window also
 * turns keys into clicks on its child buttons.
 */
#include "KdFlatWindow.h"

#include "KdButton.h"
#include "KdUI.h"
#include "foundation/NotificationCenter.h"
#include "ui/WindowShape.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr Qt::WindowFlags kFlatFlags = Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;

void makeClear(QWidget* window) {
    // Set before the window is first shown, because translucency is chosen when the native window
    // is created.
    window->setAttribute(Qt::WA_TranslucentBackground);
    KdUI::applySkinPalette(window);
}

// Without a compositor the clear corners would be black: cut them off.
void shapeToBackground(QWidget* window) {
    // rect() starts at 0,0, so the outline is in the window's own coordinates. It depends on the
    // size and has to be applied again after a resize.
    qx::ui::applyWindowShape(window, KdFlatWindowContentView::backgroundShape(QRectF(window->rect())));
}

} // namespace

// Content view.

KdFlatWindowContentView::KdFlatWindowContentView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true); // movement reaches the view without a button held
}

void KdFlatWindowContentView::setStyle(int32_t style) {
    mStyle = style;
    update();
}

void KdFlatWindowContentView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (window() == parentWidget() && !window()->mask().isEmpty() && (mStyle == kAlert || mStyle == kPanel)) {
        // Cut to its shape (no compositor): the rounded edge blends with the
        // outermost colour of the background, not with black.
        p.fillRect(rect(), mStyle == kAlert ? QColor(Qt::white) : QColor(0x95, 0x95, 0x95));
    }
    if (mStyle == kAlert) {
        KdUI::drawAlertContentView(p, QRectF(rect()));
    } else if (mStyle == kPanel) {
        KdUI::drawPanelContentView(p, QRectF(rect()));
    }
}

QPainterPath KdFlatWindowContentView::backgroundShape(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, 5, 5);
    return path;
}

void KdFlatWindowContentView::pointerMoved(bool inside) {
    // Posted for entering, moving and leaving alike, whatever the style. The payload is just the
    // view, so it doesn't tell an observer which of these happened.
    qx::foundation::NotificationCenter::defaultCenter().post(kMouseMovedInFlatWindowContentViewDidChange,
                                                             qx::foundation::Value::pointer(this));
    auto* flat = qobject_cast<KdFlatWindow*>(window());
    // In an alert window the cast gives null and the alpha stays as it is. With a base alpha of
    // 0.9, entering sets 1.0 and leaving goes back to 0.9.
    if (flat != nullptr && mStyle == kPanel && mIsChangeAlpha) {
        flat->setAlpha(inside ? 1.0 : flat->baseAlpha());
    }
}

void KdFlatWindowContentView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    pointerMoved(true);
}

void KdFlatWindowContentView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    pointerMoved(false);
}

void KdFlatWindowContentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A press at (130, 250) on a window at (100, 200) stores (30, 50). Moving the pointer to
        // (180, 260) then puts the window at (150, 210).
        mDragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void KdFlatWindowContentView::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // Mouse tracking also delivers moves with no button held, so both a recorded press and a held
    // left button are required.
    if (mDragOffset && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - *mDragOffset);
    }
    pointerMoved(true);
}

void KdFlatWindowContentView::mouseReleaseEvent(QMouseEvent* event) {
    // The release of any button ends the drag; another left press is needed to start again.
    mDragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

// Flat window.

KdFlatWindow::KdFlatWindow(QWidget* parent)
    : KdWindow(parent, Qt::Window | kFlatFlags), mContentView(new KdFlatWindowContentView(this)) {
    makeClear(this);
    // A hidden window gets its resize event only when it is shown, so the view is fitted by hand
    // here.
    mContentView->setGeometry(rect());
}

void KdFlatWindow::resizeEvent(QResizeEvent* event) {
    mContentView->setGeometry(rect());
    shapeToBackground(this);
    KdWindow::resizeEvent(event);
}

void KdFlatWindow::showEvent(QShowEvent* event) {
    shapeToBackground(this); // a compositor may have come or gone
    KdWindow::showEvent(event);
}

// Alert window.

KdAlertWindow::KdAlertWindow(const QRect& contentRect)
    : QDialog(nullptr, Qt::Dialog | kFlatFlags), mContentView(new KdFlatWindowContentView(this)) {
    makeClear(this);
    setWindowTitle("");
    setModal(true);
    mContentView->setStyle(KdFlatWindowContentView::kAlert);
    setGeometry(contentRect);
    mContentView->setGeometry(rect());
}

void KdAlertWindow::resizeEvent(QResizeEvent* event) {
    mContentView->setGeometry(rect());
    shapeToBackground(this);
    QDialog::resizeEvent(event);
}

void KdAlertWindow::showEvent(QShowEvent* event) {
    shapeToBackground(this);
    QDialog::showEvent(event);
}

void KdAlertWindow::reject() {
    // The base reject() is not called, so the dialog closes only through what the button's click
    // does.
    for (KdButton* button : findChildren<KdButton*>()) {
        if (button->isVisible() && button->isEnabled() && button->keyEquivalent() == QLatin1String("\x1b")) {
            button->click();
            return;
        }
    }
}

void KdAlertWindow::keyPressEvent(QKeyEvent* event) {
    for (KdButton* button : findChildren<KdButton*>()) {
        if (button->isVisible() && button->isEnabled() && button->matchesKeyEquivalent(*event)) {
            button->click();
            event->accept();
            return;
        }
    }
    // Keys that match no button keep the dialog's own handling, where Escape leads to reject().
    QDialog::keyPressEvent(event);
}
