/*
 * Shows a data source's items as a vertically scrolling grid and turns mouse, key and drag events
 * into selection changes and calls to that source. `reloadData` caches the items, and layout,
 * painting and hit tests work from that cache, so it has to run again after the source's list
 * changes. Item frames are y-up in the document; `viewportRect` and `documentPoint` convert
 * between them and the y-down viewport, scroll offset included. Press, move and release share the
 * press index, press point and rubber-band state, which `cancelPress` resets. A reorder starts in
 * `startDrag`, is approved by the data source on each move and carried out by it on the drop.
 */
#include "KdIBView.h"

#include "KdColor.h"
#include "ui/Coordinates.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace pgw {

namespace {

// The edge bands: 6 points, from 0.95 opacity at the edge to 0.1.
constexpr qreal kBandHeight = 6;
constexpr qreal kBandEdgeOpacity = 0.95;
constexpr qreal kBandInnerOpacity = 0.1;

// One hook shared by all browsers, created on first use; setting another replaces it, and an empty
// one turns the reports off.
std::function<void(KdIBView*, bool)>& sFocusHook() {
    static std::function<void(KdIBView*, bool)> hook;
    return hook;
}

} // namespace

KdIBView::KdIBView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Columns wrap to the viewport's width, so only vertical scrolling is offered.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAcceptDrops(true);
    // `paintEvent` covers the whole viewport with an opaque frame, so no background fill is
    // needed.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
}

KdIBView::~KdIBView() = default;

void KdIBView::setFocusHook(std::function<void(KdIBView*, bool)> hook) {
    sFocusHook() = std::move(hook);
}

void KdIBView::setDataSource(KdIBViewDataSource* source) {
    // Neither reloads nor notifies, which lets a caller detach the source for a moment and put it
    // back; the items shown stay until the next `reloadData`.
    dataSource_ = source;
}

void KdIBView::setShadowColor(uint32_t rgb) {
    shadowColor_ = rgb;
    viewport()->update();
}

void KdIBView::setCellSize(QSizeF size) {
    cellSize_ = size.expandedTo(QSizeF(1, 1));
    layoutItems();
}

void KdIBView::setIntercellSpacing(QSizeF spacing) {
    spacing_ = spacing;
    layoutItems();
}

// The selection is kept by position, not by item: with {1, 4} selected and three items left, {1}
// remains, and index 1 may now be another item.
void KdIBView::reloadData() {
    items_.clear();
    if (dataSource_) {
        const int64_t n = std::max<int64_t>(0, dataSource_->numberOfItemsInImageBrowser(this));
        items_.reserve(size_t(n));
        for (int64_t i = 0; i < n; ++i) {
            items_.push_back(dataSource_->imageBrowserItemAtIndex(this, i));
        }
    }
    // A selection past the end goes; the data source hears of it.
    IndexSet kept;
    for (int64_t i : selection_) {
        if (i < numberOfItems()) {
            kept.insert(i);
        }
    }
    if (kept != selection_) {
        // Stored before the call, so the data source reads the new selection from inside its
        // callback.
        selection_ = std::move(kept);
        if (dataSource_) {
            dataSource_->imageBrowserSelectionDidChange(this);
        }
    }
    layoutItems();
}

std::shared_ptr<PanelModel> KdIBView::itemAtIndex(int64_t index) const {
    return index >= 0 && index < numberOfItems() ? items_[size_t(index)] : nullptr;
}

// Drops indexes out of range, but does not apply the multiple or empty selection rules; the event
// handlers do that before they call it.
void KdIBView::setSelectionIndexes(const IndexSet& indexes, bool byExtendingSelection) {
    IndexSet next = byExtendingSelection ? selection_ : IndexSet{};
    for (int64_t i : indexes) {
        if (i >= 0 && i < numberOfItems()) {
            next.insert(i);
        }
    }
    // An unchanged selection is not reported, so a data source that sets the same selection again
    // from its callback does not loop.
    if (next == selection_) {
        return;
    }
    selection_ = std::move(next);
    viewport()->update();
    if (dataSource_) {
        dataSource_->imageBrowserSelectionDidChange(this);
    }
}

