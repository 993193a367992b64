#include "MainWindowLayout.h"

#include <gtest/gtest.h>

using namespace pgw;

namespace {

void expectX(const QRectF& r, double x, double w) {
    EXPECT_DOUBLE_EQ(r.x(), x);
    EXPECT_DOUBLE_EQ(r.width(), w);
}

} // namespace

TEST(MainWindowLayout, SplitKeepsTheSecondPaneAtItsMinimum) {
    struct Case {
        double total, first, divider, min, wantFirst, wantSecond;
    } cases[] = {
        {500, 300, 1, kTopSplitMinSecond, 300, 199}, // room enough
        {400, 300, 1, kTopSplitMinSecond, 219, 180}, // the upper pane gives up 81
        {481, 300, 1, kTopSplitMinSecond, 300, 180}, // exactly at the limit
        {300, 250, 1, kScanSplitMinSecond, 202, 97}, // thumbnails narrowed for the preview
    };
    for (const Case& c : cases) {
        const SplitPanes p = keepSecondPane(c.total, c.first, c.divider, c.min);
        EXPECT_DOUBLE_EQ(p.first, c.wantFirst) << c.total << " " << c.first;
        EXPECT_DOUBLE_EQ(p.second, c.wantSecond) << c.total << " " << c.first;
    }
}

TEST(MainWindowLayout, TheEditingColumnSlidesOutLeavingItsStripForAJobThatEdits) {
    struct Case {
        bool shown;
        double strip;
        ScanPanes want;
    } cases[] = {
        {true, 42, {730, 730, 270, 730, 730}},    // shown: everything else ends where it begins
        {false, 42, {958, 958, 42, 1000, 1000}},  // hidden, a job that edits: its strip stays
        {false, 0, {1000, 1000, 42, 1000, 1000}}, // hidden, no editing step: out of sight
    };
    for (const Case& c : cases) {
        const ScanPanes p = scanScreenPanes(1000, 270, c.shown, c.strip);
        EXPECT_DOUBLE_EQ(p.previewHeaderWidth, c.want.previewHeaderWidth) << c.shown << c.strip;
        EXPECT_DOUBLE_EQ(p.columnHeaderX, c.want.columnHeaderX) << c.shown << c.strip;
        EXPECT_DOUBLE_EQ(p.columnHeaderWidth, c.want.columnHeaderWidth) << c.shown << c.strip;
        EXPECT_DOUBLE_EQ(p.splitWidth, c.want.splitWidth) << c.shown << c.strip;
        EXPECT_DOUBLE_EQ(p.columnX, c.want.columnX) << c.shown << c.strip;
    }
}

TEST(MainWindowLayout, FramesSharingAnEdgeDoNotOverlap) {
    EXPECT_FALSE(framesOverlap({0, 0, 10, 10}, {10, 0, 10, 10}));
    EXPECT_FALSE(framesOverlap({0, 0, 10, 10}, {0, 10, 10, 10}));
    EXPECT_TRUE(framesOverlap({0, 0, 10, 10}, {9, 9, 10, 10}));
    EXPECT_DOUBLE_EQ(overlapWidth({0, 0, 10, 10}, {6, 0, 10, 10}), 4);
    EXPECT_DOUBLE_EQ(overlapWidth({0, 0, 10, 10}, {20, 0, 10, 10}), 0);
    EXPECT_FALSE(framesOverlap({0, 0, 10, 10}, QRectF())); // a missing control overlaps nothing
}

TEST(MainWindowLayout, ScanButtonIsCentredAndKeptClearOfAddToJob) {
    const QRectF addToJob600(600 - 28 - 150, 30, 150, 32);
    // Centred and clear.
    expectX(placeScanButton({0, 24, 218, 44}, addToJob600, 600), 191, 218);
    // Overlapping by 28: moved left by that, and then only sharing an edge.
    expectX(placeScanButton({0, 24, 300, 44}, addToJob600, 600), 122, 300);
    // Not left of 28; what still overlaps comes off the width.
    const QRectF addToJob400(400 - 28 - 150, 30, 150, 32);
    expectX(placeScanButton({0, 24, 300, 44}, addToJob400, 400), 28, 194);
    // Wider than the area less 56: x 28, width W - 56.
    const QRectF r = placeScanButton({0, 24, 218, 44}, QRectF(), 200);
    expectX(r, 28, 144);
    EXPECT_DOUBLE_EQ(r.y(), 24); // y and height stay
    EXPECT_DOUBLE_EQ(r.height(), 44);
}

TEST(MainWindowLayout, MenuButtonsAreCutToTheirArea) {
    expectX(placeMenuButton({100, 8, 160, 32}, 300, kStepMenuMargin, 0), 100, 160);
    expectX(placeMenuButton({100, 8, 290, 32}, 300, kStepMenuMargin, 0), 0, 282);
    expectX(placeMenuButton({10, 8, 300, 32}, 300, kFavoritMenuMargin, 28), 28, 244);
}

