/*
 * Checks the orientation calls from the language table up to the real detector. Pages of text are
 * drawn with Qt, turned by a known angle and passed through a complete session, whose answer must
 * be that angle. Other tests make calls out of order or with bad records and look at the error
 * code. The session state outlives a single call, so each test closes what it opened.
 */
#include "platform/pageanalysis/DoxBackend.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>

// Caches that fontconfig keeps for the life of the process are no leaks.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by its name and ignores leaks whose stack passes through
    // the library given here.
    return "leak:libfontconfig.so\n";
}

namespace qx::dox {
namespace {

// Qt needs the application object before it can draw text. It keeps references to argc and argv,
// which is why they are static, and the object is left alive until the process ends.
QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "pageanalysis-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return *a;
}

// Half an A4 page of running text at 300 dpi, gray.
QImage textPage() {
    app();
    QImage page(2480, 1750, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    QFont font("DejaVu Sans");
    font.setPixelSize(42);
    p.setFont(font);
    p.setPen(Qt::black);
    const char* words[] = {"The scanner", "feeds each sheet", "past both sensors", "and the page",
                           "comes out",   "upright again",    "whatever way",      "it went in."};
    for (int line = 0; line < 24; ++line) {
        QString text;
        for (int w = 0; w < 6; ++w) {
            text += QString(words[(line * 3 + w) % 8]) + " ";
        }
        p.drawText(200, 200 + line * 60, text);
    }
    return page;
}

// The record points into the image's own pixels, so the image must outlive it. Qt pads its rows,
// hence the line length is asked for and not worked out from the width.
DOXPAGE describe(const QImage& img, int32_t type) {
    return DOXPAGE{
        img.constBits(), int32_t(img.bytesPerLine()), img.width(), img.height(), 300, 300, type, 0, 0};
}

// One whole session for English (language bit 2). It is closed even when the detection gives a
// warning, so the next call can set its mode again.
int detectOnce(const DOXPAGE& page, int32_t& degrees, double& radians) {
    EXPECT_EQ(DOXC_exmodeset(1, 2, 0), DOX_OK);
    EXPECT_EQ(DOXC_exopen(nullptr, 6, 0), DOX_OK);
    const int r = DOXD_spdetect(&page, &degrees, &radians);
    EXPECT_EQ(DOXC_exclose(0), DOX_OK);
    return r;
}

TEST(DoxLanguages, SumsOfLanguageBitsNameTesseractLanguages) {
    using L = std::vector<std::string>;
    EXPECT_EQ(tesseractLanguages(3, 0), (L{"jpn", "eng"}));
    EXPECT_EQ(tesseractLanguages(2, 0), (L{"eng"}));
    EXPECT_EQ(tesseractLanguages(4, 256), (L{"chi_tra"}));
    EXPECT_EQ(tesseractLanguages(4, 0), (L{"chi_sim"}));
    // The codepage overrides the bit's own language: 8 alone stands for French, with codepage 3 it
    // means Russian.
    EXPECT_EQ(tesseractLanguages(8, 3), (L{"rus"}));
    EXPECT_EQ(tesseractLanguages(8192, 5), (L{"tur"}));
    EXPECT_TRUE(tesseractLanguages(0, 0).empty());
    // One unknown bit refuses the whole sum, the valid English bit included.
    EXPECT_TRUE(tesseractLanguages(2 | 512, 0).empty());
    EXPECT_TRUE(tesseractLanguages(-1, 0).empty());
}

TEST(DoxSession, CallsOutOfOrderOrWithBadArgumentsAreRefused) {
    int32_t deg = 7;
    double rad = 7.0;
    uint8_t pixel = 0;
    DOXPAGE page{&pixel, 1, 1, 1, 300, 300, DOX_IMAGE_GRAY, 0, 0};
    EXPECT_EQ(DOXC_exopen(nullptr, 6, 0), DOX_ERR_STATE);
    EXPECT_EQ(DOXD_spdetect(&page, &deg, &rad), DOX_ERR_STATE);
    EXPECT_EQ(DOXC_exclose(0), DOX_ERR_STATE);
    EXPECT_EQ(DOXC_exmodeset(1, 0, 0), DOX_ERR_LANGUAGE);
    EXPECT_EQ(DOXC_exmodeset(5, 2, 0), DOX_ERR_MODE);
    ASSERT_EQ(DOXC_exmodeset(1, 2, 0), DOX_OK);
    // A refused open keeps the mode, so the correct open that follows needs no new one.
    EXPECT_EQ(DOXC_exopen(nullptr, 5, 0), DOX_ERR_MODE);
    ASSERT_EQ(DOXC_exopen(nullptr, 6, 0), DOX_OK);
    EXPECT_EQ(DOXC_exmodeset(1, 2, 0), DOX_ERR_STATE);
    EXPECT_EQ(DOXD_spdetect(nullptr, &deg, &rad), DOX_ERR_ARGUMENT);
    DOXPAGE shortLines = page;
    // Eight gray pixels need eight bytes, but the record still says one byte a line.
    shortLines.width = 8;
    EXPECT_EQ(DOXD_spdetect(&shortLines, &deg, &rad), DOX_ERR_IMAGE);
    DOXPAGE sixteenBit = page;
    sixteenBit.imageType = 16;
    EXPECT_EQ(DOXD_spdetect(&sixteenBit, &deg, &rad), DOX_ERR_IMAGE);
    // The refused calls have left the caller's value alone.
    EXPECT_EQ(deg, 7);
    EXPECT_EQ(DOXC_exclose(0), DOX_OK);
}

TEST(DoxSession, AFolderWithoutOrientationDataMeansTheSystemsData) {
    DOXC_changepath("/nonexistent/folder/");
    EXPECT_EQ(orientationDataFolder(), "");
    DOXC_changepath("");
    EXPECT_EQ(orientationDataFolder(), "");
}

// The real detector on text turned each way: the answer is the clockwise
// turn, and a nearly empty page gets no verdict rather than a wrong turn.
TEST(DoxTesseract, FindsTheClockwiseTurnOfTextAndGivesNoVerdictOnAnEmptyPage) {
    const QImage upright = textPage();
    for (int turn : {0, 90, 180, 270}) {
        // Qt's y axis points down, so a positive angle turns clockwise, the same sense as the
        // detector's answer.
        const QImage turned = upright.transformed(QTransform().rotate(turn));
        int32_t deg = -1;
        double rad = -1.0;
        ASSERT_EQ(detectOnce(describe(turned, DOX_IMAGE_GRAY), deg, rad), DOX_OK) << turn;
        EXPECT_EQ(deg, turn);
        EXPECT_NEAR(rad, turn * M_PI / 180.0, 1e-9);
    }

    // The same page as black-and-white, and as colour.
    const QImage turned = upright.transformed(QTransform().rotate(90));
    const QImage mono = turned.convertToFormat(QImage::Format_Mono).convertToFormat(QImage::Format_Mono);
    QImage bits = mono;
    bits.invertPixels(); // our bilevel pixels are 1 for black
    int32_t deg = -1;
    double rad = 0;
    // The corner lies in the white margin: index 0 there means that white is 0 and black is 1.
    const bool blackIsOne = bits.color(1) == qRgb(0, 0, 0) || bits.pixelIndex(0, 0) == 0;
    ASSERT_TRUE(blackIsOne);
    EXPECT_EQ(detectOnce(describe(bits, DOX_IMAGE_BILEVEL), deg, rad), DOX_OK);
    EXPECT_EQ(deg, 90);
    // The text is black on white, so the order of the colour channels makes no difference here.
    const QImage rgb = turned.convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(detectOnce(describe(rgb, DOX_IMAGE_RGB), deg, rad), DOX_OK);
    EXPECT_EQ(deg, 90);

    QImage empty(2480, 1750, QImage::Format_Grayscale8);
    empty.fill(255);
    {
        // The painter has to end before the pixels are read, hence the block.
        QPainter p(&empty);
        p.fillRect(300, 300, 40, 6, Qt::black);
    }
    // A value that is no valid answer, to show that a missing verdict writes 0.
    deg = 5;
    EXPECT_EQ(detectOnce(describe(empty, DOX_IMAGE_GRAY), deg, rad), DOX_WARN_NO_VERDICT);
    EXPECT_EQ(deg, 0);
}

} // namespace
} // namespace qx::dox
