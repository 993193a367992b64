/*
 * Checks the functions of KdUI that draw, measure and pick artwork for controls. The painting
 * tests draw one element into an image through paintInto and read single pixels, chosen to fall on
 * a fill, a border, a corner or a glyph. A draw call for a control takes one flag word, in which
 * state bits such as pressed, focused and disabled are combined with a style or row number from
 * kdUIStyleFlags. The expected colours therefore also settle which state wins when several bits
 * are set. The fixture loads KdUI before each test body.
 */
#include "KdUI.h"
#include "KdColor.h"
#include "QtTestApp.h"
#include "SkinPixels.h"
#include "ui/NamedImageStore.h"

#include <QFontMetricsF>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

using namespace uikit::test;
using qx::ui::NamedImageStore;

namespace {

class KdUITest : public qx::ui::test::QtTest {
protected:
    KdUITest() { KdUI::load(); }
    // Measures with the system font at 15, so the expected sizes follow the font of the machine
    // instead of fixed numbers.
    static qreal titleWidth(const QString& title) {
        return QFontMetricsF(KdUI::systemFont(15)).horizontalAdvance(title);
    }
};

const QSize kButton(120, 36);

} // namespace

TEST_F(KdUITest, ImagePartsAreTheTablesArtworkAndNothingOutsideIt) {
    // Tag 14 has to be null below, so the count that bounds this loop can be at most 14.
    for (int32_t tag = 0; tag < kKdUIImagePartCount; ++tag) {
        EXPECT_TRUE(KdUI::imagePartsAtTag(tag)) << "part " << tag;
    }
    EXPECT_EQ(KdUI::imagePartsAtTag(13), NamedImageStore::shared().imageNamed("icn_plugin"));
    EXPECT_EQ(KdUI::imagePartsAtTag(14), nullptr);
    EXPECT_EQ(KdUI::imagePartsAtTag(-1), nullptr);
    EXPECT_EQ(KdUI::imagePartsAtTag(1000), nullptr);
}

TEST_F(KdUITest, TheSpinnerBecomesTwelveOpaqueFramesOnce) {
    // The second call must change nothing: there have to be twelve frames after it, not frames cut
    // up again.
    KdUI::setupSpinnerImage();
    KdUI::setupSpinnerImage();
    const qx::ui::ImageRef spinner = KdUI::imagePartsAtTag(0);
    ASSERT_EQ(spinner->representations().size(), 12u);
    // The duration of 0.1 is stored on the first frame; the second one carries none.
    EXPECT_EQ(spinner->representations()[0]->currentFrameDuration(), 0.1);
    EXPECT_EQ(spinner->representations()[1]->currentFrameDuration(), std::nullopt);
    EXPECT_EQ(spinner->representations()[0]->frameCount(), std::nullopt); // frames, not an animated bitmap
    const QImage first = spinner->representations()[0]->bitmapFor(1.0);
    const QImage second = spinner->representations()[1]->bitmapFor(1.0);
    EXPECT_EQ(rgbAt(first, 0, 0), 0xffffff); // drawn on white
    EXPECT_NE(first, second);                // each frame is its own part
    // A request for scale 2 returns twice as many pixels across, not the same bitmap again.
    EXPECT_EQ(spinner->representations()[0]->bitmapFor(2.0).width(), 2 * first.width());
}

TEST_F(KdUITest, TitleColoursAndPackedColours) {
    // Kind 0 and kinds outside the known ones, such as 5 and -1, give black.
    for (int32_t kind : {0, 5, -1}) {
        EXPECT_EQ(KdUI::controlTitleColor(kind), QColor(Qt::black)) << kind;
    }
    EXPECT_EQ(KdUI::controlTitleColor(1), QColor(Qt::white));
    EXPECT_EQ(KdUI::controlTitleColor(3), QColor(Qt::white));
    EXPECT_EQ(KdUI::controlTitleColor(2), QColor(105, 105, 105));
    EXPECT_EQ(KdUI::controlTitleColor(4), QColor(16, 16, 16));

    // The packed value holds red, green and blue from the high byte down: 0xff, 0xa2 and 0x00, so
    // green is 162 of 255. Without a second argument the colour is opaque.
    const QColor focus = colorWithDeviceRGB(0xffa200);
    EXPECT_DOUBLE_EQ(focus.redF(), 1.0);
    EXPECT_NEAR(focus.greenF(), 162 / 255.0, 1e-6);
    EXPECT_DOUBLE_EQ(focus.blueF(), 0.0);
    EXPECT_DOUBLE_EQ(focus.alphaF(), 1.0);
    EXPECT_NEAR(colorWithDeviceRGB(0, 0.09).alphaF(), 0.09, 1.0 / 255);
}

