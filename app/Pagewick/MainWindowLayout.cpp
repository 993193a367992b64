/*
 * Works out frames by shifting rectangles and measuring their overlaps, with no state kept between
 * calls. The row layouts fix one control at an edge and hang each neighbour on the last one
 * placed, so the order of the moves matters. Overlaps are measured after that, and each correction
 * starts from the frames the step before has left.
 */
#include "MainWindowLayout.h"

#include <algorithm>

namespace pgw {

namespace {

// moveLeft shifts the whole frame and keeps its width; setLeft would hold the right edge and
// change the width.
void moveX(QRectF& r, double x) {
    r.moveLeft(x);
}

// `r` directly right of `left`, with `gap` between them.
void rightOf(QRectF& r, const QRectF& left, double gap) {
    moveX(r, left.x() + left.width() + gap);
}

// `r` ending `gap` left of `right`.
void leftOf(QRectF& r, const QRectF& right, double gap) {
    moveX(r, right.x() - gap - r.width());
}

} // namespace

bool framesOverlap(const QRectF& a, const QRectF& b) {
    const QRectF i = a.intersected(b);
    return i.width() > 0 && i.height() > 0;
}

double overlapWidth(const QRectF& a, const QRectF& b) {
    return framesOverlap(a, b) ? a.intersected(b).width() : 0.0;
}

SplitPanes keepSecondPane(double total, double first, double divider, double minSecond) {
    const double rest = total - first - divider;
    // With total 500, first 340, divider 10 and minSecond 180, rest is 150, so the panes become
    // 310 and 180.
    if (rest < minSecond) {
        return {first - (minSecond - rest), minSecond};
    }
    return {first, rest};
}

QRectF placeScanButton(const QRectF& fitted, const QRectF& addToJob, double areaWidth) {
    QRectF r = fitted;
    moveX(r, (areaWidth - r.width()) / 2);
    // Shifting comes before cutting. In a 400 wide area a 300 wide button is centred at 50; with
    // add-to-job at 300 to 380 it stops at the inset 28, and the 28 still covered come off its
    // width, leaving 272.
    moveX(r, std::max(kScanButtonInset, r.x() - overlapWidth(r, addToJob)));
    r.setWidth(r.width() - overlapWidth(r, addToJob));
    if (r.width() > areaWidth - 2 * kScanButtonInset) {
        r = QRectF(kScanButtonInset, r.y(), areaWidth - 2 * kScanButtonInset, r.height());
    }
    return r;
}

QRectF placeMenuButton(const QRectF& fitted, double areaWidth, double margin, double cutX) {
    if (fitted.width() > areaWidth - margin) {
        return QRectF(cutX, fitted.y(), areaWidth - margin, fitted.height());
    }
    return fitted;
}

PreviewToolBar layoutPreviewToolBar(PreviewToolBar b, double width, bool previewPaneShown) {
    // Wide: glyph groups 35 apart on the right, selection buttons 2 apart on the left.
    moveX(b.hidePreview, width - b.hidePreview.width() - 9);
    leftOf(b.zoomGroup, b.hidePreview, 35);
    leftOf(b.fit, b.zoomGroup, 35);
    moveX(b.selectAll, 28);
    rightOf(b.selectOdd, b.selectAll, 2);
    rightOf(b.selectEven, b.selectOdd, 2);
    rightOf(b.separator, b.selectEven, 28);
    rightOf(b.pagingGroup, b.separator, 9);
    // Returns before the overlap tests, so pagingGroupHidden stays as the caller passed it.
    if (!previewPaneShown) {
        return b;
    }
    // Closing these gaps moves the fit button 79 to the right (9 + 35 + 35).
    if (framesOverlap(b.pagingGroup, b.fit)) {
        moveX(b.hidePreview, width - b.hidePreview.width());
        leftOf(b.zoomGroup, b.hidePreview, 0);
        leftOf(b.fit, b.zoomGroup, 0);
    }
    // Tested again on the moved frames; closing the left gaps brings the paging group 69 further
    // left.
    if (framesOverlap(b.pagingGroup, b.fit)) {
        moveX(b.selectAll, 0);
        rightOf(b.selectOdd, b.selectAll, 0);
        rightOf(b.selectEven, b.selectOdd, 0);
        rightOf(b.separator, b.selectEven, 0);
        rightOf(b.pagingGroup, b.separator, 0);
    }
    b.pagingGroupHidden = framesOverlap(b.pagingGroup, b.fit);
    return b;
}

ScanPanes scanScreenPanes(double W, double P, bool columnShown, double strip) {
    if (columnShown) {
        return {W - P, W - P, P, W - P, W - P};
    }
    // With W 982 and strip 42 the header starts at 940; with strip 0 it starts at 982, just out of
    // sight.
    return {W - strip, W - strip, kEditHeaderStrip, W, W};
}

InfoBar layoutInfoBar(InfoBar b, double width) {
    moveX(b.output, width - b.output.width() - 10);
    leftOf(b.cancel, b.output, 22);
    leftOf(b.scanMore, b.cancel, 3);
    // Pushes run from left to right, because each button must clear the already shifted one before
    // it.
    b.scanMore.translate(overlapWidth(b.scanMore, b.outputSetting), 0);
    b.cancel.translate(overlapWidth(b.cancel, b.scanMore), 0);
    b.output.translate(overlapWidth(b.output, b.cancel), 0);
    b.output.setWidth(kOutputButtonWidth);
    // The overlap width falls short when scanMore began left of outputSetting, so the whole row
    // moves by the distance still missing.
    if (framesOverlap(b.outputSetting, b.scanMore)) {
        const double d = b.outputSetting.x() + b.outputSetting.width() - b.scanMore.x();
        b.scanMore.translate(d, 0);
        b.cancel.translate(d, 0);
        b.output.translate(d, 0);
        if (b.output.x() + b.output.width() > width) {
            b.output.setWidth(width - b.output.x());
        }
    }
    return b;
}

} // namespace pgw
