/*
 * Checks the unseen text layer that a PDF gets when its pages are written with a language. The
 * first test writes the same two pages with and without a language, then compares what the command
 * line tools report: extracted words, their boxes, the font and the rendered pixels. The other
 * tests go straight to the mode call, which has to find the language data before a document can be
 * opened. That call hands back no handle, so the mode it sets is shared state for the next open.
 */
#include "PdfTools.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>

namespace qx::dox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST_F(PdfTest, RecognisedWordsAreFoundButNeverSeen) {
    // Small pages keep recognition short; the words are the fixture's.
    const TestPage gray = textPage("INVOICE 12345", DOX_IMAGE_GRAY, 1200, 240, 300);
    // The second page carries the same words as one-bit pixels, so both ways of storing a page go
    // through recognition.
    const TestPage bilevel = textPage("INVOICE 12345", DOX_IMAGE_BILEVEL, 1200, 240, 300);
    const std::string searchable = path("text.pdf");
    const std::string imageOnly = path("image.pdf");
    writePdf(searchable, {&gray, &bilevel}, WriteOptions{.language = 2, .kind = DOX_PDF_A});
    writePdf(imageOnly, {&gray, &bilevel});
    for (const std::string& pdf : {searchable, imageOnly}) {
        const CommandResult check = run("qpdf --check '" + pdf + "'");
        EXPECT_EQ(check.status, 0) << check.output;
    }

    for (int page : {1, 2}) {
        const std::string n = std::to_string(page);
        // First and last page are the same number, so words found on page 1 cannot pass for those
        // of page 2.
        const std::string words = run("pdftotext -f " + n + " -l " + n + " '" + searchable + "' -").output;
        EXPECT_THAT(words, HasSubstr("INVOICE")) << page;
        EXPECT_THAT(words, HasSubstr("12345")) << page;
        // pdftotext ends a page with a form feed even when it has no words, so the pattern allows
        // it beside white space.
        EXPECT_THAT(run("pdftotext -f " + n + " -l " + n + " '" + imageOnly + "' -").output,
                    MatchesRegex("[[:space:]\f]*"))
            << "no text layer without recognition";
        // The text layer draws nothing.
        const Raster with = render(searchable, page, 100, true);
        const Raster without = render(imageOnly, page, 100, true);
        // 1200 pixels at 300 dpi are 4 inches, hence 400 at 100 dpi. A failed render has width 0
        // and no pixels, so without this check two failures would compare as equal.
        ASSERT_EQ(with.width, 400);
        EXPECT_TRUE(with.pixels == without.pixels) << page;
    }

    // A search hit is marked where the words are seen: the words' boxes
    // span the ink of the page (300 dpi: 0.24 pt a pixel).
    int inkLeft = 1200, inkRight = 0, inkTop = 240, inkBottom = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 1200; ++x) {
            // Gray rows are one byte a pixel without padding, so the row step is the width.
            if (gray.pixels[size_t(y) * 1200 + size_t(x)] < 128) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
    }
    const std::string boxes = run("pdftotext -bbox -f 1 -l 1 '" + searchable + "' -").output;
    // Finds the word's closing tag, goes back to the tag that opens it, and reads the edge from
    // there. The 6 skips a four-letter edge name with its equals sign and quote.
    auto box = [&](const std::string& word, const char* edge) {
        const size_t at = boxes.rfind("<word", boxes.find(">" + word + "</word>"));
        const size_t value = boxes.find(std::string(edge) + "=\"", at);
        return at == std::string::npos || value == std::string::npos ? -1.0
                                                                     : std::atof(boxes.c_str() + value + 6);
    };
    constexpr double kPt = 72.0 / 300.0;
    constexpr double kSlack = 4.0; // points: glyph side bearings and rounding
    EXPECT_NEAR(box("INVOICE", "xMin"), inkLeft * kPt, kSlack) << boxes;
    EXPECT_NEAR(box("12345", "xMax"), inkRight * kPt, kSlack) << boxes;
    // Both the boxes and the image rows count downwards from the top, so no flip is needed.
    EXPECT_NEAR(box("INVOICE", "yMax"), inkBottom * kPt, kSlack) << boxes;
    // Bounded on one side only: a box that starts lower than the ink passes.
    EXPECT_GT(box("INVOICE", "yMin"), inkTop * kPt - kSlack) << boxes;

    const std::string fonts = run("pdffonts '" + searchable + "'").output;
    // name type encoding emb sub uni
    EXPECT_THAT(fonts, MatchesRegex("(.|\n)*GlyphLessFont +CID TrueType +Identity-H +yes +no +yes(.|\n)*"))
        << fonts;
    // The raw bytes are searched, so these markers must stand uncompressed in the file.
    const std::string text = fileText(searchable);
    EXPECT_THAT(text, HasSubstr("<pdfaid:part>2</pdfaid:part>"));
    EXPECT_THAT(text, HasSubstr("/OutputIntents"));
}

TEST_F(PdfTest, ALanguageWithoutItsDataAnswersTheLoadFailure) {
    // The fixture's folder is new and empty, so no language can be loaded from it.
    ASSERT_EQ(::setenv("TESSDATA_PREFIX", dir_.c_str(), 1), 0);
    EXPECT_EQ(DOXC_exmodeset(DOX_PDF_NORMAL, 2, 0), DOX_ERR_LOAD_MODULE);
    EXPECT_EQ(DOXC_exmodeset(DOX_PDF_HIGH, 4, 256), DOX_ERR_LOAD_MODULE);
    EXPECT_EQ(DOXC_exopen(path("a.pdf").c_str(), 1, 0), DOX_ERR_STATE) << "no mode after a failed one";
    ::unsetenv("TESSDATA_PREFIX");
    // The same call succeeds once the variable is gone: the failure does not stick.
    EXPECT_EQ(DOXC_exmodeset(DOX_PDF_NORMAL, 2, 0), DOX_OK);
}

// Every language setting of the application finds its installed data.
TEST(PdfLanguages, EveryLanguageSettingLoads) {
    struct Setting {
        int32_t mode, extra;
    };
    const Setting settings[] = {{3, 0},   {1, 0}, {2, 0},   {64, 0},  {8, 0}, {32, 0},  {16, 0},
                                {128, 0}, {4, 0}, {4, 256}, {256, 0}, {8, 3}, {8192, 5}};
    for (const Setting& s : settings) {
        // No document is opened, as the mode call itself reports missing data. A failed setting
        // does not stop the loop.
        EXPECT_EQ(DOXC_exmodeset(DOX_PDF_NORMAL, s.mode, s.extra), DOX_OK) << s.mode << "/" << s.extra;
    }
}

} // namespace
} // namespace qx::dox::test