TEST_F(KdUITest, SizesFollowTheTitle) {
    const QString title = "Scan to PDF";
    const qreal tw = titleWidth(title);
    // The second argument is a minimum width. The title plus 10 wins over 0 and over the bare
    // title width, while 500 is larger than the title needs and is used as it is.
    EXPECT_EQ(KdUI::calcColoredPushButtonButtonSizeWithTitle(title, 0), QSizeF(tw + 10, 36));
    EXPECT_EQ(KdUI::calcColoredPushButtonButtonSizeWithTitle(title, tw), QSizeF(tw + 10, 36));
    EXPECT_EQ(KdUI::calcColoredPushButtonButtonSizeWithTitle(title, 500), QSizeF(500, 36));
    EXPECT_EQ(KdUI::calcBestArrowButtonSizeWithTitle(title), QSizeF(tw + 34, 29));
    EXPECT_EQ(KdUI::calcMenuButtonButtonSizeWithTitle(title), QSizeF(tw + 72, 29));

    QLabel label("Output");
    label.setGeometry(40, 10, 10, 20);
    // Only the width changes: the text in the label's own font plus 6, rounded up to a whole
    // point. The old width of 10 plays no part.
    KdUI::setBestWidth(&label);
    EXPECT_EQ(label.geometry(),
              QRect(40, 10,
                    static_cast<int>(std::ceil(QFontMetricsF(label.font()).horizontalAdvance("Output") + 6)),
                    20));
}

// Takes each style of the table through five states. Disabled wins over everything, pressed
// changes the fill, and focus decides the stroke even while the button is pressed.
TEST_F(KdUITest, ColouredPushButtonsPaintTheirStylesColours) {
    for (uint32_t style = 0; style < sPushButtonAttribute.size(); ++style) {
        const KdPushButtonAttribute& a = sPushButtonAttribute[style];
        struct Case {
            KdUIDrawFlags state;
            uint32_t fill, stroke;
        };
        const Case cases[] = {
            {0, a.fill, a.stroke},
            {kKdUIFlagPressed, a.pressedFill, a.pressedStroke},
            {kKdUIFlagFocused, a.fill, a.focusedStroke},
            {kKdUIFlagPressed | kKdUIFlagFocused, a.pressedFill, a.focusedStroke},
            {kKdUIFlagDisabled | kKdUIFlagPressed | kKdUIFlagFocused, a.disabledFill, a.disabledStroke},
        };
        for (const Case& c : cases) {
            const QImage image = paintInto(kButton, [&](QPainter& p) {
                KdUI::drawColoredPushButtonWithFrame(p, QRectF(QPointF(), kButton), "",
                                                     c.state | kdUIStyleFlags(style));
            });
            // The point (60, 18) is the middle of the 120 x 36 button, where the empty title
            // leaves the fill bare; x 0 at the same height is on the border.
            EXPECT_EQ(rgbAt(image, 60, 18), c.fill) << "style " << style << " state " << c.state;
            EXPECT_EQ(rgbAt(image, 0, 18), c.stroke) << "style " << style << " state " << c.state;
            EXPECT_TRUE(isClear(image, 0, 0)) << "outside the rounded corner";
        }
    }
}

