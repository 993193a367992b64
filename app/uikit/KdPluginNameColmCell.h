// The name column of the preferences window's plug-in table: the plug-in's
// icon centred in a 40-point column and its name beside it. The item's value
// is a list [row index, icon, name]; a shorter list draws nothing and gives
// accessibility no value.
#pragma once

#include <QStyledItemDelegate>

#include <optional>

class KdPluginNameColmCell : public QStyledItemDelegate {
public:
    static constexpr int kIconColumn = 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    // White on a selected row, black otherwise.
    static QColor titleColor(bool highlighted);
    // Where the icon stands in `cell`: centred in the column and on the row.
    static QRectF iconFrame(const QRectF& cell, const QSizeF& iconSize);
    // The name for accessibility clients, none for a short value.
    static std::optional<QString> accessibilityValue(const QVariant& value);
    // The value, with the name also as the item's accessible text.
    static void setPluginValue(QAbstractItemModel* model, const QModelIndex& index, int row,
                               const QPixmap& icon, const QString& name);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
