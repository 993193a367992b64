#include "TestEnvironment.h"

#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/StringsFile.h"
#include "app/foundation/TextFormat.h"

#include <fstream>
#include <sstream>

using namespace pgw;
using namespace pgw::test;

TEST(StringsFile, ReadsEntriesCommentsAndEscapes) {
    auto r = StringsFile::parse("\xEF\xBB\xBF/* head\n comment */\n"
                                "\"a\" = \"x \\\"quoted\\\" \\\\ \\n\";\n"
                                "// line comment\n"
                                "bare_key.1 = \"\\U00A5 \\UD83D\\UDE00\";\n");
    EXPECT_EQ(r.error, "");
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries["a"], "x \"quoted\" \\ \n");
    EXPECT_EQ(r.entries["bare_key.1"], "\xC2\xA5 \xF0\x9F\x98\x80");
}

TEST(StringsFile, StopsAtTheFirstMalformedEntry) {
    auto r = StringsFile::parse("\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";");
    EXPECT_EQ(r.entries.size(), 1u);
    EXPECT_NE(r.error.find("line 2"), std::string::npos);
    EXPECT_FALSE(StringsFile::parse("\"a\" = \"unterminated;").error.empty());
    EXPECT_FALSE(StringsFile::parse("/* open").error.empty());
}

TEST(TextFormat, FillsThePlaceholderAndNothingElse) {
    struct Case {
        const char* format;
        FormatArgument arg;
        const char* expected;
    };
    const Case cases[] = {
        {"%d dpi", int64_t{300}, "300 dpi"},
        {"error %ld.", int64_t{-5}, "error -5."},
        {"in %@", std::string("Japanese"), "in Japanese"},
        {"%1$@ only", std::string("x"), "x only"},
        {"100%% and %d", int64_t{7}, "100% and 7"},
        {"%x %", int64_t{1}, "%x %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatText(c.format, c.arg), c.expected) << c.format;
    }
}

TEST(TextFormat, SeveralArgumentsInTurnOrByPosition) {
    const std::vector<FormatArgument> args{int64_t{2}, int64_t{9}};
    EXPECT_EQ(formatText("Saving page %d of %d", args), "Saving page 2 of 9");
    EXPECT_EQ(formatText("%2$d pages, page %1$d", args), "9 pages, page 2");
    EXPECT_EQ(formatText("%d %d %d", args), "2 9 %d"); // no third argument
    EXPECT_EQ(formatText("100%% of %d", args), "100% of 2");
}

TEST(Localization, LanguageCodesFromPosixLocales) {
    const std::pair<const char*, const char*> cases[] = {
        {"ja_JP.UTF-8", "ja"},
        {"zh_CN.UTF-8", "zh-Hans"},
        {"zh_TW", "zh-Hant"},
        {"zh_HK.Big5", "zh-Hant"},
        {"pt_BR", "pt"},
        {"de_DE@euro", "de"},
        {"C", ""},
        {"POSIX", ""},
    };
    for (auto [locale, code] : cases) {
        EXPECT_EQ(Localization::languageCode(locale), code) << locale;
    }
}

class LocalizationTest : public FoundationTest {};

TEST_F(LocalizationTest, ChoosesTheFirstLanguageWithATableAndFallsBackToEnglishThenTheKey) {
    writeStringTable("fr", "\"OK\" = \"D'accord\";");
    useLanguages({"sv", "fr", "en"});
    auto l = Localization::main();
    EXPECT_EQ(l->preferredLocalization(), "fr");
    EXPECT_EQ(PgwUtilsMethod::currentLocaleStr(), "fr");
    EXPECT_TRUE(PgwUtilsMethod::isEqualToLocaleStr("fr"));
    EXPECT_FALSE(PgwUtilsMethod::isEqualToLocaleStr(""));
    EXPECT_EQ(l->localizedString("OK"), "D'accord");
    EXPECT_EQ(l->localizedString("Cancel"), "Cancel"); // from the English table
    EXPECT_EQ(l->localizedString("No_Such_Key"), "No_Such_Key");

    useLanguages({"sv"});
    EXPECT_EQ(Localization::main()->preferredLocalization(), "en");
}

TEST(EnglishTable, ParsesWholeAndHoldsEveryKeyTheApplicationShows) {
    std::ifstream in(std::string(PGW_SOURCE_RESOURCES) + "/strings/en.strings");
    std::stringstream s;
    s << in.rdbuf();
    auto table = StringsFile::parse(s.str());
    ASSERT_EQ(table.error, "");
    const char* keys[] = {
        "Error",
        "Confirm",
        "OK",
        "Cancel",
        "YES",
        "NO",
        "Color_ColBWDetector",
        "Color_Color",
        "Color_Color_Photo",
        "Color_Gray",
        "Color_Gray_Photo",
        "Color_BW",
        "Color_DrvColBWDetector",
        "Color_DrvColor",
        "Color_DrvGray",
        "Color_DrvBW",
        "Color_DrvED",
        "Color_DrvLUX2",
        "PaperSize_Auto",
        "PaperSize_A4",
        "PaperSize_A5",
        "PaperSize_A6",
        "PaperSize_B5",
        "PaperSize_B6",
        "PaperSize_Legal",
        "PaperSize_Letter",
        "PaperSize_A5R",
        "PaperSize_A6R",
        "PaperSize_B6R",
        "PaperSize_MAX",
        "Resolution_Auto",
        "Resolution_150",
        "Resolution_200",
        "Resolution_300",
        "Resolution_400",
        "Resolution_600",
        "Resolution_DrvAuto",
        "Resolution_DrvUnit",
        "ReadPage_Skip",
        "ReadPage_One",
        "ReadPage_Both",
        "ReadPage_Folio",
        "FileFormat_PDF",
        "FileFormat_TIFF",
        "FileFormat_JPEG",
        "FileFormat_PNG",
        "DateTime_YYYYMMDD",
        "DateTime_MMDDYYYY",
        "DateTime_DDMMYYYY",
        "DateTime_Jap_YYYYMMDD",
        "Compress_Non",
        "Compress_High",
        "Cnfm_ImportData_Yes_No_Cancel",
    };
    for (const char* key : keys) {
        EXPECT_TRUE(table.entries.count(key)) << key;
    }
    // The two formats with a placeholder keep exactly one.
    EXPECT_NE(table.entries["Resolution_DrvUnit"].find("%d"), std::string::npos);
}