TEST_F(KdUITest, ColouredPushButtonShowsItsImageAtTwenty) {
    // Row 16: the add button's glyph, 20 points, from x 20.
    const QImage image = paintInto(QSize(200, 36), [](QPainter& p) {
        // Style 1 and image row 16 travel in the same flag word. An image 20 wide that starts at x
        // 20 ends before 40, so x 19 and x 60 lie on either side of it.
        KdUI::drawColoredPushButtonWithFrame(p, QRectF(0, 0, 200, 36), "",
                                             kdUIStyleFlags(1) | kdUIPushButtonImageFlags(16));
    });
    EXPECT_EQ(rgbAt(image, 19, 18), 0x616161); // the fill, left of the image
    EXPECT_NE(rgbAt(image, 30, 18), 0x616161); // the plus in the middle of the image
    EXPECT_EQ(rgbAt(image, 60, 18), 0x616161); // past the image
}

// Disabled is looked at before roll-over, and in row 3 pressed comes before roll-over as well. A
// disabled or roll-over state without an entry gives null, not the normal image, whereas a press
// in row 0 falls back to the normal one. A row past the table, such as 22, gives null too.
TEST_F(KdUITest, ImageButtonsPickTheirImageByState) {
    struct Case {
        uint32_t row;
        KdUIDrawFlags state;
        const char* image;
    };
    const Case cases[] = {
        {0, 0, "btn_arrow_R.png"},
        {0, kKdUIFlagRollOver, "btn_arrow_R_O.png"},
        {0, kKdUIFlagDisabled | kKdUIFlagRollOver, "btn_arrow_R_G.png"},
        {0, kKdUIFlagPressed, "btn_arrow_R.png"}, // no pressed image outside rows 3 to 5
        {2, kKdUIFlagOn, "btn_arrow_L.png"},
        {2, kKdUIFlagOn | kKdUIFlagRollOver, "btn_arrow_L_O.png"},
        {2, kKdUIFlagOn | kKdUIFlagDisabled, "btn_arrow_L_G.png"},
        {3, kKdUIFlagPressed, "btn_select_all_C.png"},
        {3, kKdUIFlagPressed | kKdUIFlagRollOver, "btn_select_all_C.png"},
        {3, kKdUIFlagDisabled, nullptr},  // row 3 has no disabled image
        {12, kKdUIFlagRollOver, nullptr}, // nor row 12 a roll-over one
        {10, kKdUIFlagOn, "panel_continue_S.png"},
        {22, 0, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = KdUI::imageButtonImageName(c.state | kdUIStyleFlags(c.row));
        // Compared as strings, because EXPECT_EQ on two char pointers would compare addresses. A
        // std::string cannot be built from null, so null is spelled as none on both sides.
        EXPECT_EQ(name == nullptr ? std::string("none") : std::string(name),
                  c.image == nullptr ? std::string("none") : std::string(c.image))
            << "row " << c.row << " state " << c.state;
    }
}

TEST_F(KdUITest, ImageButtonsDrawTheImageCentredAndAFocusRectangle) {
    // Row 3 pressed: the pressed page-selection glyph, its first page at x 2 to 5.
    const QImage pressed = paintInto(QSize(24, 24), [](QPainter& p) {
        KdUI::drawImageButtonWithFrame(p, QRectF(0, 0, 24, 24), kKdUIFlagPressed | kdUIStyleFlags(3));
    });
    EXPECT_EQ(rgbAt(pressed, 3, 12), 0xcc8200);
    EXPECT_EQ(alphaAt(pressed, 12, 2), 0); // no background

    // A focused state without an image still gets the focus rectangle.
    const QImage focused = paintInto(QSize(40, 40), [](QPainter& p) {
        KdUI::drawImageButtonWithFrame(p, QRectF(0, 0, 40, 40),
                                       kKdUIFlagDisabled | kKdUIFlagFocused | kdUIStyleFlags(3));
    });
    // This point is halfway down the left side. The stroke need not be opaque, so its alpha has
    // only a lower bound and its green a tolerance of 2.
    const QColor edge = focused.pixelColor(2, 20);
    EXPECT_GT(edge.alpha(), 100);
    EXPECT_EQ(edge.red(), 255);
    EXPECT_NEAR(edge.green(), 0xa2, 2);
    // An empty centre shows that the rectangle is an outline and not a filled area.
    EXPECT_EQ(alphaAt(focused, 20, 20), 0);
}

TEST_F(KdUITest, SegmentsRoundTheirOuterCornersAndKeepWhiteWhenDisabled) {
    const QSize size(80, 24);
    // Paints a single segment without a title, so that no text can cover the sampled points.
    auto segment = [&](KdUIDrawFlags flags) {
        return paintInto(
            size, [&](QPainter& p) { KdUI::drawSegmentWithFrame(p, QRectF(QPointF(), size), "", flags); });
    };
    // With both flags set the first one decides: the left corners are rounded and the right ones
    // stay square, so a lone segment does not get four round corners.
    const QImage only = segment(kKdUIFlagFirstSegment | kKdUIFlagLastSegment);
    EXPECT_TRUE(isClear(only, 1, 1)); // left corners rounded
    EXPECT_TRUE(isClear(only, 1, 22));
    EXPECT_GT(alphaAt(only, 78, 1), 200); // right corners square
    EXPECT_GT(alphaAt(only, 78, 22), 200);

    const QImage last = segment(kKdUIFlagLastSegment);
    EXPECT_GT(alphaAt(last, 1, 1), 200);
    EXPECT_TRUE(isClear(last, 78, 1));

    // On and pressed share one grey fill, and disabled brings back white. The border at y 0 works
    // alike: focus turns it orange, but disabled overrides that with a lighter grey than the
    // normal one.
    EXPECT_EQ(rgbAt(segment(kKdUIFlagOn), 40, 12), 0xdfdfdf);
    EXPECT_EQ(rgbAt(segment(kKdUIFlagPressed), 40, 12), 0xdfdfdf);
    EXPECT_EQ(rgbAt(segment(kKdUIFlagOn | kKdUIFlagDisabled), 40, 12), 0xffffff);
    EXPECT_EQ(rgbAt(segment(kKdUIFlagFocused), 40, 0), 0xffa200);
    EXPECT_EQ(rgbAt(segment(kKdUIFlagFocused | kKdUIFlagDisabled), 40, 0), 0xdddddd);
    EXPECT_EQ(rgbAt(segment(0), 40, 0), 0xa3a3a3);
}

TEST_F(KdUITest, SettingTitlesFillTheFrameOrRoundTheTopCorners) {
    const QSize size(200, 30);
    const QImage square = paintInto(
        size, [&](QPainter& p) { KdUI::drawSettingTitleWithFrame(p, QRectF(QPointF(), size), "", false); });
    // In a frame of 200 x 30 the last column is 199 and the last row 29, so these are the
    // outermost pixels. The same four points are read again for the rounded title, where just the
    // top two are empty.
    for (QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 29), QPoint(199, 29)}) {
        EXPECT_EQ(rgbAt(square, corner.x(), corner.y()), 0x747474);
    }
    const QImage rounded = paintInto(
        size, [&](QPainter& p) { KdUI::drawSettingTitleWithFrame(p, QRectF(QPointF(), size), "", true); });
    EXPECT_TRUE(isClear(rounded, 0, 0));
    EXPECT_TRUE(isClear(rounded, 199, 0));
    EXPECT_EQ(rgbAt(rounded, 0, 29), 0x747474);
    EXPECT_EQ(rgbAt(rounded, 199, 29), 0x747474);
}

