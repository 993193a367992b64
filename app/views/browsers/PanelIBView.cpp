/*
 * Turns mouse and keyboard input on a panel browser into changes of the panel models, and paints
 * the tile image each model keeps. Two selections run side by side: the base view's
 * `selectionIndexes`, drawn as an orange outline, and the `isSelected` marks in the models, which
 * are rendered into the tiles. A model change is followed by a new render and then `reloadData`,
 * which also hides the hover tools and commits an open title editor. The tool buttons and the
 * title field exist once per process and move between browsers, so static pointers record the
 * browser using them and `toolsIndex_` and `editorIndex_` the cell.
 */
#include "PanelIBView.h"

#include "KD_FTextField.h"
#include "KdButton.h"
#include "KdColor.h"
#include "KdUI.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>

#include <map>
#include <utility>

namespace pgw {

using qx::foundation::NotificationCenter;
using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;

namespace {

constexpr uint32_t kFocusOrange = 0xFFA200;
// The background layer's shadow: black at 0.1, 2 points down, radius 2.
constexpr qreal kShadowOpacity = 0.1;
constexpr qreal kShadowOffset = 2;

// The point of the last left press, (-1, -1) after a completed click.
QPointF& sMouseDownPt() {
    static QPointF p(-1, -1);
    return p;
}

// One slot per `Tool` value, which is also the array index. A button is a child of the viewport it
// was last shown in and is destroyed with it; the slot then reads null and `makeTool` builds a new
// button.
std::array<QPointer<KdToolButton>, 3>& sTools() {
    static std::array<QPointer<KdToolButton>, 3> tools;
    return tools;
}

QPointer<PanelIBView>& sToolsBrowser() {
    static QPointer<PanelIBView> b;
    return b;
}

QPointer<KdTextField>& sEditor() {
    static QPointer<KdTextField> e;
    return e;
}

// Set only while a title is being edited. The field itself outlives the edit, so this pointer, not
// `sEditor`, tells whether there is something to commit.
QPointer<PanelIBView>& sEditorBrowser() {
    static QPointer<PanelIBView> b;
    return b;
}

// One address per (panel type, index): a new request cancels only its equal.
const void* settingRequestTarget(int32_t type, int64_t index) {
    // Entries are never erased and map nodes do not move on insertion, so an address handed out
    // once stays a valid cancel key. The char stored there has no meaning.
    static std::map<std::pair<int32_t, int64_t>, char> targets;
    return &targets[{type, index}];
}

QString localizedText(const char* key) {
    return QString::fromStdString(Localization::main()->localizedString(key));
}

} // namespace

PanelIBView::PanelIBView(QWidget* parent) : KdIBView(parent) {
    // Moves without a pressed button arrive only with tracking on, and the hover tools depend on
    // them.
    viewport()->setMouseTracking(true);
    setAllowsEmptySelection(true);
    setAllowsMultipleSelection(false);
    setAllowsReordering(true);
}

PanelIBView::~PanelIBView() {
    // The delayed title edit captures a bare `this`, so it must not outlive the browser.
    RunLoop::main().cancelPerforms(this);
}

IndexSet PanelIBView::cellSelectionIndexes() const {
    IndexSet marked;
    for (int64_t i = 0; i < numberOfItems(); ++i) {
        if (const auto item = itemAtIndex(i); item && item->isSelected) {
            marked.insert(i);
        }
    }
    return marked;
}

// Renders again only the tiles whose mark changes. With marks {0} and `indexes` {2}, tiles 0 and 2
// are rendered and tile 1 is left alone; passing the current marks does nothing, not even a
// reload.
void PanelIBView::setCellSelectionIndexes(const IndexSet& indexes) {
    bool changed = false;
    for (int64_t i = 0; i < numberOfItems(); ++i) {
        const auto item = itemAtIndex(i);
        if (!item) {
            continue;
        }
        const bool mark = indexes.count(i) != 0;
        if (item->isSelected != mark) {
            item->isSelected = mark;
            PanelIBCell::createPanelImage(item.get(), item->panelSizeType);
            changed = true;
        }
    }
    if (changed) {
        reloadData();
    }
}

// The cell holds a bare pointer to the model, so use it at once and do not keep it past a change
// of the browser's items.
PanelIBCell PanelIBView::cellAtIndex(int64_t index) const {
    return PanelIBCell(itemAtIndex(index).get(), frameworkImageFrame(index));
}

void PanelIBView::reloadData() {
    hideTools(this);
    // `hideFieldEditor` calls back into this method, but clears `sEditorBrowser` first, so the
    // nested call skips this branch and the recursion ends.
    if (sEditorBrowser() == this) {
        hideFieldEditor();
    }
    KdIBView::reloadData();
}

void PanelIBView::frameDidChange() {
    hideTools(this);
}

void PanelIBView::didScroll() {
    hideTools(this);
    if (sEditorBrowser() == this && sEditor()) {
        // The field is a plain child widget that has to be placed over its title again after each
        // scroll; unlike the tools, it stays open.
        sEditor()->setGeometry(viewportRect(cellAtIndex(editorIndex_).titleFrame()).toRect());
    }
}

// --- Clicks and keys ---------------------------------------------------------

void PanelIBView::postClick(int64_t index) {
    // The sender goes out as a `KdIBView` pointer, so observers must read it back as that type and
    // not as `PanelIBView`.
    NotificationCenter::defaultCenter().post(
        kPanelIBViewClickCellNotification, qx::foundation::Value::pointer(static_cast<KdIBView*>(this)),
        qx::foundation::makeDictionary({{kClickCellIndexKey, qx::foundation::Value(index)}}));
}

void PanelIBView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        sMouseDownPt() = event->position();
    }
    KdIBView::mousePressEvent(event);
}