void KdIBView::layoutItems() {
    const qreal slot = cellSize_.width() + spacing_.width();
    // A viewport 400 wide with 120 wide cells and 10 spacing gives floor(400 / 130) = 3 columns.
    // At least one column remains in a narrower view, which also keeps the divisions by `columns_`
    // valid.
    columns_ = std::max(1, int(std::floor(viewport()->width() / std::max<qreal>(1, slot))));
    updateScrollBar();
    viewport()->update();
}

double KdIBView::documentHeight() const {
    // Rounds up to whole rows: 7 items in 3 columns take (7 + 2) / 3 = 3 rows. The result is at
    // least the viewport's height, so a short list still starts at the top in y-up coordinates.
    const int64_t rows = (numberOfItems() + columns_ - 1) / columns_;
    return std::max<double>(viewport()->height(), double(rows) * (cellSize_.height() + spacing_.height()));
}

void KdIBView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(documentHeight())) - viewport()->height()));
}

// Half the spacing lies on each side of a cell. With 120 x 120 cells, 10 spacing and 3 columns,
// index 4 is column 1, row 1, so x is 135 and the distance from the top is 135; in a document 520
// high its y-up origin is 520 - 135 - 120 = 265.
QRectF KdIBView::itemFrameAtIndex(int64_t index) const {
    if (index < 0 || index >= numberOfItems()) {
        return {};
    }
    const qreal slotW = cellSize_.width() + spacing_.width();
    const qreal slotH = cellSize_.height() + spacing_.height();
    const qreal x = spacing_.width() / 2 + qreal(index % columns_) * slotW;
    const qreal qtY = spacing_.height() / 2 + qreal(index / columns_) * slotH;
    return qx::ui::flipRect(QRectF(x, qtY, cellSize_.width(), cellSize_.height()), documentHeight());
}

QRectF KdIBView::visibleRect() const {
    const QRectF qt(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    return qx::ui::flipRect(qt, documentHeight());
}

std::vector<int64_t> KdIBView::visibleItemIndexes() const {
    std::vector<int64_t> visible;
    const QRectF area = visibleRect();
    for (int64_t i = 0; i < numberOfItems(); ++i) {
        if (itemFrameAtIndex(i).intersects(area)) {
            visible.push_back(i);
        }
    }
    return visible;
}

QRectF KdIBView::viewportRect(const QRectF& documentRect) const {
    // Flip first, then scroll: the scroll bar counts downwards from the document's top.
    return qx::ui::flipRect(documentRect, documentHeight()).translated(0, -verticalScrollBar()->value());
}

QPointF KdIBView::documentPoint(QPointF p) const {
    return {p.x(), documentHeight() - (p.y() + verticalScrollBar()->value())};
}

int64_t KdIBView::indexOfItemAtPoint(QPointF viewportPoint) const {
    return indexAtPoint(viewportPoint);
}

// Tests only the visible items; a point in the spacing between cells hits none.
int64_t KdIBView::indexAtPoint(QPointF viewportPoint, QRectF* indexFrame) const {
    const QPointF d = documentPoint(viewportPoint);
    QRectF last;
    int64_t found = kNotFound;
    for (int64_t i : visibleItemIndexes()) {
        last = itemFrameAtIndex(i);
        if (last.contains(d)) {
            found = i;
            break;
        }
    }
    // Filled on a miss too, then with the frame of the last visible item, or an empty one if no
    // item is visible. The return value tells whether there was a hit.
    if (indexFrame) {
        *indexFrame = last;
    }
    return found;
}

void KdIBView::scrollToDocumentPoint(QPointF documentPoint) {
    // The point becomes the visible area's top-left (y-up: its upper edge).
    verticalScrollBar()->setValue(int(std::lround(documentHeight() - documentPoint.y())));
}

QPixmap KdIBView::draggedImage(int64_t index) const {
    const QRectF frame = viewportRect(itemFrameAtIndex(index)).toAlignedRect();
    // `grab` is not const in Qt, hence the cast; the picture is the cell as painted, selection
    // look included.
    return const_cast<KdIBView*>(this)->viewport()->grab(frame.toRect());
}

void KdIBView::paintEvent(QPaintEvent*) {
    QPainter out(viewport());
    // While an alert runs modally the browser shows what it showed before.
    if (QApplication::activeModalWidget() != nullptr && !lastFrame_.isNull() &&
        lastFrame_.size() == viewport()->size() * lastFrame_.devicePixelRatio()) {
        out.drawPixmap(0, 0, lastFrame_);
        return;
    }
    const qreal dpr = viewport()->devicePixelRatioF();
    QPixmap frame(viewport()->size() * dpr);
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::white);
    {
        // The inner scope ends this painter before the pixmap is drawn to the screen and kept as
        // `lastFrame_`.
        QPainter p(&frame);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        for (int64_t i : visibleItemIndexes()) {
            if (const auto& item = items_[size_t(i)]) {
                drawCell(p, i, *item);
            }
        }
        if (rubberBand_) {
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.setBrush(QColor(0x80, 0x80, 0x80, 0x30));
            p.drawRect(rubberRect_);
        }
        // Painted last so that the bands lie over the cells scrolling beneath them.
        paintBands(p);
    }
    out.drawPixmap(0, 0, frame);
    lastFrame_ = frame;
}

