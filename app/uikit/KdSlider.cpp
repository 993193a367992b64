/*
 * A horizontal slider that maps between value and knob position in both directions: knobRect
 * places the knob for painting and grabbing, valueAtKnobX turns a pointer position back into a
 * value. A left press records in mGrab where the knob is held, moves follow it, and a release
 * clears it. Keys without Shift or Alt are posted back with Alt added and handled on that second
 * pass.
 */
#include "KdSlider.h"

#include "KdUI.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

QRect KdSliderCell::knobRect(const KdSlider& slider) {
    const int travel = slider.width() - kKnobSize;
    const int range = slider.maximum() - slider.minimum();
    // A slider without a range keeps its knob at the start.
    const int x = range == 0 ? 0
                             : static_cast<int>(std::lround(static_cast<double>(travel) *
                                                            (slider.value() - slider.minimum()) / range));
    return QRect(x, 0, kKnobSize, kKnobSize);
}

KdUIDrawFlags KdSliderCell::drawFlags(const KdSlider& slider, bool flipped) {
    KdUIDrawFlags flags = flipped ? KdUIDrawFlags{kKdUIFlagFlipped} : 0u;
    if (slider.isSliderDown()) {
        flags |= kKdUIFlagPressed;
    }
    if (!slider.isEnabled()) {
        flags |= kKdUIFlagDisabled;
    }
    if (slider.isActiveWindow() && slider.showsFocus()) {
        flags |= kKdUIFlagFocused;
    }
    return flags | kdUIStyleFlags(slider.style());
}

void KdSliderCell::drawWithFrame(QPainter& p, const QRectF& frame, const KdSlider& slider) {
    KdUI::drawSliderBarWithFrame(p, frame, drawFlags(slider));
    KdUI::drawSliderKnobWithFrame(p, QRectF(knobRect(slider)), drawFlags(slider));
}

QSizeF KdSliderCell::cellSizeForBounds(const QRectF& bounds) {
    return QSizeF(std::max<qreal>(bounds.width(), kKnobSize), std::max<qreal>(bounds.height(), kKnobSize));
}

KdSlider::KdSlider(QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    resize(width(), KdSliderCell::kKnobSize);
}

void KdSlider::setStyle(uint32_t style) {
    mStyle = style;
    update();
}

QSize KdSlider::sizeHint() const {
    return QSize(160, KdSliderCell::kKnobSize);
}

QSize KdSlider::minimumSizeHint() const {
    return QSize(KdSliderCell::kKnobSize, KdSliderCell::kKnobSize);
}

void KdSlider::focusInEvent(QFocusEvent* event) {
    // Coming back with its window, it keeps how it got the focus before.
    if (event->reason() != Qt::ActiveWindowFocusReason) {
        mKeyboardFocus = event->reason() != Qt::MouseFocusReason;
    }
    QAbstractSlider::focusInEvent(event);
}

void KdSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KdSliderCell::drawWithFrame(p, QRectF(rect()), *this);
}

void KdSlider::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers own = Qt::ShiftModifier | Qt::AltModifier;
    // The posted copy carries Alt and so enters this branch, which keeps it from being posted
    // again.
    if (event->modifiers() & own) {
        const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                           event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
        if (arrow && (event->modifiers() & Qt::AltModifier) && mAltIncrement > 0) {
            // Left and Down step down, Right and Up step up: at 50 with an increment of 10, Left
            // gives 40. setValue keeps the result within the range.
            const int sign = event->key() == Qt::Key_Left || event->key() == Qt::Key_Down ? -1 : 1;
            setValue(value() + sign * mAltIncrement);
            event->accept();
            return;
        }
        QAbstractSlider::keyPressEvent(event);
        return;
    }
    // Comes back at once as the same key with Alt, which moves the slider.
    QApplication::postEvent(this,
                            new QKeyEvent(event->type(), event->key(), event->modifiers() | Qt::AltModifier,
                                          event->nativeScanCode(), event->nativeVirtualKey(),
                                          event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                                          static_cast<quint16>(event->count())),
                            Qt::HighEventPriority);
    event->accept();
}

int KdSlider::valueAtKnobX(qreal x) const {
    const qreal travel = width() - KdSliderCell::kKnobSize;
    // Without travel there is no position to read, and the division below needs one above 0.
    if (travel <= 0) {
        return minimum();
    }
    // The inverse of knobRect: at width 128 and a range of 0 to 200, x 15 is the fraction 0.15 and
    // gives 30. A pointer dragged past either end stays at that end's value.
    const qreal fraction = std::clamp(x / travel, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum())));
}

void KdSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QRect knob = KdSliderCell::knobRect(*this);
    const qreal x = event->position().x();
    // A press on the bar brings the knob's centre under the pointer.
    mGrab = knob.contains(event->position().toPoint()) ? x - knob.x() : KdSliderCell::kKnobSize / 2.0;
    // The slider counts as down before it moves, so that QAbstractSlider emits sliderMoved for
    // this first jump too.
    setSliderDown(true);
    setSliderPosition(valueAtKnobX(x - *mGrab));
    update();
}

void KdSlider::mouseMoveEvent(QMouseEvent* event) {
    if (mGrab) {
        setSliderPosition(valueAtKnobX(event->position().x() - *mGrab));
    }
}

void KdSlider::mouseReleaseEvent(QMouseEvent*) {
    // The release of whichever button ends the drag, but only if a left press began one.
    if (mGrab) {
        mGrab.reset();
        setSliderDown(false);
        update();
    }
}
