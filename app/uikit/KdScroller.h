// The thin scroller of the kit: 8 points thick, its slot and knob painted
// by the skin in the scroller's style over its surroundings' background.
// Showing or hiding it inside a scroll area posts "ScrollerHideDidChange"
// with the scroll area as object.
#pragma once

#include <QScrollBar>

#include <string_view>

inline constexpr std::string_view kScrollerHideDidChange = "ScrollerHideDidChange";

class QAbstractScrollArea;

class KdScroller : public QScrollBar {
public:
    enum Part { kKnob = 2, kKnobSlot = 6 };
    static constexpr int kWidth = 8;

    explicit KdScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // 8 for every size and style.
    static qreal scrollerWidth() { return kWidth; }
    bool isHoriz() const { return orientation() == Qt::Horizontal; }
    uint32_t style() const { return mStyle; }
    void setStyle(uint32_t style);

    // The platform's rectangle of the part, made 8 thick on the scroller's
    // edge; the slot is 2 shorter at each end.
    QRect rectForPart(Part part) const;
    // The scroll area it serves, or none.
    QAbstractScrollArea* scrollView() const;

    void setVisible(bool visible) override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void postHideDidChange();

    uint32_t mStyle = 0;
};