void PanelIBView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        KdIBView::mouseReleaseEvent(event);
        return;
    }
    const QPointF at = event->position();
    const int64_t index = indexOfItemAtPoint(at);
    const bool command = event->modifiers() & Qt::ControlModifier;
    // The base handler may change its selection on release. Saving it here and putting it back
    // below keeps a click from altering the outline selection at this stage; the click acts on the
    // models' marks instead.
    const IndexSet framework = selectionIndexes();
    KdIBView::mouseReleaseEvent(event);
    setSelectionIndexes(framework);

    // The comparison is exact: a release even one point away from the press does not count as a
    // click.
    if (at != sMouseDownPt()) {
        return; // the mouse moved: no click
    }
    const auto item = itemAtIndex(index);
    if (!item) {
        sMouseDownPt() = QPointF(-1, -1);
        return;
    }
    // A click on the title neither marks the panel nor posts a notification. It only schedules the
    // editor, and cancelling first means a further title click restarts the delay, leaving one
    // pending edit per browser.
    if (cellAtIndex(index).titleFrame().contains(documentPoint(at))) {
        RunLoop::main().cancelPerforms(this);
        RunLoop::main().performAfterDelay(
            this, kFieldEditorDelay, [this, index] { showFieldEditor(index); }, RunLoopMode::Default);
        return;
    }
    // Posted before the marks change, the reverse of the order used for the space key.
    postClick(index);
    IndexSet selection;
    if (command) {
        selection = cellSelectionIndexes();
        // `erase` returns 1 for a marked panel, which ends the toggle; otherwise the panel is
        // added only below the limit. With `selectableNumber_` 3 and marks {0, 1, 2}, a command
        // click on 1 gives {0, 2}, and one on 4 changes nothing.
        if (!selection.erase(index) && int64_t(selection.size()) < selectableNumber_) {
            selection.insert(index);
        }
    } else {
        selection = {index};
    }
    setCellSelectionIndexes(selection);
    sMouseDownPt() = QPointF(-1, -1);
}

void PanelIBView::mouseMoveEvent(QMouseEvent* event) {
    // Moves with a button held belong to the base view, for dragging; only free moves drive the
    // hover tools.
    if (event->buttons() == Qt::NoButton) {
        updateMouseByMove(event->position());
        return;
    }
    KdIBView::mouseMoveEvent(event);
}

void PanelIBView::leaveEvent(QEvent* event) {
    hideTools(this);
    KdIBView::leaveEvent(event);
}

void PanelIBView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space: {
        // Space copies the outline selection into the marks, then reports its first index. An
        // empty selection clears all marks and posts `kClickCellNoIndex`.
        const IndexSet framework = selectionIndexes();
        setCellSelectionIndexes(framework);
        postClick(framework.empty() ? kClickCellNoIndex : *framework.begin());
        return;
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return; // panels are never removed from the keyboard
    default:
        KdIBView::keyPressEvent(event);
    }
}

// --- Hover tools ---------------------------------------------------------------