TEST_F(KdUITest, SliderKnobAndBar) {
    const QSize knob(28, 28);
    auto drawKnob = [&](KdUIDrawFlags flags) {
        return paintInto(
            knob, [&](QPainter& p) { KdUI::drawSliderKnobWithFrame(p, QRectF(QPointF(), knob), flags); });
    };
    // Samples at mid-height tell the parts of the knob apart: x 14 for the dot, x 3 for the body,
    // and x 1 for the rim, which turns orange with the focus.
    const QImage normal = drawKnob(0);
    EXPECT_EQ(rgbAt(normal, 14, 14), 0x333333); // face dot
    EXPECT_EQ(rgbAt(normal, 3, 14), 0xffffff);  // body
    EXPECT_EQ(rgbAt(drawKnob(kKdUIFlagDisabled), 14, 14), 0x999999);
    EXPECT_EQ(rgbAt(drawKnob(kdUIStyleFlags(1)), 3, 14), 0x3e3e3e);
    // A disabled knob with the focus still shows the ring.
    EXPECT_TRUE(isNear(drawKnob(kKdUIFlagDisabled | kKdUIFlagFocused), 1, 14, 0xffa200));
    EXPECT_EQ(rgbAt(normal, 1, 14), 0xffffff);

    const QImage bar = paintInto(QSize(228, 28), [](QPainter& p) {
        KdUI::drawSliderBarWithFrame(p, QRectF(0, 0, 228, 28), kKdUIFlagPressed);
    });
    // The bar is two rows high, 13 and 14, in the middle of 28. It covers x 14 to 213, so it
    // starts and ends half a knob in from the edges, where the knob's centre stops at either end
    // of its travel.
    EXPECT_EQ(rgbAt(bar, 100, 13), 0x333333);
    EXPECT_EQ(rgbAt(bar, 100, 14), 0x333333);
    EXPECT_EQ(alphaAt(bar, 100, 12), 0);
    EXPECT_EQ(alphaAt(bar, 13, 13), 0); // 14 short of each end
    EXPECT_EQ(alphaAt(bar, 214, 13), 0);
}

