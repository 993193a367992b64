// The application's side of the four browsers of the main window (input,
// output and job panels, scanned pages): their items, a click on a job panel
// turned into a scan job, a double click into the panel's setting popover, a
// change of the page selection into the preview of that page, tool-tip
// texts, removing and reordering items, and which drags may drop where.
// What it asks of the controller and the other views goes through `Hooks`.
// Main thread only.
#pragma once

#include "ImageIBView.h"
#include "PanelIBView.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/ImageInfoModel.h"

#include <algorithm>
#include <functional>

#include <QPointer>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace pgw {

// The drag marker: the only data a drag from these browsers carries.
inline constexpr const char* kPanelTypePasteboardType = "PanelTypeKey";
inline constexpr const char* kPreImageMarker = "PanelType_PreImage";

// The scanned-page records, shared with the scan flow's workers.
class PageRecordStore {
public:
    using Records = std::vector<std::shared_ptr<ImageInfoModel>>;
    virtual ~PageRecordStore() = default;
    // Runs `change` while holding the page-list lock.
    virtual void withPageRecords(const std::function<void(Records&)>& change) = 0;
};

// Records kept here, for a run without the scan flow (tests, the gallery).
class PageRecordVector final : public PageRecordStore {
public:
    void withPageRecords(const std::function<void(Records&)>& change) override {
        std::lock_guard lock(mutex_);
        change(records_);
    }

private:
    std::mutex mutex_;
    Records records_;
};

// Moves the elements at `indexes` to `destination` as one block, in their
// order; the destination counts positions before the move.
template <class T>
void moveItemsAtIndexes(std::vector<T>& list, const IndexSet& indexes, int64_t destination) {
    std::vector<T> taken;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it < 0 || *it >= int64_t(list.size())) {
            continue;
        }
        taken.push_back(std::move(list[size_t(*it)]));
        list.erase(list.begin() + *it);
        if (*it < destination) {
            --destination;
        }
    }
    destination = std::clamp<int64_t>(destination, 0, int64_t(list.size()));
    for (T& item : taken) {
        list.insert(list.begin() + destination, std::move(item));
    }
}

class BrowserDataSource : public KdIBViewDataSource {
public:
    struct Hooks {
        // The job flow's start of the job panel at that index.
        std::function<void(uint32_t jobIndex)> executeScan;
        std::function<void(int32_t panelType, int64_t index)> openSettingWindow;
        // Whether the user confirms discarding the selected pages; by
        // default the application's message panel asks.
        std::function<bool()> confirmRemovePages;
        // Releases a plug-in's setting of a removed output when the plug-in is loaded.
        std::function<void(const std::string& pluginID, const std::string& settingID)> deletePluginSetting;
        std::function<bool()> isExeScningState;
        // The page preview and its editing (other views).
        std::function<bool()> isEditingImage;
        std::function<void()> revertEditingImage;
        std::function<void()> startOrEndEditImage;
        std::function<void()> changeScale;
        std::function<void(int64_t index, bool fit)> createPreviewImage;
        std::function<void()> clearPreviewImage;
        // Page counter and page commands (the preview feed puts its own).
        std::function<void()> updatePageDisplay;
        std::function<void()> updateControls;
        // The context menus: a right click on an item of a panel browser
        // (0 to 2) or of the page browser (-1), and on a panel browser's background.
        std::function<void(int32_t panelType, int64_t index, QPoint globalPos)> cellWasRightClicked;
        std::function<void(int32_t panelType, QPoint globalPos)> backgroundWasRightClicked;
    };

    BrowserDataSource(std::shared_ptr<AppModel> appModel, std::shared_ptr<PageRecordStore> records,
                      Hooks hooks);
    ~BrowserDataSource() override;
    BrowserDataSource(const BrowserDataSource&) = delete;
    BrowserDataSource& operator=(const BrowserDataSource&) = delete;

    // The four browsers (any may be null); they get this as data source.
    void setBrowsers(PanelIBView* input, PanelIBView* output, PanelIBView* job, ImageIBView* pages);
    Hooks& hooks() { return hooks_; }

    std::shared_ptr<AppModel> appModel() const { return appModel_; }
    PageRecordStore& pageRecords() { return *records_; }
    // The page items, one per scanned page, parallel to the page records.
    std::vector<std::shared_ptr<PanelModel>>& preImageModel_List() { return preImageModel_List_; }
    int64_t preDisplayIndex() const { return preDisplayIndex_; }
    void setPreDisplayIndex(int64_t index) { preDisplayIndex_ = index; }
    // 0 input, 1 output, 2 job; -1 for the page browser and anything else.
    int32_t panelTypeOfBrowser(const KdIBView* browser) const;
    KdIBView* browserOfMarker(const QMimeData* data) const;

    // The tool-tip text of a panel model.
    static std::string toolTipForPanel(const PanelModel* item);

    // --- KdIBViewDataSource --------------------------------------------------
    int64_t numberOfItemsInImageBrowser(KdIBView* browser) override;
    std::shared_ptr<PanelModel> imageBrowserItemAtIndex(KdIBView* browser, int64_t index) override;
    void imageBrowserSelectionDidChange(KdIBView* browser) override;
    void imageBrowserCellWasDoubleClickedAtIndex(KdIBView* browser, int64_t index) override;
    void imageBrowserRemoveItemsAtIndexes(KdIBView* browser, const IndexSet& indexes) override;
    bool imageBrowserMoveItemsAtIndexes(KdIBView* browser, const IndexSet& indexes,
                                        int64_t destination) override;
    int imageBrowserWriteItemsAtIndexes(KdIBView* browser, const IndexSet& indexes, QMimeData* data) override;
    Qt::DropAction draggingUpdated(const QMimeData* data, QPoint globalPos) override;
    void draggingEnded(const QMimeData* data) override;
    std::string stringForToolTip(KdIBView* browser, const PanelModel* item) override;
    void openSettingWindow(int32_t panelType, int64_t index) override;
    void imageBrowserCellWasRightClickedAtIndex(KdIBView* browser, int64_t index, QPoint globalPos) override;
    void imageBrowserBackgroundWasRightClicked(KdIBView* browser, QPoint globalPos) override;

    // The click notification's observer: a click in the job browser starts that job.
    void panelIBViewClickCellNotification(const void* object, std::optional<int64_t> index);

private:
    template <class Fn> void withPanelList(KdIBView* browser, Fn fn);
    void removePanels(KdIBView* browser, const IndexSet& indexes);
    void removePages(const IndexSet& indexes);

    std::shared_ptr<AppModel> appModel_;
    std::shared_ptr<PageRecordStore> records_;
    Hooks hooks_;
    QPointer<PanelIBView> input_;
    QPointer<PanelIBView> output_;
    QPointer<PanelIBView> job_;
    QPointer<ImageIBView> pages_;
    std::vector<std::shared_ptr<PanelModel>> preImageModel_List_;
    int64_t preDisplayIndex_ = -1;
    IndexSet sBeforeIndexSet_;
};

} // namespace pgw
