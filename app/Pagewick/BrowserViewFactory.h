// The main window's real views: the three panel browsers with their rendered
// tiles, the page-thumbnail browser fed by the preview feed, the page
// preview with its editing grips, and the page editor in the editing column.
// One data source serves all four browsers; its hooks reach the controller
// once the window has one.
#pragma once

#include "BrowserDataSource.h"
#include "MainTopDisplay.h"
#include "MainWindowViewFactory.h"
#include "PreviewBaseView.h"
#include "PreviewFeed.h"

#include <QPointer>

#include <memory>

namespace pgw {

class EditImageCntlr;
class ImageIBView;
class PanelIBView;

class BrowserViewFactory final : public MainWindowViewFactory {
public:
    explicit BrowserViewFactory(std::shared_ptr<AppModel> model);
    ~BrowserViewFactory() override;

    QWidget* makePanelBrowser(PanelList list, QWidget* pane) override;
    QWidget* makePageThumbnailBrowser(QWidget* pane) override;
    QWidget* makePreview(QWidget* pane) override;
    void showPage(QWidget* thumbnailBrowser, int32_t index,
                  const std::shared_ptr<ImageInfoModel>& page) override;
    void clearPages(QWidget* thumbnailBrowser) override;

    void setScanScreen(QWidget* scanContent) override;
    void setupPreviewByStartScan() override;
    void restorePreviewByEndScan() override;
    void renewTempArrayOfPre() override;
    void setIsValidMouseDragged(bool valid) override;

    void setController(const std::shared_ptr<AppMainCntlr>& controller) override;
    bool startsJobOnClick() const override { return true; }
    void setMainView(AppMainView* view) override { mainView_ = view; }
    void cancelEditingImage() override;
    void hideEditImageDisplay() override;

    int64_t shownPage() const override;
    void setShownPage(int64_t index) override;
    void selectPages(const std::vector<int64_t>& indexes, bool notify) override;
    void scrollPageIntoView(int64_t index) override;
    void createPreviewImage(int64_t index, bool fit) override;
    void updatePageDisplay() override;
    QSizeF pageCellSize() const override;
    QSizeF pageCellSpacing() const override;
    void setPageCellSize(QSizeF size) override;
    void setPreviewScale(double scale) override;
    double previewScaleValue() const override;
    void resetPreviewEdits() override;
    void setChangeScale(std::function<void()> reset) override;

    BrowserDataSource& dataSource() { return *source_; }
    // The panel browser of a kind (0 input, 1 output, 2 job), once made.
    PanelIBView* panelBrowser(int32_t kind) const {
        return kind == 0 ? input_.data() : kind == 1 ? output_.data() : kind == 2 ? job_.data() : nullptr;
    }
    ImageIBView* pageBrowser() const { return pages_.data(); }
    // A panel browser's cell at a size type: the tile of a blank panel, for
    // jobs one with three outputs (the tallest).
    static QSizeF panelCellSize(int32_t kind, int32_t sizeType);
    // The cells of all three panel browsers at their kinds' size types.
    void setPanelCellSizes();
    // Brings a browser's last item into view when it is not wholly visible.
    void scrollToLastPanel(int32_t kind);
    PreviewFeed* previewFeed() { return feed_.get(); }
    EditImageCntlr* editor() { return edit_.get(); }
    PreviewBaseView* preview() { return preview_; }

private:
    void connectBrowsers();
    void makeFeed(QWidget* scanContent);
    void makeEditor(QWidget* scanContent);

    std::shared_ptr<BrowserDataSource> source_;
    std::unique_ptr<PreviewFeed> feed_;
    QPointer<PanelIBView> input_;
    QPointer<PanelIBView> output_;
    QPointer<PanelIBView> job_;
    QPointer<ImageIBView> pages_;
    QPointer<PreviewBaseView> preview_;
    BitmapRef previewPicture_; // what the preview shows, at the page's depth
    std::unique_ptr<EditImageCntlr> edit_;
    std::weak_ptr<AppMainCntlr> cntlr_;
    AppMainView* mainView_ = nullptr;
    AnimationGuard guard_;
};

} // namespace pgw