TEST_F(KdUITest, ScrollersRoundButtonsArrowsAndMenuButtons) {
    // Gives a drawing function the full rectangle of a fresh image, so nothing from one case shows
    // in the next.
    auto draw = [](QSize size, const std::function<void(QPainter&, QRectF)>& op) {
        return paintInto(size, [&](QPainter& p) { op(p, QRectF(QPointF(), size)); });
    };
    const QSize bar(8, 100);
    // The third argument picks the part: in style 2, parts 0 and 1 are told apart by their greys.
    // An unknown style such as 7 leaves the image untouched and does not fall back to another
    // style.
    EXPECT_EQ(rgbAt(draw(bar, [](QPainter& p,
                                 QRectF f) { KdUI::drawScrollerWithFrame(p, f, 0, kdUIStyleFlags(2)); }),
                    4, 50),
              0xe9e9e9);
    EXPECT_EQ(rgbAt(draw(bar, [](QPainter& p,
                                 QRectF f) { KdUI::drawScrollerWithFrame(p, f, 1, kdUIStyleFlags(2)); }),
                    4, 50),
              0xa4a4a4);
    EXPECT_EQ(alphaAt(draw(bar, [](QPainter& p,
                                   QRectF f) { KdUI::drawScrollerWithFrame(p, f, 0, kdUIStyleFlags(7)); }),
                      4, 50),
              0); // no such style

    const QSize round(32, 32);
    const QImage pressed = draw(round, [](QPainter& p, QRectF f) {
        KdUI::drawRoundedButtonWithFrame(p, f, kKdUIFlagPressed | kKdUIFlagFocused | kKdUIFlagDisabled);
    });
    EXPECT_EQ(rgbAt(pressed, 5, 16), 0xe5e5e5); // disabled is not read
    // The rim is curved and one pixel may be only partly covered by it, so its colour is compared
    // for nearness, not equality.
    EXPECT_TRUE(isNear(pressed, 1, 16, 0xffa200));
    EXPECT_TRUE(isNear(draw(round, [](QPainter& p, QRectF f) { KdUI::drawRoundedButtonWithFrame(p, f, 0); }),
                       1, 16, 0xcecece));

    const QSize arrow(120, 29);
    const QImage arrowImage = draw(arrow, [](QPainter& p, QRectF f) {
        KdUI::drawArrowButtonWithFrame(p, f, "", kKdUIFlagPressed | kKdUIFlagFocused);
    });
    EXPECT_EQ(rgbAt(arrowImage, 20, 14), 0xc7c7c7);
    EXPECT_EQ(rgbAt(arrowImage, 0, 14), 0xffa200);
    EXPECT_TRUE(isClear(arrowImage, 118, 2)); // cut away by the point
    // At mid-height the shape reaches almost to the right edge, while at y 2 the slanted side has
    // already cut off x 118.
    EXPECT_GT(alphaAt(arrowImage, 116, 14), 200);
    // Unlike the round button, this one does read disabled, and it wins over pressed.
    EXPECT_EQ(rgbAt(draw(arrow,
                         [](QPainter& p, QRectF f) {
                             KdUI::drawArrowButtonWithFrame(p, f, "", kKdUIFlagDisabled | kKdUIFlagPressed);
                         }),
                    20, 14),
              0xdedede);

    const QImage menu =
        draw(QSize(200, 29), [](QPainter& p, QRectF f) { KdUI::drawMenuButtonWithFrame(p, f, "", 0); });
    EXPECT_EQ(rgbAt(menu, 100, 14), 0xd8d8d8);
    EXPECT_EQ(rgbAt(menu, 100, 0), 0x999999);
    // The plus only has to differ from the fill; its exact colour is left open.
    EXPECT_NE(rgbAt(menu, 18, 14), 0xd8d8d8); // the plus at 12
}

