/*
 * Lays out and paints a grid of page thumbnails and filters the pointer and key events that reach
 * the base grid. A press records whether it hit an item, and a later move uses that record
 * together with the drag gate to drop the press or pass it on. The same gate decides whether the
 * delete keys reach the base class. Painting and `imageFrameAtIndex` share one frame calculation,
 * done in y-up document coordinates and flipped to the viewport just before drawing.
 */
#include "ImageIBView.h"

#include "KdColor.h"
#include "KdUI.h"
#include "PanelIBCell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pgw {

namespace {

// The picture keeps this much of the cell free on every side.
constexpr qreal kPictureMargin = 16;
constexpr int kSelectionGrey = 218;
constexpr uint32_t kOverlayGrey = 0xDADADA;
constexpr QRgb kShownPageBorder = qRgb(253, 161, 40);

// One flag for all page browsers, so it describes the latest press in whichever of them was
// pressed last.
bool sIsHitTestCell = false;

} // namespace

// Fits the picture's ratio into the cell less the margin, centred above the title strip. A 200 x
// 100 picture in a 120 x 120 cell with a 140 high item frame gets a 104 x 52 box at offset (8,
// 54): 20 for the strip plus (120 - 52) / 2. A picture without a size keeps the full box.
QRectF ImageIBCell::imageFrame(const QRectF& cell, QSizeF cellSize, QSizeF picture) {
    qreal boxW = cellSize.width() - kPictureMargin;
    qreal boxH = cellSize.height() - kPictureMargin;
    const qreal iw = picture.width(), ih = picture.height();
    if (iw > 0 && ih > 0) {
        if (iw > ih) {
            boxH *= ih / iw;
        } else {
            boxW *= iw / ih;
        }
    }
    const qreal x = std::ceil(cell.x() + (cell.width() - boxW) / 2);
    const qreal y =
        std::ceil(cell.y() + (cell.height() - cellSize.height()) + (cellSize.height() - boxH) / 2);
    return {x, y, std::max<qreal>(1, boxW), std::max<qreal>(1, boxH)};
}

QRectF ImageIBCell::titleFrame(const QRectF& cell, QSizeF cellSize) {
    return {cell.x(), cell.y(), cell.width(), std::max<qreal>(0, cell.height() - cellSize.height())};
}

ImageIBView::ImageIBView(QWidget* parent) : KdIBView(parent) {
    setAllowsMultipleSelection(true);
    setAllowsEmptySelection(false);
    setAllowsReordering(true);
    setPictureCellSize(pictureCellSize_);
}

void ImageIBView::setPictureCellSize(QSizeF size) {
    // At least 17 each way, so that 1 point is left once the margin is taken off.
    pictureCellSize_ = size.expandedTo(QSizeF(kPictureMargin + 1, kPictureMargin + 1));
    setCellSize(QSizeF(pictureCellSize_.width(), pictureCellSize_.height() + kTitleHeight));
}

bool ImageIBView::isHitTestCell() {
    return sIsHitTestCell;
}

QRectF ImageIBView::imageFrameAtIndex(int64_t index) const {
    const auto item = itemAtIndex(index);
    // Without a thumbnail the cell's own ratio is used.
    const BitmapRef thumb = item ? item->dispImage.get() : nullptr;
    const QSizeF picture = thumb ? QSizeF(thumb->width, thumb->height) : pictureCellSize_;
    return ImageIBCell::imageFrame(itemFrameAtIndex(index), pictureCellSize_, picture);
}

void ImageIBView::mousePressEvent(QMouseEvent* event) {
    // Set before the base call, because that call may report a new selection and the data source
    // can then already ask `isHitTestCell`.
    sIsHitTestCell = indexAtPoint(event->position()) != kNotFound;
    KdIBView::mousePressEvent(event);
}

void ImageIBView::mouseMoveEvent(QMouseEvent* event) {
    // Only a press on an item is dropped; one on empty ground goes on to the base class, so the
    // rubber band works with the gate closed.
    if (!mIsValidMouseDragged && sIsHitTestCell && (event->buttons() & Qt::LeftButton)) {
        cancelPress();
        return; // no reordering, no drag out
    }
    KdIBView::mouseMoveEvent(event);
}

void ImageIBView::keyPressEvent(QKeyEvent* event) {
    if (!mIsValidMouseDragged) {
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            return; // pages cannot be deleted from the keyboard
        }
        KdIBView::keyPressEvent(event);
        return;
    }
    const bool wasFocused = hasFocus();
    // A copy, since the base call may change the selection.
    const IndexSet remembered = selectionIndexes();
    KdIBView::keyPressEvent(event);
    if (wasFocused && hasFocus() && event->key() == Qt::Key_Tab) {
        // The data source does not hear of the selection put back.
        KdIBViewDataSource* source = dataSource();
        setDataSource(nullptr);
        setSelectionIndexes(remembered);
        setDataSource(source);
    }
}

void ImageIBView::drawCell(QPainter& p, int64_t index, const PanelModel& item) {
    const QRectF cell = itemFrameAtIndex(index);
    const QRectF image = viewportRect(imageFrameAtIndex(index));
    const QImage thumb = PanelIBCell::imageFromBitmap(item.dispImage.get());
    p.save();
    if (thumb.isNull()) {
        // Not loaded yet: only the translucent placeholder.
        p.setPen(QPen(colorWithDeviceRGB(0xFFFFFF, 0.9), 2));
        p.setBrush(colorWithDeviceRGB(0xFFFFFF, 0.3));
        p.drawRoundedRect(viewportRect(cell).adjusted(1, 1, -1, -1), 10, 10);
        p.restore();
        return;
    }
    // Two separate states: the browser's selection gives the grey look, the item's own
    // `isSelected` the border.
    const bool selected = selectionIndexes().count(index) != 0;
    if (selected) {
        p.fillRect(image, QColor(kSelectionGrey, kSelectionGrey, kSelectionGrey));
    }
    p.drawImage(image, thumb);
    if (item.isSelected) {
        p.setPen(QPen(QColor(kShownPageBorder), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(image.adjusted(1, 1, -1, -1));
    }
    const QRectF title = viewportRect(ImageIBCell::titleFrame(cell, pictureCellSize_));
    if (selected) {
        const QRectF strip(std::floor(title.x()), std::floor(title.y()) + 1, title.width(),
                           title.height() - 1);
        p.fillRect(strip, colorWithDeviceRGB(kOverlayGrey));
    } else {
        p.setPen(QPen(colorWithDeviceRGB(kOverlayGrey), 1));
        p.setBrush(Qt::NoBrush);
        // The half-point offset puts the 1-point line on whole pixels at normal scale, so it stays
        // sharp.
        const QRectF around = image.adjusted(-1, -1, 1, 1);
        p.drawRect(QRectF(std::floor(around.x()) + 0.5, std::floor(around.y()) + 0.5, around.width() - 1,
                          around.height() - 1));
    }
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setFont(KdUI::systemFont(12));
    p.drawText(title, Qt::AlignCenter, QString::fromStdString(item.dispTitle()));
    p.restore();
}

} // namespace pgw
