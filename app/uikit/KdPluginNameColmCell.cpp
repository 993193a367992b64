/*
 * Draws a table cell from a list of three elements in the item's display role. setPluginValue
 * packs the list, while paint and accessibilityValue unpack it by position, so all three depend on
 * the same order. The icon goes into the fixed left column and the name, shortened to fit, into
 * the rest; either is left out when empty.
 */
#include "KdPluginNameColmCell.h"

#include "KdUI.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kSystemFontSize = 13;

QPixmap iconOf(const QVariant& v) {
    if (v.canConvert<QPixmap>()) {
        return v.value<QPixmap>();
    }
    if (v.canConvert<QImage>()) {
        return QPixmap::fromImage(v.value<QImage>());
    }
    // A null pixmap means no icon: paint skips it and still draws the name.
    return {};
}

} // namespace

QColor KdPluginNameColmCell::titleColor(bool highlighted) {
    return highlighted ? QColor(Qt::white) : QColor(Qt::black);
}

QRectF KdPluginNameColmCell::iconFrame(const QRectF& cell, const QSizeF& iconSize) {
    // Offsets are whole numbers: an icon 33 wide gives 7 / 2 = 3.5, cut to 3.
    const int offset = static_cast<int>(std::abs(kIconColumn - iconSize.width()) / 2);
    // Centred on the row, level with the name beside it.
    return QRectF(QPointF(cell.x() + offset, cell.y() + std::floor((cell.height() - iconSize.height()) / 2)),
                  iconSize);
}

std::optional<QString> KdPluginNameColmCell::accessibilityValue(const QVariant& value) {
    const QVariantList list = value.toList();
    if (list.size() < 3) {
        return std::nullopt;
    }
    return list[2].toString();
}

void KdPluginNameColmCell::setPluginValue(QAbstractItemModel* model, const QModelIndex& index, int row,
                                          const QPixmap& icon, const QString& name) {
    const QVariantList value{row, icon, name};
    model->setData(index, value, Qt::DisplayRole);
    // A list has no text form, so the name needs a role of its own.
    model->setData(index, name, Qt::AccessibleTextRole);
}

void KdPluginNameColmCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QVariantList list = index.data(Qt::DisplayRole).toList();
    if (list.size() < 3) {
        return;
    }
    const QRectF cell(option.rect);
    const QPixmap icon = iconOf(list[1]);
    if (!icon.isNull()) {
        painter->save();
        // Size in logical units: a 64-pixel icon with a device pixel ratio of 2 is placed as 32,
        // while the source rectangle still covers all 64 pixels.
        const QSizeF size = icon.deviceIndependentSize();
        painter->drawPixmap(iconFrame(cell, size), icon, QRectF(icon.rect()));
        painter->restore();
    }
    const QString name = list[2].toString();
    if (!name.isEmpty()) {
        // The selection colour shows only while the table has the focus.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const bool focused = view != nullptr && view->isActiveWindow() && view->hasFocus();
        const bool highlighted = option.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(focused ? titleColor(highlighted) : QColor(Qt::black));
        painter->setFont(KdUI::systemFont(kSystemFontSize));
        const QRectF text(cell.x() + kIconColumn, cell.y(), cell.width() - kIconColumn, cell.height());
        // Measured after setFont, since the painter's metrics follow its current font. A cell 200
        // wide leaves 160 for the name.
        const QString shown =
            painter->fontMetrics().elidedText(name, Qt::ElideRight, static_cast<int>(text.width()));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->restore();
    }
}