TEST_F(KdUITest, PreviewButtonFitsItsImageAndShowsItsState) {
    // A new QImage has undefined contents, so it is filled before use. At 10 x 5 it is twice as
    // wide as high, and the largest fit in 100 x 100 is 100 x 50, from y 25 to y 75.
    QImage red(10, 5, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const auto image = qx::ui::Image::fromBitmaps({red});
    auto draw = [&](KdUIDrawFlags flags) {
        return paintInto(QSize(100, 100), [&](QPainter& p) {
            KdUI::drawPreviewButtonWithFrame(p, QRectF(0, 0, 100, 100), image, flags);
        });
    };
    const QImage on = draw(kKdUIFlagOn);
    EXPECT_EQ(rgbAt(on, 50, 50), 0xff0000); // grown to 100 x 50, centred
    // At y 20 the point lies above the image, so it shows the background: grey when the button is
    // on, white when it is not.
    EXPECT_EQ(rgbAt(on, 50, 20), 0xe2e2e2);
    EXPECT_EQ(rgbAt(on, 0, 10), 0xffa200); // 2-point border
    EXPECT_EQ(rgbAt(on, 1, 10), 0xffa200);
    const QImage plain = draw(0);
    EXPECT_EQ(rgbAt(plain, 50, 20), 0xffffff);
    EXPECT_EQ(rgbAt(plain, 1, 10), 0xffffff);
}

TEST_F(KdUITest, FlatWindowBackgrounds) {
    const QSize size(100, 60);
    const QImage alert =
        paintInto(size, [&](QPainter& p) { KdUI::drawAlertContentView(p, QRectF(QPointF(), size)); });
    // The alert is white near its edge around a grey middle. The panel below is the reverse, a
    // grey edge around white.
    EXPECT_EQ(rgbAt(alert, 1, 30), 0xffffff);
    EXPECT_EQ(rgbAt(alert, 50, 30), 0xebebeb);
    const QImage panel =
        paintInto(size, [&](QPainter& p) { KdUI::drawPanelContentView(p, QRectF(QPointF(), size)); });
    EXPECT_EQ(rgbAt(panel, 0, 30), 0x959595);
    EXPECT_EQ(rgbAt(panel, 50, 30), 0xffffff);
}

TEST_F(KdUITest, ScreenBackgroundsByViewType) {
    const QSize size(40, 20);
    struct Case {
        int32_t type;
        int64_t fill; // inside, away from the line; -1 for transparent
        QPoint line;
        int64_t lineColour;
    };
    // Greys are written as a level times 0x010101, which repeats it in all three channels: 62 *
    // 0x010101 is 0x3e3e3e. Where both colours of a row agree, as for types 0 and 6, the second
    // point shows no line of its own.
    const Case cases[] = {
        {0, 62 * 0x010101, {20, 10}, 62 * 0x010101},
        {1, 62 * 0x010101, {39, 10}, 116 * 0x010101}, // right edge, inside the rectangle
        {2, 62 * 0x010101, {0, 10}, 116 * 0x010101},
        {3, 226 * 0x010101, {39, 10}, 247 * 0x010101},
        {4, 241 * 0x010101, {0, 10}, 247 * 0x010101},
        {5, 62 * 0x010101, {20, 19}, 62 * 0x010101},
        {6, 110 * 0x010101, {20, 10}, 110 * 0x010101},
        {7, 62 * 0x010101, {1, 10}, 183 * 0x010101},
        {8, 243 * 0x010101, {1, 10}, 183 * 0x010101},
        {9, 0xffffff, {20, 1}, 172 * 0x010101}, // along the top
        {10, -1, {20, 19}, 174 * 0x010101},     // only the bottom line
        {11, 0xffffff, {20, 0}, 0xffffff},
        {12, 0xffffff, {20, 0}, 174 * 0x010101},
        {13, -1, {20, 19}, 0xd8d8d8}, // the right half stays clear
        {-4, -1, {20, 19}, 0xd8d8d8},
    };
    for (const Case& c : cases) {
        const QImage image =
            paintInto(size, [&](QPainter& p) { KdUI::drawRectForView(p, QRectF(QPointF(), size), c.type); });
        // With x 30 the sample is in the right half of the 40-wide image, so type 13, which fills
        // the left half, gives -1 here. The unknown type -4 is expected to give the same pixels as
        // 13.
        EXPECT_EQ(rgbAt(image, 30, 8), c.fill) << "type " << c.type;
        EXPECT_EQ(rgbAt(image, c.line.x(), c.line.y()), c.lineColour) << "type " << c.type;
    }
    // Type 12's line stops 19 short of each side.
    const QImage content =
        paintInto(size, [&](QPainter& p) { KdUI::drawRectForView(p, QRectF(QPointF(), size), 12); });
    // Taking 19 off each side of 40 leaves columns 19 and 20 for the line, so 18 is still white
    // while x 20 in the table is on it.
    EXPECT_EQ(rgbAt(content, 18, 0), 0xffffff);
    // The settings row on an odd width fills a whole-number left part.
    const QImage row =
        paintInto(QSize(7, 5), [](QPainter& p) { KdUI::drawRectForView(p, QRectF(0, 0, 7, 5), 13); });
    // Half of 7 is 3.5 and is taken down to 3: columns 0 to 2 are filled and column 3 is fully
    // clear, with no half-covered column between them.
    EXPECT_EQ(rgbAt(row, 2, 1), 0xf6f6f6);
    EXPECT_EQ(alphaAt(row, 3, 1), 0);
}

TEST_F(KdUITest, TheKeyboardFocusIsATwoPointStrokeInsideTheEdge) {
    const KdPushButtonAttribute& a = sPushButtonAttribute[0];
    const QImage image = paintInto(kButton, [](QPainter& p) {
        KdUI::drawColoredPushButtonWithFrame(p, QRectF(QPointF(), kButton), "", kKdUIFlagFocused);
    });
    // Two columns of focus colour and then the fill mean that the stroke lies wholly inside the
    // frame. A line of 2 centred on the edge would show only its inner half, a single column. The
    // top side is checked in the same way.
    EXPECT_EQ(rgbAt(image, 0, 18), a.focusedStroke);
    EXPECT_EQ(rgbAt(image, 1, 18), a.focusedStroke);
    EXPECT_EQ(rgbAt(image, 2, 18), a.fill);
    EXPECT_EQ(rgbAt(image, 60, 1), a.focusedStroke);
    EXPECT_EQ(rgbAt(image, 60, 2), a.fill);
}

// The title is too long for either button, so it has to be shortened. One area must show nothing
// but fill and another must show some ink; without the second check a button that drew no title at
// all would pass.
TEST_F(KdUITest, TitlesThatDoNotFitEndShortOfTheBorder) {
    const QString title = "Einstellungen wiederherstellen";
    // A push button: the padding inside its border stays clear of ink.
    const QImage push = paintInto(QSize(120, 36), [&](QPainter& p) {
        KdUI::drawColoredPushButtonWithFrame(p, QRectF(0, 0, 120, 36), title, 0);
    });
    // An arrow button: nothing of the title reaches its point.
    const QImage arrow = paintInto(QSize(130, 29), [&](QPainter& p) {
        KdUI::drawArrowButtonWithFrame(p, QRectF(0, 0, 130, 29), title, 0);
    });
    struct Case {
        const QImage* image;
        QRect clear; // columns and rows that show only the fill
        uint32_t fill;
        QRect inked; // where the elided title shows
    };
    // Columns 2 to 6 and 113 to 117 mirror each other in the 120-wide push button. The arrow's
    // right-hand area is only seven rows high, because the shape narrows towards its point.
    const Case cases[] = {
        {&push, QRect(2, 6, 5, 24), sPushButtonAttribute[0].fill, QRect(10, 6, 100, 24)},
        {&push, QRect(113, 6, 5, 24), sPushButtonAttribute[0].fill, QRect(10, 6, 100, 24)},
        {&arrow, QRect(2, 5, 5, 19), 0xd8d8d8, QRect(10, 5, 90, 19)},
        {&arrow, QRect(107, 11, 10, 7), 0xd8d8d8, QRect(10, 5, 90, 19)},
    };
    for (const Case& c : cases) {
        // The bottom and right of a QRect are the last row and column inside it, so the loops
        // include them. The assertion ends the test at the first wrong pixel, which avoids one
        // failure for each pixel of the area.
        for (int y = c.clear.top(); y <= c.clear.bottom(); ++y) {
            for (int x = c.clear.left(); x <= c.clear.right(); ++x) {
                ASSERT_EQ(rgbAt(*c.image, x, y), c.fill) << x << "," << y;
            }
        }
        bool ink = false;
        for (int y = c.inked.top(); y <= c.inked.bottom() && !ink; ++y) {
            for (int x = c.inked.left(); x <= c.inked.right() && !ink; ++x) {
                ink = rgbAt(*c.image, x, y) != c.fill;
            }
        }
        EXPECT_TRUE(ink);
    }
}

TEST_F(KdUITest, SegmentBordersAreOneCrispLineAtEveryScale) {
    for (qreal scale : {1.0, 2.0}) {
        // The bitmap holds 180 x 31 points, which is 360 x 62 pixels at scale 2. The pixel ratio
        // is set before the painter opens, so the segments can be placed in points at both scales.
        QImage image((QSizeF(180, 31) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        for (int i = 0; i < 3; ++i) {
            const KdUIDrawFlags flags =
                (i == 0 ? kKdUIFlagFirstSegment : 0u) | (i == 2 ? kKdUIFlagLastSegment : 0u);
            KdUI::drawSegmentWithFrame(p, QRectF(60.0 * i, 0, 60, 31), "", flags);
        }
        // Painting has to be finished before the pixels are read.
        p.end();
        // The border between the first two segments: the point left of x 60.
        const int y = static_cast<int>(15 * scale);
        // The border is one point wide: column 59 at scale 1, columns 118 and 119 at scale 2. The
        // pixels on both sides must be white, so two neighbours show one line between them and not
        // one each.
        const int line = static_cast<int>(59 * scale);
        for (int x = line; x < static_cast<int>(60 * scale); ++x) {
            EXPECT_EQ(rgbAt(image, x, y), 0xa3a3a3) << "scale " << scale << " x " << x;
        }
        EXPECT_EQ(rgbAt(image, line - 1, y), 0xffffff) << "scale " << scale;
        EXPECT_EQ(rgbAt(image, static_cast<int>(60 * scale), y), 0xffffff) << "scale " << scale;
    }
}

TEST_F(KdUITest, ADisabledRowOfImageButtonsStaysVisible) {
    // Rows 3 to 6 have no disabled image of their own.
    for (uint32_t row : {3u, 4u, 5u, 6u}) {
        // The image name for a disabled row 3 is null, yet the button must not vanish when it is
        // drawn.
        const QImage image = paintInto(QSize(36, 30), [row](QPainter& p) {
            KdUI::drawImageButtonWithFrame(p, QRectF(0, 0, 36, 30), kKdUIFlagDisabled | kdUIStyleFlags(row));
        });
        bool painted = false;
        // Ends at the first clearly visible pixel, since it does not matter here where the picture
        // lies or what colour it has.
        for (int y = 0; y < 30 && !painted; ++y) {
            for (int x = 0; x < 36 && !painted; ++x) {
                painted = alphaAt(image, x, y) > 100;
            }
        }
        EXPECT_TRUE(painted) << "row " << row;
    }
}
