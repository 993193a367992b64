// The skin: every colour, shape and font of the application's own controls,
// flat windows and screen backgrounds, and the table of image parts. Controls
// keep their state, pack it into a KdUIDrawFlags word and ask one drawing
// operation to paint their frame; nothing here keeps drawing state.
//
// Frames are in the drawing view's Qt coordinates (y grows downwards, as in
// every flipped control); "top" and "bottom" below mean what the eye sees.
// Font sizes in points are Qt's logical pixels. Painting a widget happens on
// the GUI thread only: an operation asked to paint a widget from any other
// thread paints nothing.
#pragma once

#include "KdUIDrawFlags.h"
#include "KdUITables.h"
#include "ui/Image.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QFont;
class QPalette;
class QPainter;
class QWidget;

class KdUI {
public:
    KdUI() = delete;

    // Image parts.
    // Fills the image-part store from the table; once per process, before
    // any window opens (later calls reload nothing).
    static void load();
    // For each row in order the entry at its tag gives up its image and takes
    // the image of the row's name, or none. Nothing for a count of 0 or less.
    static void loadUIImageParts(const StKdUIParts* rows, int32_t count);
    // The entry at `tag`; null outside 0 to 13.
    static qx::ui::ImageRef imagePartsAtTag(int32_t tag);
    // Turns part 0 into the twelve-frame spinner, once: each frame is part n
    // drawn on white, and the first frame says it lasts 0.1 s.
    static void setupSpinnerImage();
    // 1 and 3 white, 2 grey 105, 4 grey 16, every other kind black.
    static QColor controlTitleColor(int32_t kind);

    // Control drawing.
    static void drawScrollerWithFrame(QPainter& p, const QRectF& frame, uint32_t isKnob, KdUIDrawFlags flags);
    static void drawRoundedButtonWithFrame(QPainter& p, const QRectF& frame, KdUIDrawFlags flags);
    static void drawArrowButtonWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                         KdUIDrawFlags flags);
    static void drawColoredPushButtonWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                               KdUIDrawFlags flags);
    static void drawMenuButtonWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                        KdUIDrawFlags flags);
    static void drawImageButtonWithFrame(QPainter& p, const QRectF& frame, KdUIDrawFlags flags);
    static void drawPreviewButtonWithFrame(QPainter& p, const QRectF& frame, const qx::ui::ImageRef& image,
                                           KdUIDrawFlags flags);
    static void drawTriangleButtonWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                            KdUIDrawFlags flags);
    static void drawSliderKnobWithFrame(QPainter& p, const QRectF& frame, KdUIDrawFlags flags);
    static void drawSliderBarWithFrame(QPainter& p, const QRectF& frame, KdUIDrawFlags flags);
    static void drawSegmentWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                     KdUIDrawFlags flags);
    static void drawSettingTitleWithFrame(QPainter& p, const QRectF& frame, const QString& title,
                                          bool isRounded);
    static void drawAlertContentView(QPainter& p, const QRectF& rect);
    static void drawPanelContentView(QPainter& p, const QRectF& rect);
    // The backgrounds of the screen views, by view type (13 and any other
    // value: the settings-row background).
    static void drawRectForView(QPainter& p, const QRectF& rect, int32_t viewType);

    // The image an image button of `flags` shows (its style field is the
    // row), or none: what drawImageButtonWithFrame draws.
    static const char* imageButtonImageName(KdUIDrawFlags flags);

    // Size calculators; titles are measured in the system font of 15 points.
    static QSizeF calcBestArrowButtonSizeWithTitle(const QString& title);
    static QSizeF calcColoredPushButtonButtonSizeWithTitle(const QString& title, float minSize);
    static QSizeF calcMenuButtonButtonSizeWithTitle(const QString& title);
    // The least width that shows `title` whole on a coloured push button of
    // `style`, in the style's own font and with the title's padding.
    static qreal coloredPushButtonTitleWidth(const QString& title, uint32_t style);

    // The skin's one light palette: every kit window and all inside it,
    // plain Qt widgets included, whatever the desktop's theme. Its
    // highlight is the focus orange, so Qt's own focus frames are orange.
    static QPalette skinPalette();
    // Gives `window` the skin's palette (every role set, so a later change
    // of the application's palette does not reach it).
    static void applySkinPalette(QWidget* window);

    // The system font at `points`, bold when asked.
    static QFont systemFont(qreal points, bool bold = false);
    // Fits a label's width to its text plus 6, keeping its origin and height.
    static void setBestWidth(QWidget* textField);
};
