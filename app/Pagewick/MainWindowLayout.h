// The placement rules that keep the main window's panes, step buttons, tool
// bar and button row in place when an area changes size.  Pure functions
// over frames in the control's superview (y-up, as platform/ui gives them);
// only x and width change, y and height are kept.  The window applies them
// on every frame change.
#pragma once

#include <QRectF>

namespace pgw {

// Frames overlap when their intersection has both a width and a height
// above 0: frames that only share an edge do not overlap.
bool framesOverlap(const QRectF& a, const QRectF& b);
// The width of the intersection, 0 when the frames do not overlap.
double overlapWidth(const QRectF& a, const QRectF& b);

// The two panes of a split view along its dividing axis: the second keeps at
// least `minSecond`, the first gives up what is missing.
struct SplitPanes {
    double first = 0;
    double second = 0;
};
SplitPanes keepSecondPane(double total, double first, double divider, double minSecond);
inline constexpr double kTopSplitMinSecond = 180; // step 2 keeps room for its browser
inline constexpr double kScanSplitMinSecond = 97; // the preview keeps its tool group

// The scan button of step 3 (already fitted to its text) in an area of width
// `areaWidth`, beside the add-to-job button that stays where it is.
QRectF placeScanButton(const QRectF& fitted, const QRectF& addToJob, double areaWidth);
inline constexpr double kScanButtonInset = 28;

// A fitted menu button of a step or of the favourites: wider than its area
// less `margin` it takes that width at `cutX`.
QRectF placeMenuButton(const QRectF& fitted, double areaWidth, double margin, double cutX);
inline constexpr double kStepMenuMargin = 18;    // steps 1 and 2, cut at x 0
inline constexpr double kFavoritMenuMargin = 56; // favourites, cut at x 28

// The preview tool bar: selection buttons 4000 to 4002, the separator, the
// paging group (G3), fit button 4007, the zoom group (G8) and 4011.
struct PreviewToolBar {
    QRectF selectAll, selectOdd, selectEven, separator, pagingGroup, fit, zoomGroup, hidePreview;
    bool pagingGroupHidden = false;
};
// Wide placement; while the preview pane is shown and the paging group runs
// into the fit button, the gaps on the right close first, then those on the
// left, and only then the paging group hides.
PreviewToolBar layoutPreviewToolBar(PreviewToolBar bar, double width, bool previewPaneShown);

// The scan screen's panes across its width W: the editing column (width P)
// at the right edge while shown; hidden, it lies past the edge and leaves
// `strip` points of its header in sight (42 for a job that edits, else 0).
struct ScanPanes {
    double previewHeaderWidth = 0;
    double columnHeaderX = 0, columnHeaderWidth = 0;
    double splitWidth = 0;
    double columnX = 0;
};
inline constexpr double kEditHeaderStrip = 42;
ScanPanes scanScreenPanes(double width, double columnWidth, bool columnShown, double strip);

// The information bar: output setting 4039 (not moved) and the fitted
// buttons 4040, 4041 and 4042.
struct InfoBar {
    QRectF outputSetting, scanMore, cancel, output;
};
inline constexpr double kOutputButtonWidth = 181;
InfoBar layoutInfoBar(InfoBar bar, double width);

} // namespace pgw
