// One row of a settings sheet: a label at the left that wraps its text and a
// control at the right that stays vertically centred when the row grows.
#pragma once

#include <QWidget>

class KdSettingGridView : public QWidget {
public:
    using QWidget::QWidget;

    // Fits the row to its label; the row grows, never shrinks.
    void performLayout();

protected:
    void paintEvent(QPaintEvent* event) override;
};
