// The seam through which the main window gets the views that other folders
// build: the three panel browsers, the page-thumbnail browser and the page
// preview.  The window calls each maker once, while it is built, with the
// pane the view fills; it gives the view its tag-free outlet place and keeps
// the view at the pane's size.  The defaults are plain stand-ins of the right
// place and frame so the window runs on its own:
//  - a panel browser lists the panels of its list as flat tiles; a click on a
//    job tile posts "kPanelIBViewClickCellNotification" with the browser as
//    object (a pointer value) and {"ClickCellIndexKey": index}, as the real
//    browser does, so a click on a job panel runs the job;
//  - the thumbnail browser shows each page's thumbnail as the controller
//    hands it over through showPage, and forgets them on clearPages;
//  - the preview is an empty grey view.
// To plug in the real views, derive from this class, override the makers
// (and the page feed for the thumbnail browser) and pass the factory to
// MainWindow.
#pragma once

#include "PanelIBView.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/ImageInfoModel.h"

#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace pgw {

class AppMainCntlr;
class AppMainView;

class MainWindowViewFactory {
public:
    enum class PanelList : int32_t { Input = 0, Output = 1, Job = 2 };

    explicit MainWindowViewFactory(std::shared_ptr<AppModel> model) : model_(std::move(model)) {}
    virtual ~MainWindowViewFactory() = default;

    virtual QWidget* makePanelBrowser(PanelList list, QWidget* pane);
    virtual QWidget* makePageThumbnailBrowser(QWidget* pane);
    virtual QWidget* makePreview(QWidget* pane);

    // Page feed of the thumbnail browser made above.
    virtual void showPage(QWidget* thumbnailBrowser, int32_t index,
                          const std::shared_ptr<ImageInfoModel>& page);
    virtual void clearPages(QWidget* thumbnailBrowser);

    // The scan screen, once built: the page counter and page commands.
    virtual void setScanScreen(QWidget* /*scanContent*/) {}
    // The preview operations the controller asks of the window; the
    // stand-ins have nothing to keep in step.
    virtual void setupPreviewByStartScan() {}
    virtual void restorePreviewByEndScan() {}
    virtual void renewTempArrayOfPre() {}
    virtual void setIsValidMouseDragged(bool /*valid*/) {}

    // Where the views write the progress window's first line (none: nowhere).
    void setStateTextSink(std::function<void(const std::string&)> sink) { stateTextSink_ = std::move(sink); }

    // The page browser and the preview as the scan screen's page actions use
    // them; the stand-ins keep only the shown page and the cell size.
    virtual int64_t shownPage() const { return shownPage_; }
    virtual void setShownPage(int64_t index) { shownPage_ = index; }
    // Replaces the selection; with `notify` the browser's selection-change handler runs.
    virtual void selectPages(const std::vector<int64_t>& /*indexes*/, bool /*notify*/) {}
    virtual void scrollPageIntoView(int64_t /*index*/) {}
    virtual void createPreviewImage(int64_t /*index*/, bool /*fit*/) {}
    virtual void updatePageDisplay() {}
    virtual QSizeF pageCellSize() const { return cellSize_; }
    virtual QSizeF pageCellSpacing() const { return {10, 10}; }
    virtual void setPageCellSize(QSizeF size) { cellSize_ = size; }
    virtual void setPreviewScale(double scale) { previewScale_ = scale; }
    // The preview's zoom now, also after a scroll-wheel zoom of its own.
    virtual double previewScaleValue() const { return previewScale_; }
    // The window's zoom reset (slider included), for the views to call when
    // the shown page changes, a scan starts or an edit has been applied.
    virtual void setChangeScale(std::function<void()> /*reset*/) {}
    // No straightening, the whole page as crop rectangle.
    virtual void resetPreviewEdits() {}

    // The window the views' progress and messages go to; set once it is built.
    virtual void setMainView(AppMainView* /*view*/) {}
    // Closes an open page edit without applying it.
    virtual void cancelEditingImage() {}
    // The editing column out of sight at once, as every scan starts.
    virtual void hideEditImageDisplay() {}

    // The controller the views' hooks drive; set once it exists.
    virtual void setController(const std::shared_ptr<AppMainCntlr>& /*controller*/) {}
    // True when the views start a job themselves on a click on a job panel,
    // so the window must not start it a second time.
    virtual bool startsJobOnClick() const { return false; }

protected:
    const std::shared_ptr<AppModel>& model() const { return model_; }
    void writeStateText(const std::string& state) const {
        if (stateTextSink_) {
            stateTextSink_(state);
        }
    }

private:
    std::shared_ptr<AppModel> model_;
    std::function<void(const std::string&)> stateTextSink_;
    int64_t shownPage_ = -1;
    QSizeF cellSize_{126, 126};
    double previewScale_ = 1.0;
};

} // namespace pgw
