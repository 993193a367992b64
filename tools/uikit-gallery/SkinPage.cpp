// Every drawing operation of the skin in every state.
#include "Gallery.h"
#include "KdUI.h"
#include "SkinSheet.h"
#include "ui/NamedImageStore.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

using Draw = std::function<void(QPainter&, const QRectF&, KdUIDrawFlags)>;

// Each row carries a label, a cell size and a function that draws one cell. The functions run
// later, at each repaint of the sheet, and get the state of their column in s. Whatever they add,
// such as a style, is combined with s, for otherwise all columns would show the same state.
std::vector<SkinSheetRow> controlRows() {
    std::vector<SkinSheetRow> rows;
    // Indexed by style, so it needs a name for every entry of sPushButtonAttribute; a style added
    // there needs one here as well.
    const char* styleNames[] = {"white", "grey", "green", "grey, bold"};
    for (uint32_t style = 0; style < sPushButtonAttribute.size(); ++style) {
        rows.push_back({QString("Push button, style %1 (%2)").arg(style).arg(styleNames[style]),
                        {130, 36},
                        [style](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                            // The style travels in the same flag word as the state. It is captured
                            // by value because the loop variable no longer exists when the sheet
                            // paints.
                            KdUI::drawColoredPushButtonWithFrame(p, f, "Scan", s | kdUIStyleFlags(style));
                        }});
    }
    rows.push_back({"Push button with image (style 0, row 16)",
                    {150, 36},
                    [](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                        // State, style and image row all share one flag word, each put in its
                        // place by its own helper, so they can be combined with a plain or.
                        KdUI::drawColoredPushButtonWithFrame(
                            p, f, "Add output", s | kdUIStyleFlags(0) | kdUIPushButtonImageFlags(16));
                    }});
    rows.push_back({"Arrow button", {140, 29}, [](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                        KdUI::drawArrowButtonWithFrame(p, f, "Next step", s);
                    }});
    rows.push_back({"Menu button", {180, 29}, [](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                        KdUI::drawMenuButtonWithFrame(p, f, "New input", s);
                    }});
    rows.push_back({"Round edit button", {32, 32}, [](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                        KdUI::drawRoundedButtonWithFrame(p, f, s);
                    }});
    rows.push_back({"Preview button", {60, 78}, [](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                        // The image is looked up by name at each painting, not when the row is
                        // made.
                        KdUI::drawPreviewButtonWithFrame(
                            p, f, qx::ui::NamedImageStore::shared().imageNamed("icn_C300"), s);
                    }});
    rows.push_back({"Disclosure title (triangle drawn by its cell)",
                    {180, 26},
                    [](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                        KdUI::drawTriangleButtonWithFrame(p, f, "Image processing", s);
                    }});
    rows.push_back(
        {"Segments: first, middle, last", {186, 26}, [](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
             // Three segments share one cell: with a width of 186 each is 62 wide, and they start
             // at 0, 62 and 124. Only the outer two get an end flag; the middle one is marked by
             // having neither. All three are drawn in the column's state.
             const qreal w = f.width() / 3;
             KdUI::drawSegmentWithFrame(p, QRectF(0, 0, w, f.height()), "Auto", s | kKdUIFlagFirstSegment);
             KdUI::drawSegmentWithFrame(p, QRectF(w, 0, w, f.height()), "Colour", s);
             KdUI::drawSegmentWithFrame(p, QRectF(2 * w, 0, w, f.height()), "Grey", s | kKdUIFlagLastSegment);
         }});
    rows.push_back({"Segment, only one", {80, 26}, [](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                        // A segment without neighbours is both the first and the last, so it
                        // carries both end flags.
                        KdUI::drawSegmentWithFrame(p, f, "Single",
                                                   s | kKdUIFlagFirstSegment | kKdUIFlagLastSegment);
                    }});
    for (uint32_t style = 0; style < sSliderAttribute.size(); ++style) {
        rows.push_back({QString("Slider, style %1").arg(style),
                        {170, 28},
                        [style](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                            if (style == 1) {
                                p.fillRect(f, QColor(0x3e, 0x3e, 0x3e).lighter(140)); // it sits on dark bars
                            }
                            // The bar is drawn first so that the knob lies on top of it. The knob
                            // is 28 wide and starts at 71, which puts its middle at 85, half of
                            // the bar's 170.
                            KdUI::drawSliderBarWithFrame(p, f, s | kdUIStyleFlags(style));
                            KdUI::drawSliderKnobWithFrame(p, QRectF(71, 0, 28, 28),
                                                          s | kdUIStyleFlags(style));
                        }});
    }
    rows.push_back({"Scrollers, styles 0, 1, 2 (track and knob)",
                    {60, 70},
                    [](QPainter& p, const QRectF&, KdUIDrawFlags s) {
                        // All styles are drawn side by side in one cell instead of in rows of
                        // their own. The tracks start at 0, 20 and 40 and are 8 wide, so three of
                        // them end at 48 within the cell's 60; a fourth would run past it. The
                        // knob covers 14 to 44 of the track's 70 and is drawn after it.
                        for (uint32_t style = 0; style < sScrollerAttribute.size(); ++style) {
                            const QRectF track(20.0 * style, 0, 8, 70);
                            KdUI::drawScrollerWithFrame(p, track, 0, s | kdUIStyleFlags(style));
                            KdUI::drawScrollerWithFrame(p, QRectF(track.x(), 14, 8, 30), 1,
                                                        s | kdUIStyleFlags(style));
                        }
                    }});
    // These drawings take no state flags, so the row is marked with false at the end and drawn
    // once. That also makes room for its width of 390, which would run into the next column if the
    // states were drawn too.
    rows.push_back({"Setting titles: square, rounded",
                    {390, 28},
                    [](QPainter& p, const QRectF&, KdUIDrawFlags) {
                        KdUI::drawSettingTitleWithFrame(p, QRectF(0, 0, 185, 28), "Colour mode", false);
                        // The painter is moved rather than the rectangle, so the second title
                        // still draws from x = 0 of its own cell. The move is not undone here: the
                        // sheet saves and restores the painter around each call.
                        p.translate(200, 0); // its title starts 15 from the cell's own left edge
                        KdUI::drawSettingTitleWithFrame(p, QRectF(0, 0, 185, 28), "Resolution", true);
                    },
                    false});
    rows.push_back({"Alert and panel backgrounds",
                    {390, 80},
                    [](QPainter& p, const QRectF&, KdUIDrawFlags) {
                        // Unlike the titles above, these backgrounds are placed by their
                        // rectangles: the second starts at 200 and ends at 385, inside the row's
                        // 390.
                        KdUI::drawAlertContentView(p, QRectF(0, 0, 185, 80));
                        KdUI::drawPanelContentView(p, QRectF(200, 0, 185, 80));
                    },
                    false});
    return rows;
}

// One row for each entry of sButtonImages, so the page grows with that table. The index goes into
// the style part of the flags, which is how the drawing function learns which image to use.
std::vector<SkinSheetRow> imageButtonRows() {
    std::vector<SkinSheetRow> rows;
    for (uint32_t row = 0; row < sButtonImages.size(); ++row) {
        // The last four characters are cut from the image's name for the label only, so "add.png"
        // would read as "add". The drawing goes by the row number and not by this text.
        rows.push_back(
            {QString("Image button, row %1 (%2)").arg(row).arg(QString(sButtonImages[row].normal).chopped(4)),
             {36, 30},
             [row](QPainter& p, const QRectF& f, KdUIDrawFlags s) {
                 KdUI::drawImageButtonWithFrame(p, f, s | kdUIStyleFlags(row));
             }});
    }
    return rows;
}

} // namespace

QWidget* makeSkinPage() {
    // The sheet is made without a parent, so whoever calls this takes it over and has to give it
    // one or delete it.
    return new SkinSheet(controlRows());
}

QWidget* makeImageButtonsPage() {
    return new SkinSheet(imageButtonRows());
}