void PanelIBView::updateMouseByMove(QPointF at) {
    // Leaves the tools as they are, shown or hidden, while the window is inactive or the point
    // lies outside the viewport.
    if (!window()->isActiveWindow() || !viewport()->rect().contains(at.toPoint())) {
        return;
    }
    const int64_t index = indexAtPoint(at);
    if (index == kNotFound || !itemAtIndex(index)) {
        hideTools(this);
        return;
    }
    if (!cellAtIndex(index).imageFrame().contains(documentPoint(at))) {
        hideTools(this);
        return;
    }
    // Without this test each move inside a tile would place and connect the buttons again.
    // `hideTools` resets `toolsIndex_`, so returning to the same tile shows them once more.
    if (sToolsBrowser() != this || toolsIndex_ != index) {
        showTools(index);
    }
}

KdToolButton* PanelIBView::makeTool(Tool tool, int64_t index) {
    QPointer<KdToolButton>& slot = sTools()[size_t(tool)];
    const auto job = std::dynamic_pointer_cast<JobModel>(itemAtIndex(index));
    // The two switches exist for jobs only, which also lets the code below read `job` without a
    // further check.
    if (tool != kToolEdit && !job) {
        return nullptr;
    }
    if (!slot) {
        std::unique_ptr<KdButtonCell> cell;
        if (tool == kToolEdit) {
            cell = std::make_unique<KdRoundedButtonCell>();
        } else {
            cell = std::make_unique<KdImageButtonCell>(
                tool == kToolContinueScan ? panel_tables::kContinueScanRow : panel_tables::kImageProcessRow);
        }
        slot = new KdToolButton(viewport(), std::move(cell));
        slot->setExcludeKeyViewLoop(true);
        slot->setCheckable(tool != kToolEdit);
    }
    if (auto* image = slot->cellAs<KdImageButtonCell>()) {
        // The state is read from the job at each showing because the button is shared between
        // cells. `setChecked` does not emit `clicked`, so this does not run the toggle.
        slot->setChecked(tool == kToolContinueScan ? job->isContinueScan : job->isImageProcess);
        image->setToolTipString(
            localizedText(tool == kToolContinueScan ? "Tooltip_AddScanOnOff" : "Tooltip_EditImageOnOff"));
    }
    return slot;
}

void PanelIBView::showTools(int64_t index) {
    const PanelIBCell cell = cellAtIndex(index);
    const std::array<QRectF, 3> frames{cell.editButtonFrame(), cell.continueScanButtonFrame(),
                                       cell.imageProcessButtonFrame()};
    // Taking the tools over from another browser must also reset that browser's `toolsIndex_`, or
    // it would believe they are still on its cell.
    if (sToolsBrowser() && sToolsBrowser() != this) {
        hideTools(sToolsBrowser());
    }
    for (size_t t = 0; t < frames.size(); ++t) {
        QPointer<KdToolButton>& slot = sTools()[t];
        // An empty frame means the cell has no such tool. The shared button may still be visible
        // from the previous cell, so it is hidden.
        if (frames[t].isEmpty() || !itemAtIndex(index)) {
            if (slot) {
                slot->hide();
            }
            continue;
        }
        KdToolButton* button = makeTool(Tool(t), index);
        if (!button) {
            continue;
        }
        if (button->parentWidget() != viewport()) {
            button->setParent(viewport());
        }
        button->disconnect(this);
        // The handler connected below captures the cell's index. Without removing the earlier
        // ones, a single click would also act on cells the button served before.
        QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
        connect(button, &QAbstractButton::clicked, this, [this, t, index] {
            switch (Tool(t)) {
            case kToolEdit:
                cellEditAction(index);
                break;
            case kToolContinueScan:
                toggleContinueScan(index);
                break;
            case kToolImageProcess:
                toggleImageProcessing(index);
                break;
            }
        });
        button->setGeometry(viewportRect(frames[t]).toRect());
        // Needed after a change of parent too, since `setParent` hides a widget.
        button->show();
        button->raise();
    }
    sToolsBrowser() = this;
    toolsIndex_ = index;
}