void KdIBView::paintBands(QPainter& p) {
    const qreal w = viewport()->width(), h = viewport()->height();
    // `edgeAt` is the gradient position of the strong end: 0 puts it at the band's top, 1 at its
    // bottom, and the weak end takes the opposite position.
    const auto band = [&](qreal top, qreal edgeAt) {
        QLinearGradient g(0, top, 0, top + kBandHeight);
        QColor edge = colorWithDeviceRGB(shadowColor_, kBandEdgeOpacity);
        QColor inner = colorWithDeviceRGB(shadowColor_, kBandInnerOpacity);
        g.setColorAt(edgeAt, edge);
        g.setColorAt(1 - edgeAt, inner);
        p.fillRect(QRectF(0, top, w, kBandHeight), g);
    };
    band(0, 0);               // top: strongest at the top edge
    band(h - kBandHeight, 1); // bottom: strongest at the bottom edge
}

void KdIBView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Before `frameDidChange`, so that the columns and scroll range are already the new ones
    // there.
    layoutItems();
    frameDidChange();
}

void KdIBView::scrollContentsBy(int, int) {
    // Repaints everything rather than shifting pixels, because the edge bands stay in place while
    // the cells move.
    viewport()->update();
    didScroll();
}

// Forgets the press but leaves the selection alone. Until the next press, moves start neither a
// drag nor a rubber band, and the release does not reduce a multiple selection.
void KdIBView::cancelPress() {
    pressIndex_ = kNotFound;
    rubberBand_ = false;
    viewport()->update();
}

void KdIBView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF at = event->position();
    const int64_t index = indexOfItemAtPoint(at);
    const auto mods = event->modifiers();
    pressPoint_ = at;
    pressIndex_ = index;
    rubberBand_ = false;
    if (index != kNotFound) {
        if (multiple_ && (mods & Qt::ControlModifier)) {
            IndexSet next = selection_;
            // Control toggles the item; where an empty selection is not allowed, the last selected
            // item is put back.
            if (!next.erase(index)) {
                next.insert(index);
            }
            if (next.empty() && !allowsEmpty_) {
                next.insert(index);
            }
            setSelectionIndexes(next);
        } else if (multiple_ && (mods & Qt::ShiftModifier) && !selection_.empty()) {
            // The range reaches from the lowest to the highest of the old selection and the
            // pressed item: with {2, 5} selected, a press on 7 gives 2 to 7 and a press on 3 gives
            // 2 to 5.
            const int64_t from = std::min(*selection_.begin(), index);
            const int64_t to = std::max(*selection_.rbegin(), index);
            IndexSet range;
            for (int64_t i = from; i <= to; ++i) {
                range.insert(i);
            }
            setSelectionIndexes(range);
        } else if (!selection_.count(index)) {
            setSelectionIndexes({index});
        }
        return;
    }
    if (multiple_) {
        rubberBand_ = true;
        rubberRect_ = QRectF(at, at);
        // With Control or Shift the band adds to the selection held at the press; otherwise it
        // starts from nothing.
        rubberBase_ = (mods & (Qt::ControlModifier | Qt::ShiftModifier)) ? selection_ : IndexSet{};
    }
    if (allowsEmpty_ && !(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
        setSelectionIndexes({});
    }
}

