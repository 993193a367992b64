// The output file-name builder and the file-name rule.
#include "TestEnvironment.h"

#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/FileNameQuery.h"

#include <gtest/gtest.h>

namespace pgw::test {
namespace {

class FileNameSettingTest : public FoundationTest {};

// 5 March 2024, 14:23:07.
std::tm worked() {
    // tm counts years from 1900 and months from 0, so 124 and 2 stand for March 2024.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 23;
    t.tm_sec = 7;
    return t;
}

struct NameCase {
    const char* freeName;
    bool rule;
    int32_t dateType; // -1 no date part
    int32_t digits;   // 0 no number part
    int32_t start;
    int32_t format;
    const char* expected;
};

// Date types 0, 1 and 2 put year, month and day in the orders 20240305, 03052024 and 05032024. The
// number follows an underscore and is padded to its digits: 1 with three digits gives _001, while
// 123 with two stays whole. With the rule off, date and number are ignored even when switched on,
// as in Report.pdf.
const NameCase kNames[] = {
    {"Memo", true, 0, 0, 1, 0, "Memo20240305142307.pdf"},
    {"", true, 1, 3, 1, 1, "03052024142307_001.tiff"},
    {"Doc", true, 2, 0, 1, 3, "Doc05032024142307.png"},
    {"Doc", true, -1, 1, 7, 2, "Doc_7.jpg"},
    {"Invoice", true, -1, 2, 123, 0, "Invoice_123.pdf"},
    {"Report", false, 1, 3, 5, 0, "Report.pdf"},
    {"Scan", false, 0, 0, 1, 4, "Scan.png"},
    {"Loc", true, 3, 0, 1, 0, "Loc20240305142307.pdf"}, // the English table's own form
};

TEST_F(FileNameSettingTest, TheBuilderJoinsFreeNameDateNumberAndExtension) {
    for (const NameCase& c : kNames) {
        OutputModel out;
        out.freeFileName.set(std::string(c.freeName));
        out.isUseFNSetting = c.rule;
        out.isAddDateTime = c.dateType >= 0;
        // A row without a date has -1 here; it is raised to 0 so that the model gets a valid type
        // although the date is off.
        out.dateTimeType = std::max(c.dateType, 0);
        out.isAddNumber = c.digits > 0;
        // The model counts from 0, so three digits are stored as 2. A row with 0 digits stores -1,
        // with the number switched off.
        out.digitType = c.digits - 1;
        out.startNum = c.start;
        out.fileFormatType = c.format;
        EXPECT_EQ(FileNameSettingCntlr::currentFileNameAt(&out, worked()), c.expected) << c.expected;
    }
    EXPECT_EQ(FileNameSettingCntlr::currentFileNameAt(nullptr, worked()), "");
}

TEST_F(FileNameSettingTest, TheInstalledBuilderAnswersTheQuery) {
    FileNameSettingCntlr::installFileNameQuery();
    OutputModel out;
    out.freeFileName.set(std::string("Report"));
    // With the rule off the name has no date, so the expected text does not depend on the clock.
    out.isUseFNSetting = false;
    EXPECT_EQ(FileNameQuery::currentFileNameOf(&out), "Report.pdf");
    // The builder is installed for the whole process and would otherwise stay for later tests.
    FileNameQuery::setCurrent(nullptr);
}

struct RuleCase {
    const char* freeName;
    bool rule, date, number;
    bool sheet;        // the sheet's own check, without an output
    const char* error; // nullptr: the rule is met
};

// The order of the checks shows where a name breaks two rules: "  .x/y" reports the dot, found
// behind the spaces, and not the slash. An empty name passes when a date is added, but a number
// alone is not enough.
const RuleCase kRules[] = {
    {".x", true, true, false, false, "Err_HeadCharDotFileName"},
    {"  .x/y", true, true, false, false, "Err_HeadCharDotFileName"}, // before any character test
    {"a/b", true, true, false, false, "Err_InValidFileName"},
    {"a:b", false, false, false, false, "Err_InValidFileName"},
    {"", true, false, true, false, "Err_NonFileNameOnlyNum"},
    {"  ", true, false, false, false, "Err_NonFileName"},
    {"", false, false, false, false, "Err_NonFileNameForJobScan"},
    {"", false, false, false, true, "Err_NonFileName"}, // the sheet counts the rule as on
    {"", true, true, false, false, nullptr},
    {"", true, true, false, true, nullptr},
    {"Scan 1", false, false, false, false, nullptr},
};

TEST_F(FileNameSettingTest, TheRuleRaisesItsFirstErrorInOrder) {
    for (const RuleCase& c : kRules) {
        OutputModel out;
        out.freeFileName.set(std::string(c.freeName));
        out.isUseFNSetting = c.rule;
        out.isAddDateTime = c.date;
        out.isAddNumber = c.number;
        // Stays empty when nothing is thrown, which matches a row whose error is nullptr.
        std::string raised;
        try {
            if (c.sheet)
                FileNameSettingCntlr::checkFileNameSetting(out, c.date, c.number);
            else
                FileNameSettingCntlr::checkFileNameSetting(out);
        } catch (const ErrorKey& e) {
            raised = e.name();
        }
        EXPECT_EQ(raised, c.error ? c.error : "") << "'" << c.freeName << "'";
    }
}

} // namespace
} // namespace pgw::test
