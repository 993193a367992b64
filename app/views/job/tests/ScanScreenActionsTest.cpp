// Paging, selecting, zooming and switching layouts on the scan screen,
// against a scan screen that records what it is told.
#include "ScanScreenActions.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace pgw {
namespace {

// Holds the screen's state in plain fields, so the actions read back what they wrote, and the
// tests can set a starting point and look at the result without widgets.
class FakeScreen final : public ScanScreenPages {
public:
    int64_t pageCount() const override { return pages; }
    int64_t shownIndex() const override { return shown; }
    void setShownIndex(int64_t index) override { shown = index; }
    // The selection is stored either way, but only a change made with notify counts in
    // selectionChanges.
    void selectPages(const std::vector<int64_t>& indexes, bool notify) override {
        selected = indexes;
        selectionChanges += notify ? 1 : 0;
    }
    void scrollPageIntoView(int64_t index) override { scrolledTo = index; }
    void createPreviewImage(int64_t index, bool fit) override { built.push_back({index, fit}); }
    void updatePageDisplay() override { ++displayUpdates; }
    bool isPreviewShown() const override { return preview; }
    void setPreviewShown(bool shown) override { preview = shown; }
    void setPreviewScale(double s) override { scale = s; }
    void resetPreviewEdits() override { ++resets; }
    void setCellSide(double side) override { cellSide = side; }
    // This width and the spacing below are fixed, so the first grid zoom can be worked out by
    // hand: (126 + 2 x 10) divided by the pane's width.
    double cellWidth() const override { return 126; }
    double cellSpacing() const override { return 10; }
    double thumbnailPaneWidth() const override { return paneWidth; }
    void setThumbnailPaneWidth(double width) override { paneWidth = width; }
    double gridZoom() const override { return zoom; }
    void setGridZoom(double z) override { zoom = z; }
    void setCellSizeOfPreImageIBView() override { ++thumbnailCellResizes; }
    std::string pageFieldText() const override { return field; }
    void setPageFieldText(const std::string& text) override { field = text; }
    double sliderValue() const override { return slider; }
    // Range and value arrive together and are stored unclamped, so a value outside its range would
    // show up in the checks.
    void setSlider(const ZoomRange& r, double value) override {
        range = r;
        slider = value;
    }
    void setPreviewControlsShown(bool shown) override { previewControls = shown; }
    void setSwitchTitle(const std::string& t) override { title = t; }
    void scanScreenFrameChanged() override { ++frameChanges; }

