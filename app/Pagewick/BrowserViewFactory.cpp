/*
 * Builds the panel browsers, page browser, preview and page editor, and joins them through one
 * shared data source. The makers keep guarded pointers to their views, so a view deleted by its
 * pane reads as null. Making the page browser also makes a feed, and the source's hooks are
 * pointed at it. setScanScreen later rebuilds that feed around the scan content and adds the
 * editor, which needs the preview to exist already. Calls that need a view, feed or editor not yet
 * made do nothing or use the base class's answer.
 */
#include "BrowserViewFactory.h"

#include "BrowserJobFlow.h"
#include "EditImageCntlr.h"
#include "ImageIBView.h"
#include "PanelIBCell.h"
#include "PanelIBView.h"
#include "PreviewBaseView.h"
#include "app/controller/job/AppMainCntlr.h"
#include "app/foundation/Localization.h"

#include "ui/ViewTag.h"

#include <QPixmap>
#include <QScrollBar>

namespace pgw {

namespace {

// The page list the browsers edit: the controller's, once there is one.
class ControllerPageRecords final : public PageRecordStore {
public:
    void setController(std::weak_ptr<AppMainCntlr> controller) { controller_ = std::move(controller); }

    // Without a live controller the change still runs once, on an empty list that is dropped on
    // return. A lookup then finds no page, and a record added there is lost.
    void withPageRecords(const std::function<void(Records&)>& change) override {
        if (auto c = controller_.lock()) {
            c->withImgInfoList(change);
            return;
        }
        Records none;
        change(none);
    }

private:
    // Weak, so this store does not keep the controller alive; it is locked anew for each access.
    std::weak_ptr<AppMainCntlr> controller_;
};

// Keeps the view at its pane's size, as the window expects of the makers.
template <class View> View* fill(View* view, QWidget* pane) {
    // rect() starts at 0,0 in the pane's own coordinates, which is what a child needs. geometry()
    // would shift the view by the pane's position in its parent.
    view->setGeometry(pane->rect());
    view->show();
    return view;
}

} // namespace

BrowserViewFactory::BrowserViewFactory(std::shared_ptr<AppModel> model)
    : MainWindowViewFactory(std::move(model)) {
    // The source starts with no controller and no hooks. makeFeed, makeEditor, setController and
    // setChangeScale fill the hooks in later.
    source_ = std::make_shared<BrowserDataSource>(this->model(), std::make_shared<ControllerPageRecords>(),
                                                  BrowserDataSource::Hooks{});
}

// Users go before what they use: the editor's closures read the feed and the source, and the feed
// was built on *source_. Resetting the editor here also matters because its closures read cntlr_
// and guard_, which are declared after edit_ and would otherwise be destroyed before it.
BrowserViewFactory::~BrowserViewFactory() {
    edit_.reset();
    feed_.reset();
    source_.reset();
}

// The tiles are rendered and the cell size set before the view is stored. Each kind takes its size
// type from the model, and only the input and output browsers get a selection limit here, 1 and 3;
// the job browser keeps the view's own.
QWidget* BrowserViewFactory::makePanelBrowser(PanelList list, QWidget* pane) {
    auto* view = fill(new PanelIBView(pane), pane);
    const auto& m = model();
    switch (list) {
    case PanelList::Input:
        PanelIBCell::createPanelImageWithList(m->inputModel_List.get(), m->input_PanelSizeType);
        view->setCellSize(panelCellSize(kPanelTypeInput, m->input_PanelSizeType));
        view->setSelectableNumber(1);
        input_ = view;
        break;
    case PanelList::Output:
        PanelIBCell::createPanelImageWithList(m->outputModel_List.get(), m->output_PanelSizeType);
        view->setCellSize(panelCellSize(kPanelTypeOutput, m->output_PanelSizeType));
        view->setSelectableNumber(3);
        output_ = view;
        break;
    case PanelList::Job:
        PanelIBCell::createPanelImageWithList(m->jobModel_List.get(), m->job_PanelSizeType);
        view->setCellSize(panelCellSize(kPanelTypeJob, m->job_PanelSizeType));
        job_ = view;
        break;
    }
    // The source must know the new view before the reload, and connectBrowsers reads the pointer
    // stored in the switch above.
    connectBrowsers();
    view->reloadData();
    return view;
}

// Measures blank panels, so the cell size does not depend on what the lists hold. A kind that is
// neither input nor output is measured as a job.
QSizeF BrowserViewFactory::panelCellSize(int32_t kind, int32_t sizeType) {
    if (kind == kPanelTypeInput) {
        const InputModel blank;
        return PanelIBCell::makePanelSize(&blank, sizeType);
    }
    if (kind == kPanelTypeOutput) {
        const OutputModel blank;
        return PanelIBCell::makePanelSize(&blank, sizeType);
    }
    JobModel blank;
    blank.jobOutputModel_List.set(
        {std::make_shared<OutputModel>(), std::make_shared<OutputModel>(), std::make_shared<OutputModel>()});
    return PanelIBCell::makePanelSize(&blank, sizeType);
}

void BrowserViewFactory::setPanelCellSizes() {
    const auto& m = model();
    // Indexed by kind below, so the order must stay input, output, job, matching the 0, 1, 2 of
    // panelBrowser.
    const int32_t sizes[] = {m->input_PanelSizeType, m->output_PanelSizeType, m->job_PanelSizeType};
    for (int32_t kind : {kPanelTypeInput, kPanelTypeOutput, kPanelTypeJob}) {
        if (PanelIBView* view = panelBrowser(kind)) {
            view->setCellSize(panelCellSize(kind, sizes[kind]));
        }
    }
}

QWidget* BrowserViewFactory::makePageThumbnailBrowser(QWidget* pane) {
    auto* view = fill(new ImageIBView(pane), pane);
    pages_ = view;
    connectBrowsers();
    // A first feed without scan content, so that pages can be shown before setScanScreen replaces
    // it.
    makeFeed(nullptr);
    return view;
}

QWidget* BrowserViewFactory::makePreview(QWidget* pane) {
    auto* view = fill(new PreviewBaseView(pane), pane);
    preview_ = view;
    return view;
}

// Can run more than once. Each run replaces the feed and must also replace the four source hooks,
// because they hold a plain pointer to it.
void BrowserViewFactory::makeFeed(QWidget* scanContent) {
    PreviewFeed::Hooks hooks;
    hooks.setPreviewImage = [this](const BitmapRef& picture, QSizeF fitSize, QSizeF realSize) {
        // Tested at each call, not when the hook is made, since the preview may be created after
        // the feed.
        if (!preview_) {
            return;
        }
        const QImage image = picture ? PanelIBCell::imageFromBitmap(picture) : QImage();
        // Kept for the editor, which gets it through its previewPicture hook. A null picture
        // clears it and gives the preview an empty image.
        previewPicture_ = picture;
        // An empty fit size falls back to the picture's own size: a 600 by 800 image is then
        // fitted as 600 by 800.
        preview_->setSrcFitImageSize(fitSize.isEmpty() ? QSizeF(image.size()) : fitSize);
        preview_->setRealImageSize(realSize);
        preview_->setPreviewImage(image);
    };
    // The count of pages shown goes on the progress window's first line; its second stays.
    hooks.setStateInfoStrForProcWin = [this](const std::string& state, const std::string&) {
        writeStateText(state);
    };
    // The assignment destroys the former feed, and until the lines below have run the source's
    // hooks still point to it. Nothing that calls those hooks may come in between.
    feed_ = std::make_unique<PreviewFeed>(*source_, pages_, scanContent, std::move(hooks));
    auto& h = source_->hooks();
    PreviewFeed* feed = feed_.get();
    h.createPreviewImage = [feed](int64_t index, bool fit) { feed->createPreviewImage(index, fit); };
    h.clearPreviewImage = [feed] { feed->clearPreview(); };
    h.updatePageDisplay = [feed] { feed->updatePageDisplay(); };
    h.updateControls = [feed] { feed->updateControls(); };
}

// The feed is rebuilt only when there is a page browser to feed. The editor's closures look up
// feed_ when called, so they follow a later replacement.
void BrowserViewFactory::setScanScreen(QWidget* scanContent) {
    if (pages_) {
        makeFeed(scanContent);
    }
    makeEditor(scanContent);
}

void BrowserViewFactory::makeEditor(QWidget* scanContent) {
    // Without scan content or a preview an editor made earlier stays in place, together with its
    // hooks.
    if (!scanContent || !preview_) {
        return;
    }
    EditImageCntlr::Hooks h;
    h.shownPageIndex = [this] { return source_->preDisplayIndex(); };
    h.previewPicture = [this] { return previewPicture_; };
    h.pageItem = [this](int64_t index) -> std::shared_ptr<PanelModel> {
        auto& items = source_->preImageModel_List();
        // An index of -1, or one equal to the list's size, gives null instead of reading outside
        // the list.
        return index >= 0 && index < int64_t(items.size()) ? items[size_t(index)] : nullptr;
    };
    // The shared pointer is copied out inside the callback, so the record stays alive after the
    // access to the list ends. An index outside the list leaves it null.
    h.pageRecord = [this](int64_t index) {
        std::shared_ptr<ImageInfoModel> page;
        source_->pageRecords().withPageRecords([&](PageRecordStore::Records& records) {
            if (index >= 0 && index < int64_t(records.size())) {
                page = records[size_t(index)];
            }
        });
        return page;
    };
    h.selectedPages = [this] {
        std::vector<int64_t> pages;
        if (pages_) {
            pages.assign(pages_->selectionIndexes().begin(), pages_->selectionIndexes().end());
        }
        return pages;
    };
    h.pageCount = [this] { return int64_t(source_->preImageModel_List().size()); };
    h.reloadPageBrowser = [this] {
        if (pages_) {
            pages_->reloadData();
        }
    };
    h.rebuildPreview = [this] {
        if (feed_) {
            feed_->createPreviewImage(source_->preDisplayIndex(), true);
        }
    };
    h.resetZoom = [this] {
        // The hook given to setChangeScale has precedence; only without one is the preview's scale
        // set to 1.0 directly.
        if (source_->hooks().changeScale) {
            source_->hooks().changeScale();
        } else if (preview_) {
            preview_->setScaleValue(1.0);
        }
    };
    h.thumbnailBox = [this](bool isBW) {
        auto c = cntlr_.lock();
        // Without a controller the thumbnails get a box of 126 by 126.
        return c ? c->previewSizeWithLimitationForIKImageBrowserMemLeak(isBW) : PixelSize{126, 126};
    };
    h.setProgress = [this](const std::string& state, const std::string& info) {
        if (mainView_) {
            mainView_->setStateInfoStrForProcWin(state, info);
        }
    };
    h.startProcWindow = [this] {
        if (mainView_) {
            mainView_->startProcWindow();
        }
    };
    h.endProcWindow = [this] {
        if (mainView_) {
            mainView_->endProcWindow();
        }
    };
    h.setProcCancelEnabled = [this](bool enabled) {
        auto* window = mainView_ ? static_cast<QWidget*>(mainView_->processWindow()) : nullptr;
        // The button is looked up by its tag at each call, so a progress window that does not
        // exist, or has no such button, is passed over.
        if (QWidget* cancel = window ? qx::ui::itemInViewFromTag(window, kTagProcWinCancel) : nullptr) {
            cancel->setEnabled(enabled);
        }
    };
    h.showErrorPanel = [this](std::exception_ptr error) {
        if (auto c = cntlr_.lock()) {
            c->showErrorPanel(error);
        }
    };
    // Requests made through this hook share one guard, so a second one within 0.7 s of an accepted
    // one is refused.
    h.isValidAnimation = [this] { return guard_.isValidAnimation(); };
    h.jobHasEditing = [this] {
        auto c = cntlr_.lock();
        auto job = c ? c->tmpCopyJobModel_Scan() : nullptr;
        // False as well when there is no controller or no job copy for the scan.
        return job && job->isImageProcess;
    };
    h.localized = [](const std::string& key) { return Localization::main()->localizedString(key); };
    edit_ = std::make_unique<EditImageCntlr>(scanContent, preview_, std::move(h));
    auto& hooks = source_->hooks();
    // These hooks hold a plain pointer to the editor, so they have to be set again whenever edit_
    // is replaced, as happens here.
    EditImageCntlr* editor = edit_.get();
    hooks.isEditingImage = [editor] { return editor->isEditingImage(); };
    hooks.revertEditingImage = [editor] { editor->revertEditingImage(); };
    hooks.startOrEndEditImage = [editor] { editor->startOrEndEditImage(nullptr); };
}

void BrowserViewFactory::cancelEditingImage() {
    if (edit_) {
        edit_->cancelEditingImage();
    }
}

void BrowserViewFactory::hideEditImageDisplay() {
    if (edit_) {
        edit_->showHideEditImageDisplay(nullptr, false, false);
    }
}

// The browser argument is unused: the feed was given the page browser when it was made.
void BrowserViewFactory::showPage(QWidget*, int32_t index, const std::shared_ptr<ImageInfoModel>& page) {
    if (feed_) {
        feed_->displayOfPreview(index, page);
    }
}

void BrowserViewFactory::clearPages(QWidget*) {
    if (feed_) {
        feed_->clearPreview();
    }
}

void BrowserViewFactory::setupPreviewByStartScan() {
    if (feed_) {
        feed_->setupPreviewByStartScan();
    }
}

void BrowserViewFactory::restorePreviewByEndScan() {
    if (feed_) {
        feed_->restorePreviewByEndScan();
    }
}

void BrowserViewFactory::renewTempArrayOfPre() {
    if (feed_) {
        feed_->renewTempArrayOfPre();
    }
}

void BrowserViewFactory::setIsValidMouseDragged(bool valid) {
    if (pages_) {
        pages_->setIsValidMouseDragged(valid);
    }
}

// Reaches the controller by three ways: the weak member for the editor's closures, the page record
// store, and the source's hooks. A null controller empties executeScan, and isExeScningState then
// answers false.
void BrowserViewFactory::setController(const std::shared_ptr<AppMainCntlr>& controller) {
    cntlr_ = controller;
    static_cast<ControllerPageRecords&>(source_->pageRecords()).setController(controller);
    auto& h = source_->hooks();
    h.executeScan = controller ? jobFlowStart(controller) : nullptr;
    // The hook captures a weak pointer so that the source, which keeps the hook, does not keep the
    // controller alive.
    std::weak_ptr<AppMainCntlr> weak = controller;
    h.isExeScningState = [weak] {
        auto c = weak.lock();
        return c && c->isExeScningState();
    };
}

int64_t BrowserViewFactory::shownPage() const {
    return source_->preDisplayIndex();
}

void BrowserViewFactory::setShownPage(int64_t index) {
    source_->setPreDisplayIndex(index);
}

// Replaces the whole selection, so an empty list clears it. With notify false the source is not
// told from here.
void BrowserViewFactory::selectPages(const std::vector<int64_t>& indexes, bool notify) {
    if (!pages_) {
        return;
    }
    pages_->setSelectionIndexes(IndexSet(indexes.begin(), indexes.end()));
    if (notify) {
        source_->imageBrowserSelectionDidChange(pages_);
    }
}

namespace {

// Only a browser that scrolls: the item's upper edge 10 points inside the visible area.
void scrollItemIntoView(KdIBView* view, int64_t index) {
    // The index is -1 when scrollToLastPanel meets an empty browser, and it is rejected here.
    if (!view || index < 0 || !view->verticalScrollBar()->isVisible()) {
        return;
    }
    const QRectF cell = view->itemFrameAtIndex(index);
    const QRectF visible = view->visibleRect();
    // The union equals the visible area only when the cell lies wholly inside it. With 0 to 400
    // visible, a cell from 380 to 480 makes the union reach 480, so the view scrolls.
    if (visible.united(cell) != visible) {
        view->scrollToDocumentPoint(QPointF(0, cell.y() + cell.height() + 10));
    }
}

} // namespace

void BrowserViewFactory::scrollPageIntoView(int64_t index) {
    scrollItemIntoView(pages_, index);
}

void BrowserViewFactory::scrollToLastPanel(int32_t kind) {
    if (PanelIBView* view = panelBrowser(kind)) {
        scrollItemIntoView(view, view->numberOfItems() - 1);
    }
}

void BrowserViewFactory::createPreviewImage(int64_t index, bool fit) {
    if (feed_) {
        feed_->createPreviewImage(index, fit);
    }
}

void BrowserViewFactory::updatePageDisplay() {
    if (feed_) {
        feed_->updatePageDisplay();
    }
}

QSizeF BrowserViewFactory::pageCellSize() const {
    return pages_ ? pages_->cellSize() : MainWindowViewFactory::pageCellSize();
}

QSizeF BrowserViewFactory::pageCellSpacing() const {
    return pages_ ? pages_->intercellSpacing() : MainWindowViewFactory::pageCellSpacing();
}

void BrowserViewFactory::setPageCellSize(QSizeF size) {
    if (pages_) {
        pages_->setCellSize(size);
    }
}

void BrowserViewFactory::setPreviewScale(double scale) {
    if (preview_) {
        preview_->setScaleValue(scale);
    }
}

double BrowserViewFactory::previewScaleValue() const {
    return preview_ ? preview_->scaleValue() : MainWindowViewFactory::previewScaleValue();
}

// Sets the rotation to 0 and the crop to the unit rectangle, then asks for a repaint. The picture
// and the scale are left as they are.
void BrowserViewFactory::resetPreviewEdits() {
    if (preview_) {
        preview_->setDegreeForRotate(0);
        preview_->setRatioOfCrop(QRectF(0, 0, 1, 1));
        preview_->update();
    }
}

// The editor's resetZoom reads this hook at each call, so it can be set before or after the editor
// is made. An empty function brings back the plain scale of 1.0.
void BrowserViewFactory::setChangeScale(std::function<void()> reset) {
    source_->hooks().changeScale = std::move(reset);
}

// Passes all four browsers each time, null for those not made yet, so it must follow the storing
// of a new view's pointer.
void BrowserViewFactory::connectBrowsers() {
    source_->setBrowsers(input_, output_, job_, pages_);
}

} // namespace pgw
