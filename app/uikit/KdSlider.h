// The skinned horizontal slider: a bar and a round 28-point knob, both
// painted by the skin in the slider's style. Plain arrow keys move it by its
// alternate increment; with Shift or Alt it takes the ordinary step.
#pragma once

#include "KdUIDrawFlags.h"

#include <QAbstractSlider>

#include <optional>

class KdSlider;

class KdSliderCell {
public:
    static constexpr int kKnobSize = 28;

    // The knob, 28 x 28 at y 0, placed along the travel by the value.
    static QRect knobRect(const KdSlider& slider);
    static KdUIDrawFlags drawFlags(const KdSlider& slider, bool flipped = true);
    // The bar over the whole frame, then the knob; no ticks, no title.
    static void drawWithFrame(QPainter& p, const QRectF& frame, const KdSlider& slider);
    // Each side at least 28.
    static QSizeF cellSizeForBounds(const QRectF& bounds);
};

class KdSlider : public QAbstractSlider {
public:
    explicit KdSlider(QWidget* parent = nullptr);

    uint32_t style() const { return mStyle; }
    void setStyle(uint32_t style);
    // The step of a plain arrow key; 0 takes the single step.
    int altIncrementValue() const { return mAltIncrement; }
    void setAltIncrementValue(int step) { mAltIncrement = step; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The focus ring shows for focus that came by the keyboard, not a click.
    bool showsFocus() const { return hasFocus() && mKeyboardFocus; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int valueAtKnobX(qreal x) const;

    uint32_t mStyle = 0;
    int mAltIncrement = 0;
    bool mKeyboardFocus = false;
    std::optional<qreal> mGrab; // from the knob's left edge to the pressed point
};
