/*
 * Paints a grid of sample drawings from the rows it is given at construction, which do not change
 * afterwards. sizeHint and paintEvent both go through the rows with rowHeight and the same
 * margins, so a change to one has to be made in the other or the sheet is cut off. For each cell
 * paintEvent moves the painter to the cell's corner and calls the row's own draw function with the
 * flags of that column.
 */
#include "SkinSheet.h"

#include <QPainter>

#include <array>

namespace {

struct State {
    const char* name;
    KdUIDrawFlags flags;
};

// The order here is the order of the columns. The plain state has to stay first, because rows
// drawn only once use the first entry's flags.
constexpr std::array<State, 6> kStates{{
    {"normal", 0},
    {"on", kKdUIFlagOn},
    {"pressed", kKdUIFlagPressed},
    {"disabled", kKdUIFlagDisabled},
    {"focused", kKdUIFlagFocused},
    {"roll-over", kKdUIFlagRollOver},
}};

constexpr int kLabelWidth = 210;
constexpr int kColumnWidth = 200;
constexpr int kHeaderHeight = 34;
constexpr int kRowGap = 16;
constexpr int kMargin = 16;

int rowHeight(const SkinSheetRow& row) {
    return static_cast<int>(row.size.height()) + kRowGap;
}

QFont captionFont(bool bold) {
    QFont font;
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

} // namespace

SkinSheet::SkinSheet(std::vector<SkinSheetRow> rows, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)) {
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(0xf3, 0xf3, 0xf3)));
    resize(sizeHint());
}

QSize SkinSheet::sizeHint() const {
    int height = kMargin + kHeaderHeight;
    for (const SkinSheetRow& row : rows_) {
        height += rowHeight(row);
    }
    // With six states the width is 2 * 16 + 210 + 6 * 200 = 1442, whatever the rows hold; only the
    // height depends on them.
    return QSize(kMargin * 2 + kLabelWidth + kColumnWidth * static_cast<int>(kStates.size()),
                 height + kMargin);
}

void SkinSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setFont(captionFont(true));
    for (size_t c = 0; c < kStates.size(); ++c) {
        p.drawText(
            QRect(kMargin + kLabelWidth + kColumnWidth * static_cast<int>(c), kMargin, kColumnWidth, 20),
            Qt::AlignLeft | Qt::AlignVCenter, kStates[c].name);
    }
    int y = kMargin + kHeaderHeight;
    for (const SkinSheetRow& row : rows_) {
        const int h = rowHeight(row);
        p.setPen(QColor(0xdc, 0xdc, 0xdc));
        // The line runs through the middle of the gap above the row: the first row starts at 16 +
        // 34 = 50, so its line is at 42.
        p.drawLine(kMargin, y - kRowGap / 2, width() - kMargin, y - kRowGap / 2);
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setFont(captionFont(false));
        p.drawText(QRect(kMargin, y, kLabelWidth - 10, static_cast<int>(row.size.height())),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, row.label);
        const size_t columns = row.statesMatter ? kStates.size() : 1;
        for (size_t c = 0; c < columns; ++c) {
            // Saving and restoring keeps a draw function's changes, such as a moved origin or
            // another pen, out of the next cell.
            p.save();
            p.translate(kMargin + kLabelWidth + kColumnWidth * static_cast<int>(c), y);
            // Controls draw in their own bounds, origin (0, 0).
            row.draw(p, QRectF(QPointF(), row.size), kStates[c].flags | kKdUIFlagFlipped);
            p.restore();
        }
        y += h;
    }
}
