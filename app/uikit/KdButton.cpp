#include "KdButton.h"

#include "KdUI.h"
#include "foundation/NotificationCenter.h"
#include "ui/FrameChangeNotifier.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

// Cells.

std::optional<QSizeF> KdButtonCell::bestSize(const KdButton&) const {
    return std::nullopt;
}

KdUIDrawFlags KdButtonCell::stateFlags(const KdButton& control) {
    KdUIDrawFlags flags = kKdUIFlagFlipped;
    if (control.isDown()) {
        flags |= kKdUIFlagPressed;
    }
    if (!control.isEnabled()) {
        flags |= kKdUIFlagDisabled;
    }
    if (control.isActiveWindow() && control.hasFocus()) {
        flags |= kKdUIFlagFocused;
    }
    return flags;
}

void KdColoredPushButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdButton& control) const {
    KdUIDrawFlags flags = stateFlags(control);
    if (mStyle != 0) {
        flags |= kdUIStyleFlags(mStyle);
    }
    if (mImageIndex != 0) {
        flags |= kdUIPushButtonImageFlags(mImageIndex);
    }
    KdUI::drawColoredPushButtonWithFrame(p, frame, control.text(), flags);
}

std::optional<QSizeF> KdColoredPushButtonCell::bestSize(const KdButton& control) const {
    return KdUI::calcColoredPushButtonButtonSizeWithTitle(control.text(), mMinSize);
}

// Button.

KdButton::KdButton(QWidget* parent, std::unique_ptr<KdButtonCell> cell)
    : QAbstractButton(parent), mCell(std::move(cell)) {
    // No platform focus ring: the skin shows the focus.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
    // The pointer leaves a button whose frame, or a frame it lies in, changes.
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, qx::ui::kViewFrameDidChangeNotification, nullptr,
        [this](const qx::foundation::Notification& n) {
            auto* changed = static_cast<QWidget*>(n.object.pointerValue());
            if (changed != nullptr && changed != this && changed->isAncestorOf(this)) {
                setIsRollOverState(false);
            }
        });
}

KdButton::~KdButton() {
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void KdButton::setCell(std::unique_ptr<KdButtonCell> cell) {
    mCell = std::move(cell);
    update();
}

void KdButton::setIsRollOverState(bool rollOver) {
    mIsRollOverState = rollOver;
    update();
}

void KdButton::setBestWidth() {
    const std::optional<QSizeF> best = mCell ? mCell->bestSize(*this) : std::nullopt;
    if (!best) {
        return;
    }
    const int width = static_cast<int>(std::ceil(best->width()));
    const int height = static_cast<int>(std::ceil(best->height()));
    setGeometry(x() + this->width() - width, y(), width, height);
}

QSize KdButton::sizeHint() const {
    const std::optional<QSizeF> best = mCell ? mCell->bestSize(*this) : std::nullopt;
    return best ? best->toSize() : QAbstractButton::sizeHint().expandedTo(QSize(24, 24));
}

void KdButton::paintEvent(QPaintEvent*) {
    if (!mCell) {
        return;
    }
    QPainter p(this);
    mCell->drawWithFrame(p, QRectF(rect()), *this);
}

void KdButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setIsRollOverState(true);
}

void KdButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setIsRollOverState(false);
}

void KdButton::moveEvent(QMoveEvent* event) {
    QAbstractButton::moveEvent(event);
    setIsRollOverState(false);
}

void KdButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    setIsRollOverState(false);
}

bool KdButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && mCell && toolTip().isEmpty()) {
        const QString tip = mCell->toolTipString();
        if (!tip.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractButton::event(event);
}
