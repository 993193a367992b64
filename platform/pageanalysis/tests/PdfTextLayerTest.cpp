#include "PdfTools.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace qx::dox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST_F(PdfTest, RecognisedWordsAreFoundButNeverSeen) {
    // Small pages keep recognition short; the words are the fixture's.
    const TestPage gray = textPage("INVOICE 12345", DOX_IMAGE_GRAY, 1200, 240, 300);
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
        const std::string words = run("pdftotext -f " + n + " -l " + n + " '" + searchable + "' -").output;
        EXPECT_THAT(words, HasSubstr("INVOICE")) << page;
        EXPECT_THAT(words, HasSubstr("12345")) << page;
        EXPECT_THAT(run("pdftotext -f " + n + " -l " + n + " '" + imageOnly + "' -").output,
                    MatchesRegex("[[:space:]\f]*"))
            << "no text layer without recognition";
        // The text layer draws nothing.
        const Raster with = render(searchable, page, 100, true);
        const Raster without = render(imageOnly, page, 100, true);
        ASSERT_EQ(with.width, 400);
        EXPECT_TRUE(with.pixels == without.pixels) << page;
    }

    const std::string fonts = run("pdffonts '" + searchable + "'").output;
    // name type encoding emb sub uni
    EXPECT_THAT(fonts, MatchesRegex("(.|\n)*GlyphLessFont +CID TrueType +Identity-H +yes +no +yes(.|\n)*"))
        << fonts;
    const std::string text = fileText(searchable);
    EXPECT_THAT(text, HasSubstr("<pdfaid:part>2</pdfaid:part>"));
    EXPECT_THAT(text, HasSubstr("/OutputIntents"));
}

TEST_F(PdfTest, ALanguageWithoutItsDataAnswersTheLoadFailure) {
    ASSERT_EQ(::setenv("TESSDATA_PREFIX", dir_.c_str(), 1), 0);
    EXPECT_EQ(DOXC_exmodeset(DOX_PDF_NORMAL, 2, 0), DOX_ERR_LOAD_MODULE);
    EXPECT_EQ(DOXC_exmodeset(DOX_PDF_HIGH, 4, 256), DOX_ERR_LOAD_MODULE);
    EXPECT_EQ(DOXC_exopen(path("a.pdf").c_str(), 1, 0), DOX_ERR_STATE) << "no mode after a failed one";
    ::unsetenv("TESSDATA_PREFIX");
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
        EXPECT_EQ(DOXC_exmodeset(DOX_PDF_NORMAL, s.mode, s.extra), DOX_OK) << s.mode << "/" << s.extra;
    }
}

} // namespace
} // namespace qx::dox::test
