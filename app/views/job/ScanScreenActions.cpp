/*
 * Turns control tags into page selection, preview and zoom changes, carried out through
 * ScanScreenPages. The preview's scale and the grid's cell size are remembered separately, so a
 * switch of layout gives the slider the value that belongs to the new one. Moving to another page
 * resets the preview's scale through changeScale() but keeps the grid's cell size.
 */
#include "ScanScreenActions.h"

#include "app/foundation/Localization.h"

#include <algorithm>
#include <charconv>

namespace pgw {

void ScanScreenActions::changeMultiSelectScanImage(int32_t senderTag) {
    const int64_t count = pages_.pageCount();
    if (count <= 0 || senderTag < kTagSelectAll || senderTag > kTagSelectEven) {
        return;
    }
    std::vector<int64_t> indexes;
    for (int64_t i = 0; i < count; ++i) {
        // Page numbers count from 1: page 1 is index 0.
        const bool odd = i % 2 == 0;
        // The second test keeps a page when "odd wanted" equals "is odd". With 5 pages,
        // kTagSelectEven picks indexes 1 and 3, which are pages 2 and 4.
        if (senderTag == kTagSelectAll || (senderTag == kTagSelectOdd) == odd) {
            indexes.push_back(i);
        }
    }
    // Asking for the even pages of a one-page document finds none and leaves the selection as it
    // was.
    if (!indexes.empty()) {
        pages_.selectPages(indexes, true);
    }
}

void ScanScreenActions::changeSelectScanImage(int32_t senderTag) {
    const int64_t count = pages_.pageCount();
    if (count <= 0) {
        pages_.setPageFieldText("");
        return;
    }
    const int64_t shown = pages_.shownIndex();
    int64_t index = shown;
    if (senderTag == kTagNextPage) {
        index = shown + 1;
    } else if (senderTag == kTagPreviousPage) {
        index = shown - 1;
    } else if (senderTag == kTagPageField) {
        // The field's integer, as far as it reads as one (an empty field is 0).
        const std::string text = pages_.pageFieldText();
        int64_t typed = 0;
        // Parsing stops at the first non-digit: "12abc" gives 12. Text without a leading number,
        // or a number too large for 64 bits, leaves 0, which ends up as page 1.
        std::from_chars(text.data(), text.data() + text.size(), typed);
        index = typed - 1;
    }
    // With 5 pages, next on index 4 gives 5 and comes back to 4; with no page shown (-1), previous
    // gives -2 and lands on 0.
    index = std::clamp<int64_t>(index, 0, count - 1);
    pages_.selectPages({index}, false);
    pages_.scrollPageIntoView(index);
    // When clamping leads back to the shown page, its zoom and edits are kept and no new picture
    // is made.
    if (index != shown) {
        pages_.setShownIndex(index);
        // The new page's picture comes at zoom 1: the slider goes back with it.
        changeScale(std::nullopt);
        pages_.createPreviewImage(index, true);
    }
    pages_.updatePageDisplay();
}

void ScanScreenActions::changeScale(std::optional<int32_t> senderTag) {
    const bool slider = senderTag == kTagZoom;
    if (!senderTag) {
        previewScale_ = 1.0;
        pages_.setPreviewScale(1.0);
        pages_.resetPreviewEdits();
        if (pages_.isPreviewShown()) {
            pages_.setSlider(kPreviewZoomRange, previewScale_);
        } else {
            // The reset touches only the preview's scale, so the grid's slider keeps the current
            // cell size.
            pages_.setSlider(kGridZoomRange, previewCellSize_);
        }
        return;
    }
    if (pages_.isPreviewShown()) {
        if (slider) {
            // Zoomed in already: the page's full-size picture first.
            if (previewScale_ > 1.0) {
                pages_.createPreviewImage(pages_.shownIndex(), false);
            }
            previewScale_ = pages_.sliderValue();
        } else {
            // A tag other than the slider's puts the preview back to 1.0; in the grid such a tag
            // does nothing.
            pages_.setSlider(kPreviewZoomRange, 1.0);
            previewScale_ = 1.0;
        }
        pages_.setPreviewScale(previewScale_);
    } else if (slider) {
        previewCellSize_ = pages_.sliderValue();
        pages_.setCellSide(previewCellSize_);
    }
}

void ScanScreenActions::switchPreviewDisplay() {
    // The outgoing layout's measure is saved before setPreviewShown() changes the layout.
    const bool wasPreview = pages_.isPreviewShown();
    if (wasPreview) {
        scanThumbnailView_W_ = pages_.thumbnailPaneWidth();
    } else {
        sPreImage_IBView_Zoom = pages_.gridZoom();
    }
    pages_.setPreviewShown(!wasPreview);
    const bool preview = !wasPreview;
    if (preview) {
        if (scanThumbnailView_W_ > 0) {
            pages_.setThumbnailPaneWidth(scanThumbnailView_W_);
        }
        pages_.setCellSizeOfPreImageIBView();
        pages_.setPreviewControlsShown(true);
    } else {
        // No grid zoom has been saved yet, so it is derived as the share of the pane one cell
        // takes: a cell of 126 with spacing 10 in a pane of 584 gives 146 / 584 = 0.25. A pane
        // without width gives 0.
        if (sPreImage_IBView_Zoom == 0) {
            const double pane = pages_.thumbnailPaneWidth();
            sPreImage_IBView_Zoom = pane > 0 ? (pages_.cellWidth() + 2 * pages_.cellSpacing()) / pane : 0;
        }
        pages_.setGridZoom(sPreImage_IBView_Zoom);
        pages_.setPreviewControlsShown(false);
    }
    pages_.setSlider(preview ? kPreviewZoomRange : kGridZoomRange,
                     preview ? previewScale_ : previewCellSize_);
    // Reads back the slider value just set and applies it, so setSlider() must come first.
    changeScale(kTagZoom);
    pages_.setSwitchTitle(
        Localization::main()->localizedString(preview ? "Tooltip_HidePreview" : "Tooltip_ShowPreview"));
    pages_.scanScreenFrameChanged();
}

} // namespace pgw
