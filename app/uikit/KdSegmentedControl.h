// The segmented control of the settings sheets: segments side by side, one
// selected at a time, each painted by the skin; the control knows which
// segment is held down and which has the keyboard focus.
#pragma once

#include "KdUIDrawFlags.h"

#include <QWidget>

#include <vector>

class KdSegmentedControl;

class KdSegmentedCell {
public:
    // The control's height.
    static constexpr int kHeight = 31;

    // Every segment from the left edge, each its width and the frame's height.
    static void drawWithFrame(QPainter& p, const QRectF& frame, const KdSegmentedControl& control);
    static KdUIDrawFlags drawFlags(const KdSegmentedControl& control, int segment);
};

class KdSegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit KdSegmentedControl(QWidget* parent = nullptr);

    int segmentCount() const { return static_cast<int>(mSegments.size()); }
    void setSegmentCount(int count);
    QString labelForSegment(int segment) const;
    void setLabel(const QString& label, int segment);
    // 0: an equal share of what the segments of fixed width leave.
    void setWidth(qreal width, int segment);
    qreal widthForSegment(int segment) const;
    bool isEnabledForSegment(int segment) const;
    void setEnabled(bool enabled, int segment);
    using QWidget::setEnabled;

    // -1 for none.
    int selectedSegment() const { return mSelected; }
    void setSelectedSegment(int segment);
    bool isSelectedForSegment(int segment) const { return segment == mSelected && segment >= 0; }
    // The segment held down by the mouse, the one the keyboard acts on (-1 none).
    int highlightedSegment() const { return mHighlighted; }
    int keySegment() const { return mKeySegment; }
    int segmentAt(QPointF point) const;

    QSize sizeHint() const override;

signals:
    // The user chose a segment.
    void segmentClicked(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Segment {
        QString label;
        qreal width = 0;
        bool enabled = true;
    };
    void choose(int segment);

    std::vector<Segment> mSegments;
    int mSelected = -1;
    int mHighlighted = -1;
    int mPressed = -1;
    int mKeySegment = 0;
};
