// The page-thumbnail browser of the scan screen: one cell per scanned page
// (its thumbnail above, its number below), a gate that allows or blocks
// reordering drags and the delete keys, and the look of a page cell: the
// page shown in the preview carries an orange border.
#pragma once

#include "KdIBView.h"

#include <QRectF>
#include <QSizeF>

namespace pgw {

// The frames of one page cell, y-up in the browser's document.
struct ImageIBCell {
    // `cellFrame`: the item frame; `cellSize`: the browser's cell size;
    // `pictureSize`: the thumbnail's size (only its ratio counts).
    static QRectF imageFrame(const QRectF& cellFrame, QSizeF cellSize, QSizeF pictureSize);
    static QRectF selectionFrame(const QRectF& imageFrame) { return imageFrame.adjusted(-8, -8, 8, 8); }
    // The strip under the picture that holds the page number.
    static QRectF titleFrame(const QRectF& cellFrame, QSizeF cellSize);
};

class ImageIBView : public KdIBView {
    Q_OBJECT

public:
    // The page number's strip under each picture.
    static constexpr qreal kTitleHeight = 20;

    explicit ImageIBView(QWidget* parent = nullptr);

    bool isValidMouseDragged() const { return mIsValidMouseDragged; }
    void setIsValidMouseDragged(bool valid) { mIsValidMouseDragged = valid; }

    // The item frames hold the picture area (the cell size) and the title strip.
    QSizeF pictureCellSize() const { return pictureCellSize_; }
    void setPictureCellSize(QSizeF size);

    QRectF imageFrameAtIndex(int64_t index) const;
    // Whether the last press in a page browser landed on an item.
    static bool isHitTestCell();

protected:
    void drawCell(QPainter& p, int64_t index, const PanelModel& item) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool mIsValidMouseDragged = false;
    QSizeF pictureCellSize_{120, 120};
};

} // namespace pgw
