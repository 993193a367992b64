/*
 * Passes each request on to whoever does the work: tiles to PanelIBCell, removals and moves to the
 * data source, displays and select buttons to the window. Browsers are asked from the factory at
 * every call, and when there is none the request does nothing. The two page edits reload their
 * browser themselves, while the panel calls leave that to a separate reloadBrowser.
 */
#include "WindowPanelBrowsers.h"

#include "BrowserViewFactory.h"
#include "ImageIBView.h"
#include "MainWindow.h"
#include "PanelIBCell.h"
#include "PanelIBView.h"
#include "ScanScreenActions.h"
#include "app/controller/job/AppMainCntlr.h"

namespace pgw {

WindowPanelBrowsers::WindowPanelBrowsers(MainWindow& window, BrowserViewFactory& views,
                                         std::weak_ptr<AppMainCntlr> cntlr,
                                         std::function<void(int32_t, int64_t)> openSettingWindow)
    : window_(window), views_(views), cntlr_(std::move(cntlr)),
      openSettingWindow_(std::move(openSettingWindow)) {}

void WindowPanelBrowsers::renderPanelImage(PanelModel& panel, int32_t sizeType) {
    PanelIBCell::createPanelImage(&panel, sizeType);
}

// A panel type other than these three renders nothing.
void WindowPanelBrowsers::renderPanelImages(int32_t panelType, int32_t sizeType) {
    const auto& m = views_.dataSource().appModel();
    if (panelType == kPanelTypeInput) {
        PanelIBCell::createPanelImageWithList(m->inputModel_List.get(), sizeType);
    } else if (panelType == kPanelTypeOutput) {
        PanelIBCell::createPanelImageWithList(m->outputModel_List.get(), sizeType);
    } else if (panelType == kPanelTypeJob) {
        PanelIBCell::createPanelImageWithList(m->jobModel_List.get(), sizeType);
    }
}

void WindowPanelBrowsers::resetCellSizes() {
    views_.setPanelCellSizes();
}

void WindowPanelBrowsers::reloadBrowser(int32_t panelType) {
    if (PanelIBView* view = views_.panelBrowser(panelType)) {
        view->reloadData();
    }
}

void WindowPanelBrowsers::scrollToLastPanel(int32_t panelType) {
    views_.scrollToLastPanel(panelType);
}

// The index is checked against the panels shown at this moment: with three panels 2 opens the
// editor, while 3 and -1 are ignored.
void WindowPanelBrowsers::showFieldEditor(int32_t panelType, int64_t index) {
    PanelIBView* view = views_.panelBrowser(panelType);
    if (view && index >= 0 && index < view->numberOfItems()) {
        view->showFieldEditor(index);
    }
}

void WindowPanelBrowsers::removePanel(int32_t panelType, int64_t index) {
    if (PanelIBView* view = views_.panelBrowser(panelType)) {
        views_.dataSource().imageBrowserRemoveItemsAtIndexes(view, {index});
    }
}

// Calling an empty std::function would throw, so without an opener the request is dropped.
void WindowPanelBrowsers::openSettingWindow(int32_t panelType, int64_t index) {
    if (openSettingWindow_) {
        openSettingWindow_(panelType, index);
    }
}

// The display type passed in is not used: the caller must have put the wanted one in the model's
// mainTopDispType before.
void WindowPanelBrowsers::updateMainTopDisplay(int32_t, bool animate) {
    // No sender: the display the settings hold.
    window_.updateMainTopDisplay(nullptr, animate);
}

// Here the control with the tag is the sender, as if it had been clicked; a tag with no control
// changes nothing.
void WindowPanelBrowsers::changeMainTopDisplay(int32_t controlTag) {
    if (QWidget* control = window_.item(mainwindow::Outlet::TopContent, controlTag)) {
        window_.changeMainTopDisplay(control);
    }
}

int64_t WindowPanelBrowsers::pageCount() const {
    return int64_t(views_.dataSource().preImageModel_List().size());
}

// The controller is held weakly and locked for the length of the call; once it is gone, or with no
// job copy, the answer is false.
bool WindowPanelBrowsers::runningJobHasEditingStep() const {
    auto c = cntlr_.lock();
    auto job = c ? c->tmpCopyJobModel_Scan() : nullptr;
    return job && job->isImageProcess;
}

void WindowPanelBrowsers::changeMultiSelectScanImage(int32_t controlTag) {
    window_.scanScreenActions().changeMultiSelectScanImage(controlTag);
}

void WindowPanelBrowsers::movePage(int64_t index, int64_t destination) {
    if (ImageIBView* pages = views_.pageBrowser()) {
        views_.dataSource().imageBrowserMoveItemsAtIndexes(pages, {index}, destination);
        pages->reloadData();
    }
}

// The selection is copied before the removal, so the set handed over cannot change while pages go.
void WindowPanelBrowsers::removeSelectedPages() {
    if (ImageIBView* pages = views_.pageBrowser()) {
        const IndexSet selected = pages->selectionIndexes();
        views_.dataSource().imageBrowserRemoveItemsAtIndexes(pages, selected);
        pages->reloadData();
    }
}

} // namespace pgw