// With null, hides the tools wherever they are; with a browser, only those inside its viewport, so
// a reload or scroll of one browser leaves another's tools in place.
void PanelIBView::hideTools(PanelIBView* browser) {
    for (QPointer<KdToolButton>& tool : sTools()) {
        if (tool && (browser == nullptr || tool->parentWidget() == browser->viewport())) {
            tool->hide();
        }
    }
    if (browser == nullptr || sToolsBrowser() == browser) {
        if (sToolsBrowser()) {
            // Must come before the pointer is cleared, as it is the only way here to reach the
            // owner.
            sToolsBrowser()->toolsIndex_ = kNotFound;
        }
        sToolsBrowser() = nullptr;
    }
}

KdToolButton* PanelIBView::toolButton(Tool tool) {
    return sTools()[size_t(tool)];
}

PanelIBView* PanelIBView::toolsBrowser() {
    return sToolsBrowser();
}

void PanelIBView::cellEditAction(int64_t index) {
    const auto item = itemAtIndex(index);
    if (!item) {
        return;
    }
    int32_t type = panelTypeOf(item.get());
    // A page item has no panel type of its own and opens the settings as an input.
    if (type == kPanelTypeNone) {
        type = kPanelTypeInput;
    }
    const void* target = settingRequestTarget(type, index);
    RunLoop::main().cancelPerforms(target);
    // The request is filed under `target`, not `this`, so the destructor does not cancel it; the
    // guarded pointer covers a browser destroyed in the meantime. Repeated requests for the same
    // type and index replace each other.
    QPointer<PanelIBView> self(this);
    RunLoop::main().performAfterDelay(target, 0.0, [self, type, index] {
        if (self && self->dataSource()) {
            self->dataSource()->openSettingWindow(type, index);
        }
    });
}

void PanelIBView::toggleJobSwitch(int64_t index, bool JobModel::*field) {
    const auto job = std::dynamic_pointer_cast<JobModel>(itemAtIndex(index));
    if (!job) {
        return;
    }
    (*job).*field = !((*job).*field);
    PanelIBCell::createPanelImage(job.get(), job->panelSizeType);
    reloadData();
    showTools(index); // the reload took the tools away
}

void PanelIBView::toggleContinueScan(int64_t index) {
    toggleJobSwitch(index, &JobModel::isContinueScan);
}

void PanelIBView::toggleImageProcessing(int64_t index) {
    toggleJobSwitch(index, &JobModel::isImageProcess);
}

// --- Title editor ----------------------------------------------------------------

void PanelIBView::showFieldEditor(int64_t index) {
    const auto item = itemAtIndex(index);
    if (!item) {
        return;
    }
    // Commits an edit still open, possibly in another browser, before the field is reused. The
    // title is read further down, so reopening the same panel shows the text just stored.
    if (sEditor()) {
        hideFieldEditor();
    }
    if (!sEditor()) {
        auto* editor = new KdTextField(viewport());
        editor->setFrame(true);
        editor->setFont(KdUI::systemFont(16));
        editor->setAlignment(Qt::AlignCenter);
        editor->setAttribute(Qt::WA_MacShowFocusRect, false);
        editor->setInvalidCharsInString(QStringLiteral("\r\n"));
        editor->setValidLength(kTitleMaxLength);
        editor->setFrameColor(colorWithDeviceRGB(0xCECECE));
        sEditor() = editor;
    }
    KdTextField* editor = sEditor();
    editor->disconnect();
    if (editor->parentWidget() != viewport()) {
        editor->setParent(viewport());
    }
    sEditorBrowser() = this;
    editorIndex_ = index;
    editor->setGeometry(viewportRect(cellAtIndex(index).titleFrame()).toRect());
    editor->setText(QString::fromStdString(item->dispTitle()));
    QPalette palette = editor->palette();
    // The field takes the face colour of the tile beneath it, which depends on the panel's mark.
    palette.setColor(QPalette::Base, colorWithDeviceRGB(item->isSelected ? panel_tables::kSelectedFace
                                                                         : panel_tables::kPlainFace));
    editor->setPalette(palette);
    // Qt emits this on Return and on loss of focus, so both commit the title. It is connected
    // last, once the field has been moved and filled.
    connect(editor, &QLineEdit::editingFinished, editor, [] { hideFieldEditor(); });
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
}

