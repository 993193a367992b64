// The scan screen's page actions: previous, next and a typed page number,
// selecting all, the odd or the even pages, the zoom slider for the preview
// or the thumbnail grid, and the switch between the single-page preview and
// the grid.  The page browser and the preview are reached through
// ScanScreenPages, so the rules run without them.  Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

inline constexpr int32_t kTagSelectAll = 4000;
inline constexpr int32_t kTagSelectOdd = 4001;
inline constexpr int32_t kTagSelectEven = 4002;
inline constexpr int32_t kTagPreviousPage = 4003;
inline constexpr int32_t kTagPageField = 4004;
inline constexpr int32_t kTagNextPage = 4006;
inline constexpr int32_t kTagPreviewOnly = 4007;
inline constexpr int32_t kTagZoom = 4009;
inline constexpr int32_t kTagPreviewSwitch = 4011;

// The zoom slider's range and Alt step in each layout.
struct ZoomRange {
    double minimum, maximum, altIncrement;
};
inline constexpr ZoomRange kPreviewZoomRange{1.0, 4.0, 0.05};
inline constexpr ZoomRange kGridZoomRange{39.0, 386.0, 5.0};
inline constexpr double kStartCellSize = 126.0;

// What the actions ask of the page browser, the preview and the scan screen's controls.
class ScanScreenPages {
public:
    virtual ~ScanScreenPages() = default;
    virtual int64_t pageCount() const = 0;
    // The page the single-page preview shows, -1 none.
    virtual int64_t shownIndex() const = 0;
    virtual void setShownIndex(int64_t index) = 0;
    // Replaces the browser's selection; with `notify` its selection-change handler runs.
    virtual void selectPages(const std::vector<int64_t>& indexes, bool notify) = 0;
    // Scrolls the browser so that the page's cell shows (when it has a scroller and it does not).
    virtual void scrollPageIntoView(int64_t index) = 0;
    virtual void createPreviewImage(int64_t index, bool fit) = 0;
    virtual void updatePageDisplay() = 0;

    virtual bool isPreviewShown() const = 0;
    virtual void setPreviewShown(bool shown) = 0;
    virtual void setPreviewScale(double scale) = 0;
    // No straightening, the whole page as crop rectangle.
    virtual void resetPreviewEdits() = 0;
    virtual void setCellSide(double side) = 0;
    virtual double cellWidth() const = 0;
    virtual double cellSpacing() const = 0;
    virtual double thumbnailPaneWidth() const = 0;
    virtual void setThumbnailPaneWidth(double width) = 0;
    virtual double gridZoom() const = 0;
    virtual void setGridZoom(double zoom) = 0;
    // Cells sized for the narrow thumbnail pane.
    virtual void setCellSizeOfPreImageIBView() = 0;

    // Controls: the page field's text, the zoom slider, the preview-only controls and the switch.
    virtual std::string pageFieldText() const = 0;
    virtual void setPageFieldText(const std::string& text) = 0;
    virtual double sliderValue() const = 0;
    virtual void setSlider(const ZoomRange& range, double value) = 0;
    virtual void setPreviewControlsShown(bool shown) = 0;
    virtual void setSwitchTitle(const std::string& title) = 0;
    virtual void scanScreenFrameChanged() = 0;
};

class ScanScreenActions {
public:
    explicit ScanScreenActions(ScanScreenPages& pages) : pages_(pages) {}

    void changeMultiSelectScanImage(int32_t senderTag);
    void changeSelectScanImage(int32_t senderTag);
    // The slider's tag, or none: a reset of the preview.
    void changeScale(std::optional<int32_t> senderTag);
    void switchPreviewDisplay();

    double previewScale() const { return previewScale_; }
    double previewCellSize() const { return previewCellSize_; }
    double scanThumbnailView_W() const { return scanThumbnailView_W_; }
    void setScanThumbnailView_W(double width) { scanThumbnailView_W_ = width; }

private:
    ScanScreenPages& pages_;
    double previewScale_ = 1.0;
    double previewCellSize_ = kStartCellSize;
    double scanThumbnailView_W_ = 0;
    double sPreImage_IBView_Zoom = 0; // the grid's zoom while the preview shows
};

} // namespace pgw
