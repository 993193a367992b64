/*
 * Checks a table cell that draws an icon and a name from a three-entry list, and the helper that
 * turns Bezier elements into a painter path. The cell is painted straight into a transparent
 * image, without showing a table, and the tests look for pixels it left behind. The path tests
 * count elements, because a closing line shows up as one more element.
 */
#include "KdPluginNameColmCell.h"
#include "BezierPathQuartzUtilities.h"
#include "QtTestApp.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class KdPluginNameColmCellTest : public qx::ui::test::QtTest {
protected:
    // Paints row 0 of a one-column table into an image.
    QImage paintRow(const QVariant& value, bool selected) {
        // Declared before the table, so the model outlives the view that points to it.
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), value);
        QTableView table;
        table.setModel(&model);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 24);
        // The table is never shown and so has no focus, which the test of the selected row relies
        // on.
        option.widget = &table;
        if (selected) {
            option.state |= QStyle::State_Selected;
        }
        QImage image(200, 24, QImage::Format_ARGB32);
        // From a clear start, any pixel with alpha above zero was painted by the cell.
        image.fill(Qt::transparent);
        QPainter p(&image);
        KdPluginNameColmCell cell;
        cell.paint(&p, option, model.index(0, 0));
        return image;
    }
    static QPixmap redIcon() {
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        return icon;
    }
    static bool anyPainted(const QImage& image, const QRect& area) {
        // QRect's bottom and right are the last row and column inside it, so the loops include
        // them: a height of 24 from 0 ends at 23.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (image.pixelColor(x, y).alpha() != 0) {
                    return true;
                }
            }
        }
        return false;
    }
};

} // namespace

TEST_F(KdPluginNameColmCellTest, TheIconStandsCentredInItsColumnAndOnItsRow) {
    // Level with the name, not on the row's lower edge.
    EXPECT_EQ(KdPluginNameColmCell::iconFrame(QRectF(0, 48, 200, 24), QSizeF(16, 16)),
              QRectF(12, 52, 16, 16));
    const QImage image = paintRow(QVariantList{0, redIcon(), "Attach to mail"}, false);
    EXPECT_EQ(image.pixelColor(20, 16), QColor(Qt::red));
    // The icon covers x 12 to 27, so 11 is the last clear column before it.
    EXPECT_EQ(image.pixelColor(11, 16).alpha(), 0);
    EXPECT_TRUE(anyPainted(image, QRect(40, 0, 160, 24))); // the name
}

TEST_F(KdPluginNameColmCellTest, AShortValueDrawsNothingAndHasNoAccessibleValue) {
    EXPECT_FALSE(anyPainted(paintRow(QVariantList{0}, false), QRect(0, 0, 200, 24)));
    // Two entries are still too few: without a name even the icon is left out.
    EXPECT_FALSE(anyPainted(paintRow(QVariantList{0, redIcon()}, false), QRect(0, 0, 200, 24)));
    EXPECT_EQ(KdPluginNameColmCell::accessibilityValue(QVariantList{0, redIcon()}), std::nullopt);
    EXPECT_EQ(KdPluginNameColmCell::accessibilityValue(QVariantList{0, redIcon(), "Print"}), "Print");
}

TEST_F(KdPluginNameColmCellTest, ASelectedRowOfATableWithoutFocusDrawsItsNameBlack) {
    EXPECT_EQ(KdPluginNameColmCell::titleColor(true), QColor(Qt::white));
    EXPECT_EQ(KdPluginNameColmCell::titleColor(false), QColor(Qt::black));
    const QImage image = paintRow(QVariantList{0, QVariant(), "Open in application"}, true);
    bool sawText = false;
    for (int y = 0; y < 24; ++y) {
        for (int x = 40; x < 200; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Smoothed glyph edges are partly transparent, so just the nearly solid pixels are
            // compared. An opaque selection background in another colour would fail here too.
            if (c.alpha() > 200) {
                sawText = true;
                EXPECT_EQ(c.rgb() & 0xffffff, 0u);
            }
        }
    }
    // Without this the test would pass if nothing at all had been drawn.
    EXPECT_TRUE(sawText);
}

TEST_F(KdPluginNameColmCellTest, PathsComeBackClosedOnce) {
    using E = KdBezierElement;
    EXPECT_EQ(quartzPath({}), std::nullopt);

    const auto triangle = quartzPath(
        {{E::kMoveTo, {QPointF(0, 0)}}, {E::kLineTo, {QPointF(10, 0)}}, {E::kLineTo, {QPointF(10, 10)}}});
    ASSERT_TRUE(triangle);
    // Three elements went in. The fourth is the closing line back to the start.
    ASSERT_EQ(triangle->elementCount(), 4);
    EXPECT_EQ(QPointF(triangle->elementAt(3)), QPointF(0, 0));

    const auto closed = quartzPath({{E::kMoveTo, {QPointF(0, 0)}},
                                    {E::kLineTo, {QPointF(10, 0)}},
                                    {E::kLineTo, {QPointF(10, 10)}},
                                    {E::kClosePath, {}}});
    // The explicit close already adds that line, so a second closing would make five elements.
    EXPECT_EQ(closed->elementCount(), 4);

    // An open subpath before a later move stays open; the last one closes.
    const auto two = quartzPath({{E::kMoveTo, {QPointF(0, 0)}},
                                 {E::kLineTo, {QPointF(10, 0)}},
                                 {E::kMoveTo, {QPointF(20, 0)}},
                                 {E::kCurveTo, {QPointF(25, 5), QPointF(30, 5), QPointF(30, 10)}}});
    ASSERT_TRUE(two);
    EXPECT_EQ(QPointF(two->elementAt(1)), QPointF(10, 0));
    // Had the first subpath been closed, a line back to (0, 0) would stand here in place of the
    // move.
    EXPECT_TRUE(two->elementAt(2).isMoveTo());
    // A curve takes three elements in a QPainterPath, so the closing point is looked up from the
    // end.
    EXPECT_EQ(QPointF(two->elementAt(two->elementCount() - 1)), QPointF(20, 0));
}