    int64_t pages = 0, shown = -1, scrolledTo = -1;
    std::vector<int64_t> selected;
    int selectionChanges = 0, displayUpdates = 0, resets = 0, thumbnailCellResizes = 0, frameChanges = 0;
    std::vector<std::pair<int64_t, bool>> built;
    bool preview = true, previewControls = true;
    double scale = 1.0, cellSide = 0, paneWidth = 186, zoom = 0, slider = 1.0;
    ZoomRange range = kPreviewZoomRange;
    std::string field, title;
};

class ScanScreenActionsTest : public test::FoundationTest {
protected:
    // Declared before actions_, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    FakeScreen screen_;
    ScanScreenActions actions_{screen_};
};

TEST_F(ScanScreenActionsTest, ThePageFieldAndTheArrowsStayInsideThePages) {
    screen_.pages = 5;
    screen_.shown = 2;
    // What is typed counts from one and the indexes from zero, so "3" goes to index 2. With five
    // pages "0" and an empty field end at 0 and "9999" at 4, and the arrows stop at both ends.
    struct Case {
        int32_t tag;
        const char* typed;
        int64_t from, to;
    };
    for (const Case c : {Case{kTagPageField, "0", 2, 0},
                         {kTagPageField, "9999", 2, 4},
                         {kTagPageField, "3", 0, 2},
                         {kTagPageField, "", 3, 0},
                         {kTagNextPage, "", 4, 4},
                         {kTagNextPage, "", 1, 2},
                         {kTagPreviousPage, "", 0, 0},
                         {kTagPreviousPage, "", 3, 2}}) {
        screen_.shown = c.from;
        screen_.field = c.typed;
        screen_.built.clear();
        // Anything but 1 will do: it lets the checks below tell a zoom that was reset from one
        // left alone.
        screen_.slider = screen_.scale = 2.5;
        actions_.changeSelectScanImage(c.tag);
        EXPECT_EQ(screen_.shown, c.to) << c.tag << " '" << c.typed << "' from " << c.from;
        // Selecting and scrolling happen even when the page stays the same; only the picture and
        // the zoom depend on a change.
        EXPECT_EQ(screen_.selected, std::vector<int64_t>{c.to});
        EXPECT_EQ(screen_.scrolledTo, c.to);
        // A new page gets its fitted picture; the same page none.
        EXPECT_EQ(screen_.built.size(), c.from == c.to ? 0u : 1u);
        if (!screen_.built.empty()) {
            EXPECT_EQ(screen_.built.front(), std::make_pair(c.to, true));
        }
        // It comes at zoom 1, the slider with it; the same page keeps its zoom.
        EXPECT_EQ(screen_.slider, c.from == c.to ? 2.5 : 1.0);
        EXPECT_EQ(screen_.scale, c.from == c.to ? 2.5 : 1.0);
    }
    // One update for each of the eight cases, those that stayed on their page included.
    EXPECT_EQ(screen_.displayUpdates, 8);

    // Without pages the action stops early: it empties the page field and leaves the display
    // alone, hence still 8 updates.
    screen_.pages = 0;
    screen_.field = "3";
    actions_.changeSelectScanImage(kTagNextPage);
    EXPECT_EQ(screen_.field, "");
    EXPECT_EQ(screen_.displayUpdates, 8);
}

TEST_F(ScanScreenActionsTest, SelectsAllTheOddOrTheEvenPagesCountedFromOne) {
    screen_.pages = 5;
    // Pages count from one for the user, so the even pages 2 and 4 are the indexes 1 and 3.
    actions_.changeMultiSelectScanImage(kTagSelectEven);
    EXPECT_EQ(screen_.selected, (std::vector<int64_t>{1, 3}));
    actions_.changeMultiSelectScanImage(kTagSelectOdd);
    EXPECT_EQ(screen_.selected, (std::vector<int64_t>{0, 2, 4}));
    actions_.changeMultiSelectScanImage(kTagSelectAll);
    EXPECT_EQ(screen_.selected, (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(screen_.selectionChanges, 3);
    // No even page in a one-page job, another tag, no pages: nothing.
    screen_.pages = 1;
    // An empty result must not reach the screen as an empty selection, which would drop what is
    // selected and send a notification.
    actions_.changeMultiSelectScanImage(kTagSelectEven);
    actions_.changeMultiSelectScanImage(kTagPageField);
    screen_.pages = 0;
    actions_.changeMultiSelectScanImage(kTagSelectAll);
    EXPECT_EQ(screen_.selectionChanges, 3);
}

TEST_F(ScanScreenActionsTest, TheSliderZoomsThePreviewOrSizesTheGridAndNilResets) {
    screen_.pages = 2;
    screen_.shown = 1;
    // The first zoom starts from 1.0, where the fitted picture is in place. The next one, from 2.5
    // to 3.0, has the shown page built again, this time not fitted.
    screen_.slider = 2.5;
    actions_.changeScale(kTagZoom);
    EXPECT_EQ(actions_.previewScale(), 2.5);
    EXPECT_EQ(screen_.scale, 2.5);
    EXPECT_TRUE(screen_.built.empty()); // from the fitted picture: nothing to rebuild
    screen_.slider = 3.0;
    actions_.changeScale(kTagZoom);
    EXPECT_EQ(screen_.built, (std::vector<std::pair<int64_t, bool>>{{1, false}}));

    // No tag means reset: the zoom, the slider and the preview's edits all go back.
    actions_.changeScale(std::nullopt);
    EXPECT_EQ(actions_.previewScale(), 1.0);
    EXPECT_EQ(screen_.scale, 1.0);
    EXPECT_EQ(screen_.resets, 1);
    EXPECT_EQ(screen_.slider, 1.0);

    screen_.preview = false;
    // With the preview hidden the same slider carries the side of a grid cell, not a zoom factor.
    screen_.slider = 200;
    actions_.changeScale(kTagZoom);
    EXPECT_EQ(screen_.cellSide, 200);
    EXPECT_EQ(actions_.previewCellSize(), 200);
    // A reset in the grid keeps the chosen cell size. It sets the slider to 200 again, with the
    // grid's range, where the preview would have gone to 1.0.
    actions_.changeScale(std::nullopt);
    EXPECT_EQ(screen_.slider, 200); // the grid's cell size
    EXPECT_EQ(screen_.range.maximum, kGridZoomRange.maximum);
}

TEST_F(ScanScreenActionsTest, SwitchingTwiceRestoresThePaneWidthAndTheGridZoom) {
    screen_.paneWidth = 240;
    actions_.switchPreviewDisplay(); // to the grid
    EXPECT_FALSE(screen_.preview);
    EXPECT_FALSE(screen_.previewControls);
    // The first visit has no remembered zoom, so it is derived from the pane: 146 / 240, about
    // 0.61.
    EXPECT_DOUBLE_EQ(screen_.zoom, (126 + 2 * 10) / 240.0);
    EXPECT_EQ(screen_.range.minimum, kGridZoomRange.minimum);
    EXPECT_EQ(screen_.slider, kStartCellSize);
    EXPECT_EQ(screen_.cellSide, kStartCellSize);
    EXPECT_EQ(screen_.title, "Show the page preview");

    // The width the pane has in the grid must not replace the remembered 240, so the two are made
    // clearly different before switching back.
    screen_.paneWidth = 700;         // the grid fills the screen
    screen_.zoom = 0.4;              // zoomed meanwhile
    actions_.switchPreviewDisplay(); // back to the preview
    EXPECT_TRUE(screen_.preview);
    EXPECT_TRUE(screen_.previewControls);
    EXPECT_EQ(screen_.paneWidth, 240);
    EXPECT_EQ(screen_.thumbnailCellResizes, 1);
    EXPECT_EQ(screen_.range.maximum, kPreviewZoomRange.maximum);
    EXPECT_EQ(screen_.slider, 1.0);
    EXPECT_EQ(screen_.title, "Show or hide the preview");

    actions_.switchPreviewDisplay(); // the grid again, at its remembered zoom
    // Working it out afresh from the restored width would give about 0.61 again; 0.4 shows that
    // the zoom left at the last switch was kept.
    EXPECT_EQ(screen_.zoom, 0.4);
    // One frame change for each of the three switches, in both directions.
    EXPECT_EQ(screen_.frameChanges, 3);
}

} // namespace
} // namespace pgw