void KdIBView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPointF at = event->position();
    if (rubberBand_) {
        rubberRect_ = QRectF(pressPoint_, at).normalized();
        // Rebuilt from the base on each move, so items drop out again when the band shrinks.
        IndexSet next = rubberBase_;
        for (int64_t i : visibleItemIndexes()) {
            if (viewportRect(itemFrameAtIndex(i)).intersects(rubberRect_)) {
                next.insert(i);
            }
        }
        // A band that touches nothing keeps the current selection where an empty one is not
        // allowed.
        if (next.empty() && !allowsEmpty_ && !selection_.empty()) {
            next = selection_;
        }
        setSelectionIndexes(next);
        // Needed even when the selection is unchanged, since the band itself has moved.
        viewport()->update();
        return;
    }
    if (pressIndex_ != kNotFound && reordering_ &&
        (at - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        startDrag();
    }
}

void KdIBView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressIndex_ != kNotFound && multiple_ &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) && selection_.size() > 1 &&
        (event->position() - pressPoint_).manhattanLength() < QApplication::startDragDistance()) {
        // A plain click inside a multiple selection keeps only that item.
        setSelectionIndexes({pressIndex_});
    }
    pressIndex_ = kNotFound;
    if (rubberBand_) {
        rubberBand_ = false;
        viewport()->update();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void KdIBView::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even without a data source, so the event does not go on to the parent widget.
    event->accept();
    if (!dataSource_) {
        return;
    }
    // A press still held must not turn into a drag once the menu is open.
    cancelPress();
    const int64_t index = indexOfItemAtPoint(event->pos());
    if (index != kNotFound) {
        dataSource_->imageBrowserCellWasRightClickedAtIndex(this, index, event->globalPos());
    } else {
        dataSource_->imageBrowserBackgroundWasRightClicked(this, event->globalPos());
    }
}

void KdIBView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int64_t index = indexOfItemAtPoint(event->position());
    if (event->button() == Qt::LeftButton && index != kNotFound && dataSource_) {
        // Qt sends the second press of a double click here instead of to `mousePressEvent`, so no
        // press is recorded and no drag can start from it.
        dataSource_->imageBrowserCellWasDoubleClickedAtIndex(this, index);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void KdIBView::keyPressEvent(QKeyEvent* event) {
    const int64_t n = numberOfItems();
    // Arrows move from the highest selected index and leave a single item selected, whatever the
    // modifiers.
    const int64_t current = selection_.empty() ? kNotFound : *selection_.rbegin();
    int64_t next = kNotFound;
    switch (event->key()) {
    case Qt::Key_Left:
        next = current == kNotFound ? 0 : std::max<int64_t>(0, current - 1);
        break;
    case Qt::Key_Right:
        next = current == kNotFound ? 0 : std::min(n - 1, current + 1);
        break;
    case Qt::Key_Up:
        next = current == kNotFound ? 0 : (current - columns_ >= 0 ? current - columns_ : current);
        break;
    case Qt::Key_Down:
        // Stays put if no item lies directly below: with 7 items in 3 columns, index 5 would lead
        // to 8, so it remains 5.
        next = current == kNotFound ? 0 : (current + columns_ < n ? current + columns_ : current);
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (dataSource_ && !selection_.empty()) {
            // Passes a copy, because removing items may reload the browser and change `selection_`
            // during the call.
            dataSource_->imageBrowserRemoveItemsAtIndexes(this, IndexSet(selection_));
        }
        return;
    case Qt::Key_A:
        if (multiple_ && (event->modifiers() & Qt::ControlModifier)) {
            IndexSet all;
            for (int64_t i = 0; i < n; ++i) {
                all.insert(i);
            }
            setSelectionIndexes(all);
            return;
        }
        break;
    default:
        break;
    }
    // In an empty browser the arrows select nothing and go on to the base class.
    if (next != kNotFound && n > 0) {
        setSelectionIndexes({next});
        const QRectF frame = itemFrameAtIndex(next);
        const QRectF area = visibleRect();
        if (!area.contains(frame)) {
            // A cell reaching above the visible area is brought to its top, any other to its
            // bottom, each with half the spacing kept free. The target is the area's upper edge,
            // hence the viewport height added in the second case.
            scrollToDocumentPoint(frame.y() + frame.height() > area.y() + area.height()
                                      ? QPointF(0, frame.y() + frame.height() + spacing_.height() / 2)
                                      : QPointF(0, frame.y() + viewport()->height() - spacing_.height() / 2));
        }
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void KdIBView::focusInEvent(QFocusEvent* event) {
    if (sFocusHook()) {
        sFocusHook()(this, true);
    }
    QAbstractScrollArea::focusInEvent(event);
}

void KdIBView::focusOutEvent(QFocusEvent* event) {
    if (sFocusHook()) {
        sFocusHook()(this, false);
    }
    QAbstractScrollArea::focusOutEvent(event);
}

void KdIBView::startDrag() {
    // Saved first, as `cancelPress` clears it. The press has to be cleared because the drag takes
    // over the mouse and its release may not arrive here.
    const int64_t pressed = pressIndex_;
    cancelPress();
    if (!dataSource_) {
        return;
    }
    // Dragging a selected item takes the whole selection along; an item that Control has just
    // deselected goes alone.
    const IndexSet dragged = selection_.count(pressed) ? selection_ : IndexSet{pressed};
    auto* data = new QMimeData;
    if (dataSource_->imageBrowserWriteItemsAtIndexes(this, dragged, data) <= 0) {
        // The data still belongs to this method here; from `setMimeData` on, the drag owns it.
        delete data;
        return;
    }
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap picture = draggedImage(pressed);
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(int(picture.width() / picture.devicePixelRatio() / 2),
                                int(picture.height() / picture.devicePixelRatio() / 2)));
    }
    drag->exec(Qt::MoveAction);
    // `exec` runs an event loop in which the drag, or this view as its parent, may be deleted. The
    // pointer is then null and is tested before any member is touched. The source hears of the end
    // whether or not a drop took place.
    if (drag && dataSource_) {
        dataSource_->draggingEnded(drag->mimeData());
    }
}

void KdIBView::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the later moves only if the enter was accepted, so both use the same test.
    dragMoveEvent(event);
}

