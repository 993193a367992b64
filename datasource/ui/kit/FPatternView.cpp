/*
 * Fills a widget with a brush, either a plain colour or a tiled picture, whose tiles are anchored
 * to the window.
 */
#include "FPatternView.h"

#include <QPainter>

ComKelvarDevicesQxT72FPatternView::ComKelvarDevicesQxT72FPatternView(QWidget* parent) : QWidget(parent) {}

void ComKelvarDevicesQxT72FPatternView::setPatternImage(const QPixmap& image) {
    // A null picture falls back to white, the same as a new view.
    mPattern = image.isNull() ? QBrush(Qt::white) : QBrush(image);
    update();
}

void ComKelvarDevicesQxT72FPatternView::setColor(const QColor& colour) {
    mPattern = QBrush(colour);
    update();
}

void ComKelvarDevicesQxT72FPatternView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // For a view at (30, 40) in its window the origin is (-30, -40), so its top left pixel shows
    // the tile as it would be 30 across and 40 down from the window's corner.
    painter.setBrushOrigin(-mapTo(window(), QPoint(0, 0)));
    painter.fillRect(rect(), mPattern);
}
