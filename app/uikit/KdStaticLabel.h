// A label of the settings sheets and alerts: bold text in the control title
// colour that dims to 30 % when the label is disabled. Its font is always the
// bold form of the font it is given, so it measures what it draws.
#pragma once

#include <QLabel>

class KdStaticLabel : public QLabel {
public:
    explicit KdStaticLabel(const QString& text = {}, QWidget* parent = nullptr);

    QColor textColor() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
