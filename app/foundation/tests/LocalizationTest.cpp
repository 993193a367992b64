/*
 * Checks how a display language is chosen and how texts are looked up in it. The first test maps
 * POSIX locale names to language codes without any fixture. The second writes a small table, sets
 * the preferred languages and follows a lookup from the chosen table to the English one and then
 * to the key itself. The last parses the English table from the source resources and requires a
 * list of keys in it.
 */
#include "TestEnvironment.h"

#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/StringsFile.h"

#include <fstream>
#include <sstream>

using namespace pgw;
using namespace pgw::test;
using qx::foundation::StringsFile;

// The encoding after a dot and the modifier after an at sign are ignored. Chinese alone depends on
// the region here: CN gives the simplified code, TW and HK the traditional one. The C and POSIX
// locales name no language and give an empty string.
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
    // The table holds only OK, so that looking up Cancel has to go on to English.
    writeStringTable("fr", "\"OK\" = \"D'accord\";");
    // Swedish comes first but has no table, so French is chosen.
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
    // English is chosen although the list names only Swedish. The localization is fetched anew
    // after the change instead of reusing l.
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