namespace {

PreviewToolBar toolBar() {
    PreviewToolBar b;
    b.selectAll = b.selectOdd = b.selectEven = b.fit = b.hidePreview = {0, 8, 28, 28};
    b.separator = {0, 8, 1, 28};
    b.pagingGroup = {0, 6, 150, 32};
    b.zoomGroup = {0, 6, 168, 32};
    return b;
}

} // namespace

TEST(MainWindowLayout, ToolBarWidePlacement) {
    const PreviewToolBar b = layoutPreviewToolBar(toolBar(), 700, true);
    EXPECT_DOUBLE_EQ(b.hidePreview.x(), 663);
    EXPECT_DOUBLE_EQ(b.zoomGroup.x(), 460);
    EXPECT_DOUBLE_EQ(b.fit.x(), 397);
    EXPECT_DOUBLE_EQ(b.selectAll.x(), 28);
    EXPECT_DOUBLE_EQ(b.selectOdd.x(), 58);
    EXPECT_DOUBLE_EQ(b.selectEven.x(), 88);
    EXPECT_DOUBLE_EQ(b.separator.x(), 144);
    EXPECT_DOUBLE_EQ(b.pagingGroup.x(), 154);
    EXPECT_FALSE(b.pagingGroupHidden);
}

TEST(MainWindowLayout, NarrowToolBarClosesRightGapsThenLeftThenHidesPaging) {
    // Right gaps closed suffice.
    PreviewToolBar b = layoutPreviewToolBar(toolBar(), 560, true);
    EXPECT_DOUBLE_EQ(b.hidePreview.x(), 532);
    EXPECT_DOUBLE_EQ(b.zoomGroup.x(), 364);
    EXPECT_DOUBLE_EQ(b.fit.x(), 336);
    EXPECT_DOUBLE_EQ(b.selectAll.x(), 28);
    EXPECT_FALSE(b.pagingGroupHidden);
    // Left gaps closed too.
    b = layoutPreviewToolBar(toolBar(), 520, true);
    EXPECT_DOUBLE_EQ(b.fit.x(), 296);
    EXPECT_DOUBLE_EQ(b.selectAll.x(), 0);
    EXPECT_DOUBLE_EQ(b.selectOdd.x(), 28);
    EXPECT_DOUBLE_EQ(b.separator.x(), 84);
    EXPECT_DOUBLE_EQ(b.pagingGroup.x(), 85);
    EXPECT_FALSE(b.pagingGroupHidden);
    // No room at all: the paging group hides; a wider bar shows it again.
    b = layoutPreviewToolBar(toolBar(), 450, true);
    EXPECT_TRUE(b.pagingGroupHidden);
    b = layoutPreviewToolBar(b, 700, true);
    EXPECT_FALSE(b.pagingGroupHidden);
}

TEST(MainWindowLayout, ToolBarWithPreviewHiddenKeepsWidePlacementAndPagingVisibility) {
    PreviewToolBar in = toolBar();
    in.pagingGroupHidden = true;
    const PreviewToolBar b = layoutPreviewToolBar(in, 450, false);
    EXPECT_DOUBLE_EQ(b.hidePreview.x(), 413);
    EXPECT_DOUBLE_EQ(b.selectAll.x(), 28);
    EXPECT_TRUE(b.pagingGroupHidden);
    in.pagingGroupHidden = false;
    EXPECT_FALSE(layoutPreviewToolBar(in, 450, false).pagingGroupHidden);
}

TEST(MainWindowLayout, InfoBarPlacesButtonsFromTheRightAndKeepsOutput181) {
    // Room enough: 10 from the right edge, 22 and 3 apart.
    InfoBar b = layoutInfoBar({QRectF(), {0, 12, 155, 40}, {0, 12, 95, 40}, {0, 12, 181, 40}}, 1000);
    EXPECT_DOUBLE_EQ(b.output.x(), 809);
    EXPECT_DOUBLE_EQ(b.cancel.x(), 692);
    EXPECT_DOUBLE_EQ(b.scanMore.x(), 534);
    // A longer output text still ends at 181 points.
    b = layoutInfoBar({QRectF(), {0, 12, 155, 40}, {0, 12, 95, 40}, {0, 12, 240, 40}}, 1200);
    EXPECT_DOUBLE_EQ(b.output.width(), kOutputButtonWidth);
    // Pushed right by the output-setting button and cut at the bar's edge.
    b = layoutInfoBar({{448, 16, 40, 32}, {0, 12, 155, 40}, {0, 12, 95, 40}, {0, 12, 181, 40}}, 900);
    EXPECT_DOUBLE_EQ(b.scanMore.x(), 488);
    EXPECT_DOUBLE_EQ(b.cancel.x(), 643);
    EXPECT_DOUBLE_EQ(b.output.x(), 738);
    EXPECT_DOUBLE_EQ(b.output.width(), 162);
    EXPECT_DOUBLE_EQ(b.outputSetting.x(), 448); // never moved
}
