// The image browser every browser of the main window is built on: a grid of
// equal cells over a list of items that a data source gives, with its own
// (framework) selection, reordering drags, tool tips, and soft bands along
// the top and bottom edges.  Cell frames are y-up in the document (origin
// at the document's bottom-left), as the cell rules are written; the view
// turns them into Qt's geometry when it paints and hit-tests.
#pragma once

#include "app/foundation/PanelModel.h"

#include <QAbstractScrollArea>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace pgw {

using IndexSet = std::set<int64_t>;
// No item: also the index a click notification carries for none.
inline constexpr int64_t kNotFound = -1;

class KdIBView;

// The browsers' data source, delegate and drop target in one (the
// application controller's side); every answer is empty by default.
class KdIBViewDataSource {
public:
    virtual ~KdIBViewDataSource() = default;
    virtual int64_t numberOfItemsInImageBrowser(KdIBView* browser) = 0;
    virtual std::shared_ptr<PanelModel> imageBrowserItemAtIndex(KdIBView* browser, int64_t index) = 0;
    virtual void imageBrowserSelectionDidChange(KdIBView* /*browser*/) {}
    virtual void imageBrowserCellWasDoubleClickedAtIndex(KdIBView* /*browser*/, int64_t /*index*/) {}
    virtual void imageBrowserRemoveItemsAtIndexes(KdIBView* /*browser*/, const IndexSet& /*indexes*/) {}
    virtual bool imageBrowserMoveItemsAtIndexes(KdIBView* /*browser*/, const IndexSet& /*indexes*/,
                                                int64_t /*destination*/) {
        return false;
    }
    // Items written to the drag's data; 0 refuses the drag.
    virtual int imageBrowserWriteItemsAtIndexes(KdIBView* /*browser*/, const IndexSet& /*indexes*/,
                                                QMimeData* /*data*/) {
        return 0;
    }
    // The drop a drag at `globalPos` would make.
    virtual Qt::DropAction draggingUpdated(const QMimeData* /*data*/, QPoint /*globalPos*/) {
        return Qt::IgnoreAction;
    }
    virtual void draggingEnded(const QMimeData* /*data*/) {}
    virtual std::string stringForToolTip(KdIBView* /*browser*/, const PanelModel* /*item*/) { return {}; }
    // The setting popover of a panel (panel type, index).
    virtual void openSettingWindow(int32_t /*panelType*/, int64_t /*index*/) {}
    // A right click (or the menu key) over an item or over no item, at `globalPos`.
    virtual void imageBrowserCellWasRightClickedAtIndex(KdIBView* /*browser*/, int64_t /*index*/,
                                                        QPoint /*globalPos*/) {}
    virtual void imageBrowserBackgroundWasRightClicked(KdIBView* /*browser*/, QPoint /*globalPos*/) {}
};

class KdIBView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit KdIBView(QWidget* parent = nullptr);
    ~KdIBView() override;

    KdIBViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(KdIBViewDataSource* source);

    uint32_t shadowColor() const { return shadowColor_; }
    void setShadowColor(uint32_t rgb);

    QSizeF cellSize() const { return cellSize_; }
    void setCellSize(QSizeF size);
    QSizeF intercellSpacing() const { return spacing_; }
    void setIntercellSpacing(QSizeF spacing);
    bool allowsMultipleSelection() const { return multiple_; }
    void setAllowsMultipleSelection(bool multiple) { multiple_ = multiple; }
    bool allowsEmptySelection() const { return allowsEmpty_; }
    void setAllowsEmptySelection(bool allows) { allowsEmpty_ = allows; }
    bool allowsReordering() const { return reordering_; }
    void setAllowsReordering(bool allows) { reordering_ = allows; }

    // Reads the items again from the data source and repaints.
    virtual void reloadData();
    int64_t numberOfItems() const { return int64_t(items_.size()); }
    std::shared_ptr<PanelModel> itemAtIndex(int64_t index) const;

    // The framework's selection; a change tells the data source.
    const IndexSet& selectionIndexes() const { return selection_; }
    void setSelectionIndexes(const IndexSet& indexes, bool byExtendingSelection = false);

    // Geometry, y-up in the document.
    double documentHeight() const;
    QRectF itemFrameAtIndex(int64_t index) const;
    // The area the framework gives a cell's image: the item frame here.
    virtual QRectF frameworkImageFrame(int64_t index) const { return itemFrameAtIndex(index); }
    std::vector<int64_t> visibleItemIndexes() const;
    QRectF visibleRect() const;
    // Between the document (y-up) and the viewport (Qt).
    QRectF viewportRect(const QRectF& documentRect) const;
    QPointF documentPoint(QPointF viewportPoint) const;
    // The framework's hit test: the item whose frame holds the viewport point.
    int64_t indexOfItemAtPoint(QPointF viewportPoint) const;
    // The same walk over the visible items; `indexFrame` receives the frame
    // of the last item tried (zero when none is visible).
    int64_t indexAtPoint(QPointF viewportPoint, QRectF* indexFrame = nullptr) const;
    void scrollToDocumentPoint(QPointF documentPoint);

    // Told when a browser gains (true) or loses the keyboard focus: the
    // application refreshes its Edit menu.
    static void setFocusHook(std::function<void(KdIBView*, bool)> hook);

protected:
    // One cell, in viewport coordinates given by `viewportRect`.
    virtual void drawCell(QPainter& p, int64_t index, const PanelModel& item) = 0;
    // The picture a drag of the item at `index` shows.
    virtual QPixmap draggedImage(int64_t index) const;
    virtual void frameDidChange() {}
    virtual void didScroll() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    // The press that may become a drag or a rubber band.
    bool hasPress() const { return pressIndex_ != kNotFound || rubberBand_; }
    void cancelPress();

private:
    void layoutItems();
    void updateScrollBar();
    void startDrag();
    int64_t dropIndexAtPoint(QPointF viewportPoint) const;
    void paintBands(QPainter& p);

    KdIBViewDataSource* dataSource_ = nullptr;
    std::vector<std::shared_ptr<PanelModel>> items_;
    IndexSet selection_;
    uint32_t shadowColor_ = 0;
    QSizeF cellSize_{100, 100};
    QSizeF spacing_{10, 10};
    bool multiple_ = false;
    bool allowsEmpty_ = true;
    bool reordering_ = false;
    int columns_ = 1;

    int64_t pressIndex_ = kNotFound;
    QPointF pressPoint_;
    bool rubberBand_ = false;
    QRectF rubberRect_; // viewport
    IndexSet rubberBase_;
    QPixmap lastFrame_; // what a modal alert keeps on the screen
};

} // namespace pgw