bool PanelIBView::hideFieldEditor() {
    QPointer<PanelIBView> browser = sEditorBrowser();
    KdTextField* editor = sEditor();
    // Cleared before anything else, so that the reload below, or a second call, finds no edit in
    // progress and does not commit twice.
    sEditorBrowser() = nullptr;
    if (!browser || !editor) {
        return true;
    }
    const int64_t index = std::exchange(browser->editorIndex_, kNotFound);
    const std::string text = editor->text().toStdString();
    // Hiding a focused field makes it lose focus and emit `editingFinished`; disconnecting first
    // keeps that from calling this function again.
    editor->disconnect();
    editor->hide();
    if (const auto item = browser->itemAtIndex(index)) {
        // When the trimming yields no value, an empty title is stored; the text typed is not kept.
        item->setDispTitle(PgwUtilsMethod::deleteSpaceHeadAndTail(text).value_or(std::string()));
        PanelIBCell::createPanelImage(item.get(), item->panelSizeType);
    }
    browser->reloadData();
    return true;
}

KdTextField* PanelIBView::fieldEditor() {
    return sEditor();
}

// --- Drawing -----------------------------------------------------------------------

void PanelIBView::drawCell(QPainter& p, int64_t index, const PanelModel& item) {
    const PanelIBCell cell(&item, frameworkImageFrame(index));
    const QRectF image = viewportRect(cell.imageFrame());
    const QImage tile = PanelIBCell::imageFromBitmap(item.dispImage.get());
    if (tile.isNull()) {
        // Placeholder: not ready yet.
        p.save();
        p.setPen(QPen(colorWithDeviceRGB(0xFFFFFF, 0.9), 2));
        p.setBrush(colorWithDeviceRGB(0xFFFFFF, 0.3));
        p.drawRoundedRect(image.adjusted(1, 1, -1, -1), 10, 10);
        p.restore();
        return;
    }
    // The outline is y-up while the painter is y-down, so y becomes height - y: at height 100, y =
    // 4 maps to 96. Without the flip the radius 19 corner would appear at the top right.
    const QTransform flip(1, 0, 0, -1, 0, image.height());
    const QPainterPath outline =
        flip.map(PanelIBCell::contentsPathWithFrame(QRectF(QPointF(), image.size())));
    p.save();
    p.translate(image.topLeft());
    // Painted before the tile, which then covers all but the strip showing 2 points below it.
    p.fillPath(outline.translated(0, kShadowOffset), colorWithDeviceRGB(0x000000, kShadowOpacity));
    p.drawImage(QRectF(QPointF(), image.size()), tile);
    // This is the base view's selection; the `isSelected` mark is already part of the tile image.
    if (selectionIndexes().count(index)) {
        // Inset by 1 so that the stroke, 1 wide and centred on the path, stays between 0.5 and 1.5
        // points inside the edge.
        const QPainterPath inner = flip.map(
            PanelIBCell::contentsPathWithFrame(QRectF(QPointF(), image.size()).adjusted(1, 1, -1, -1)));
        p.strokePath(inner, QPen(colorWithDeviceRGB(kFocusOrange), 1));
    }
    p.restore();
}

QPixmap PanelIBView::draggedImage(int64_t index) const {
    const auto item = itemAtIndex(index);
    const QImage tile = item ? PanelIBCell::imageFromBitmap(item->dispImage.get()) : QImage();
    if (tile.isNull()) {
        return {};
    }
    const QSizeF size = cellAtIndex(index).imageFrame().size();
    QImage copy = tile.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Pixels per point: a tile 320 pixels wide in a frame of 160 gives 2. The painter then works
    // in points, and the pixmap's ratio makes the drag picture as large as the cell. A zero width
    // falls back to 1 instead of dividing by it.
    const qreal scale = size.width() > 0 ? copy.width() / size.width() : 1.0;
    if (item->isSelected) {
        QPainter p(&copy);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QTransform flip(1, 0, 0, -1, 0, size.height());
        const QRectF whole(QPointF(), size);
        const QPainterPath outline = flip.map(PanelIBCell::contentsPathWithFrame(whole));
        p.fillPath(outline, QColor(255, 200, 0, int(255 * 0.1)));
        const QPainterPath inner = flip.map(PanelIBCell::contentsPathWithFrame(whole.adjusted(2, 2, -2, -2)));
        QPainterPath ring;
        ring.addRect(whole);
        // The clip is the whole rectangle minus the outline inset by 2, so filling the full
        // outline colours only a band 2 points wide along the edge.
        p.setClipPath(ring.subtracted(inner));
        p.fillPath(outline, QColor(253, 161, 40));
    }
    QPixmap picture = QPixmap::fromImage(copy);
    picture.setDevicePixelRatio(scale);
    return picture;
}

} // namespace pgw