void KdIBView::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint global = viewport()->mapToGlobal(event->position().toPoint());
    const Qt::DropAction action =
        dataSource_ ? dataSource_->draggingUpdated(event->mimeData(), global) : Qt::IgnoreAction;
    // Both must hold: the data source approves the place, and the drag began in this very browser.
    if (action == Qt::MoveAction && event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Returns the insertion position counted before the move. The frames are widened by half the
// spacing so that neighbouring slots meet without gaps. For a cell from x = 135 to 255, centre
// 195, a drop at 150 gives its own index and one at 220 the next. Outside all slots the items go
// to the end.
int64_t KdIBView::dropIndexAtPoint(QPointF viewportPoint) const {
    const QPointF d = documentPoint(viewportPoint);
    for (int64_t i = 0; i < numberOfItems(); ++i) {
        const QRectF f = itemFrameAtIndex(i).adjusted(-spacing_.width() / 2, -spacing_.height() / 2,
                                                      spacing_.width() / 2, spacing_.height() / 2);
        if (f.contains(d)) {
            return d.x() < f.center().x() ? i : i + 1;
        }
    }
    return numberOfItems();
}

void KdIBView::dropEvent(QDropEvent* event) {
    const QPoint global = viewport()->mapToGlobal(event->position().toPoint());
    if (!dataSource_ || event->source() != this ||
        dataSource_->draggingUpdated(event->mimeData(), global) != Qt::MoveAction) {
        event->ignore();
        return;
    }
    // A copy, since the move may change the selection while the data source still reads the set.
    const IndexSet moved = selection_;
    if (!moved.empty()) {
        dataSource_->imageBrowserMoveItemsAtIndexes(this, moved, dropIndexAtPoint(event->position()));
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

bool KdIBView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int64_t index = indexOfItemAtPoint(help->pos());
        const auto item = itemAtIndex(index);
        const std::string text =
            item && dataSource_ ? dataSource_->stringForToolTip(this, item.get()) : std::string();
        if (text.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The cell's rectangle makes Qt hide the tip once the pointer leaves that cell.
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), viewport(),
                               viewportRect(itemFrameAtIndex(index)).toAlignedRect());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace pgw
