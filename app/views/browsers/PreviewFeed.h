// Each page that arrives during a scan job becomes a page item of the page
// browser and the preview's picture; the page counter, the selection marks
// and the page commands follow.  The thumbnail is the one the transfer
// worker made: nothing here scales a whole page.  Main thread only.
#pragma once

#include "BrowserDataSource.h"
#include "app/foundation/ImageInfoModel.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace pgw {

// Tags of the scan screen's controls the feed keeps in step.
inline constexpr int kTagPageNumberField = 4004;
inline constexpr int kTagPageCountLabel = 4005;
inline constexpr int kTagImageProcOpen = 4100;
inline constexpr int kTagTransformOpen = 4200;
inline constexpr int kTagRotateOpen = 4300;
inline constexpr int kTagExecuteOutput = 4042;
inline constexpr int kTagRevertOrigin = 4020;

class PreviewFeed {
public:
    struct Hooks {
        // The preview view: the picture (none clears it), its fit size in
        // points and the page's size in pixels.
        std::function<void(const BitmapRef& picture, QSizeF fitSize, QSizeF realSize)> setPreviewImage;
        // The progress window's state and information lines.
        std::function<void(const std::string& state, const std::string& info)> setStateInfoStrForProcWin;
        // Closes an open editing group without applying it.
        std::function<void()> cancelEditingImage;
        // The area a fitted preview fills (the screen's visible frame less
        // the scan screen's side and header strips, inset); by default the
        // primary screen's.
        std::function<QSizeF()> previewArea;
        // The preview shows the large picture of an expanded view.
        std::function<bool()> isExpanded;
        std::function<void(bool)> setIsExpanded;
    };

    // `scanContent`: the view holding the page counter and page commands (may be null).
    PreviewFeed(BrowserDataSource& source, ImageIBView* pages, QWidget* scanContent, Hooks hooks);

    // A page from the page list or the page writer: [index, page].
    void displayOfPreview(int64_t index, const std::shared_ptr<ImageInfoModel>& page);
    void savePreviewImage(int64_t index, const std::shared_ptr<ImageInfoModel>& page);
    // Drops the page items past the pages the page list still holds.
    void renewTempArrayOfPre();
    // No pages: no items, no preview, the counter empty.
    void clearPreview();
    void updatePageDisplay();
    void updateControls();
    // The job state became 100: counter, controls and the preview's zoom.
    void setupPreviewByStartScan();
    // The scan ended: the shown page's picture made anew from its file.
    void restorePreviewByEndScan();
    // The preview's picture of a page, fitted (YES) or the large one of an
    // expanded preview (NO, and nothing when it is already expanded).
    void createPreviewImage(int64_t index, bool fit);

    int64_t insertedCount() const { return int64_t(source_.preImageModel_List().size()); }

private:
    void keepNewestInSight();

    BrowserDataSource& source_;
    ImageIBView* pages_;
    QWidget* scanContent_;
    Hooks hooks_;
};

} // namespace pgw
