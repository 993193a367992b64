// A view filled with a colour or a picture pattern; the patterns of
// neighbouring views line up because each starts at the window's origin.
#pragma once

#include <QBrush>
#include <QWidget>

class ComKelvarDevicesQxT72FPatternView : public QWidget {
public:
    explicit ComKelvarDevicesQxT72FPatternView(QWidget* parent = nullptr);

    void setPatternImage(const QPixmap& image);
    void setColor(const QColor& colour);
    const QBrush& pattern() const { return mPattern; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush mPattern{Qt::white};
};
