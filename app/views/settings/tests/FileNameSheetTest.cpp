// The file-name sheet: its live example, its digit rules and what OK and
// Cancel leave in the output.
#include "KD_FTextField.h"
#include "KdWindow.h"
#include "SettingsFixture.h"
#include "app/views/settings/FileNameSettingSheet.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "ui/ViewTag.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pgw::test {
namespace {

// 5 March 2024, 14:23:07.
std::tm worked() {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 124 is 2024 and 2 is March.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 23;
    t.tm_sec = 7;
    return t;
}

class FileNameSheetTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        parent_.resize(600, 400);
        parent_.show();
        // The fixed clock makes the date part of every preview 20240305142307 in year-first order,
        // whenever the tests run.
        sheet_.setClock(worked);
    }
    void TearDown() override {
        // The output is held while a sheet is being edited. A test that ends with the sheet open
        // is cancelled here, so no modal session outlives it.
        if (sheet_.tmpFileNameOutputModel())
            sheet_.closeFileNameSetting(FileNameSettingSheet::kCancel);
        turnRunLoop();
        SettingsTest::TearDown();
    }
    // Gives null for an unknown tag or another widget type, and the callers use the result
    // unchecked, so T must match what the sheet made.
    template <class T> T* control(int tag) {
        return dynamic_cast<T*>(qx::ui::itemInViewFromTag(sheet_.fileNameSettingPanel(), tag));
    }
    QString preview() { return control<QLabel>(FileNameSettingSheet::kPreview)->text(); }
    KD_FTextField* startField() { return control<KD_FTextField>(FileNameSettingSheet::kStartNumberField); }
    // Selecting first makes the first key replace the old number. The keys arrive one by one, so
    // the digit limit is applied after each of them.
    void typeStart(const QString& text) {
        startField()->selectAll();
        QTest::keyClicks(startField(), text);
    }
    // A whole text at once, as a paste gives it.
    void pasteStart(const QString& text) {
        // No key event is sent, so the sheet's change handler is called by hand.
        startField()->setText(text);
        sheet_.controlTextDidChange();
    }

    // Declared before the sheet and so destroyed after it; the sheet is shown over this window.
    KdWindow parent_;
    FileNameSettingSheet sheet_;
};

// One output and the name expected for it. The marks -1 and 0 switch a part off and never reach
// the model as they are.
struct PreviewCase {
    const char* freeName;
    bool rule;
    int32_t dateType; // -1: no date part
    int32_t digitType;
    int32_t start; // 0: no number part
    int32_t format;
    const char* expected;
};

TEST_F(FileNameSheetTest, ThePreviewShowsTheNameOfTheSheetsValues) {
    // In the second row digit type 2 means three digits, so start 1 becomes _001, and date type 1
    // puts the month first. Digit type 0 leaves 7 unpadded. The last row has date and number
    // switched on, but with the rule off the name is just the free name and the extension.
    const PreviewCase cases[] = {
        {"Memo", true, 0, 2, 0, 0, "Memo20240305142307.pdf"},
        {"", true, 1, 2, 1, 1, "03052024142307_001.tiff"},
        {"Doc", true, 2, 2, 0, 3, "Doc05032024142307.png"},
        {"Doc", true, -1, 0, 7, 2, "Doc_7.jpg"},
        {"Report", false, 0, 2, 5, 0, "Report.pdf"},
    };
    for (const auto& c : cases) {
        auto out = folderOutput(c.format, c.freeName);
        out->isUseFNSetting = c.rule;
        out->isAddDateTime = c.dateType >= 0;
        // Keeps the stored type a real row of the pop-up when the date part is off: -1 becomes 0.
        out->dateTimeType = std::max(0, c.dateType);
        out->isAddNumber = c.start > 0;
        out->digitType = c.digitType;
        out->startNum = std::max(1, c.start);
        sheet_.runModalFileNameSetting(&parent_, out);
        EXPECT_EQ(preview().toStdString(), c.expected) << c.expected;
        sheet_.closeFileNameSetting(FileNameSettingSheet::kCancel);
    }
}

TEST_F(FileNameSheetTest, ControlsFollowTheirBoxesAndTheExampleFollowsTheControls) {
    auto out = folderOutput(0, "Memo");
    out->isAddNumber = false;
    sheet_.runModalFileNameSetting(&parent_, out);
    EXPECT_TRUE(sheet_.fileNameSettingPanel()->isVisible());
    EXPECT_FALSE(startField()->isEnabled());
    // The box is changed without calling the sheet, so this also proves that the sheet listens to
    // its boxes.
    control<QCheckBox>(FileNameSettingSheet::kNumberBox)->setChecked(true);
    EXPECT_TRUE(startField()->isEnabled());
    EXPECT_EQ(preview(), "Memo20240305142307_001.pdf");
    control<QCheckBox>(FileNameSettingSheet::kDateTimeBox)->setChecked(false);
    EXPECT_FALSE(control<QWidget>(FileNameSettingSheet::kDateTimePopUp)->isEnabled());
    // The underscore belongs to the number part: it stays when the fourteen date and time digits
    // go.
    EXPECT_EQ(preview(), "Memo_001.pdf");
    EXPECT_FALSE(out->isAddNumber); // nothing reaches the output before OK
}

TEST_F(FileNameSheetTest, StartNumberKeepsWithinTheDigits) {
    auto out = folderOutput(0);
    // The start field is disabled without the number part, and a disabled field takes no keys.
    out->isAddNumber = true;
    out->digitType = 2;
    out->startNum = 123;
    sheet_.runModalFileNameSetting(&parent_, out);
    auto* digits = control<FileNameNumberPopUpButton>(FileNameSettingSheet::kDigitsPopUp);
    // Index 1 is the two-digit row, whose largest number is 99, so the stored 123 is cut to that.
    digits->setCurrentIndex(1);
    sheet_.changeFileNameSetting(digits);
    EXPECT_EQ(startField()->text(), "99");
    // Zero lies below the smallest start number and is raised to 1 as soon as it is typed.
    typeStart("0");
    EXPECT_EQ(startField()->text(), "1");
    typeStart("123"); // a third digit does not fit
    EXPECT_EQ(startField()->text(), "12");

    // Four digits leave room for the pasted text. Its leading zeros stay in the field and the
    // preview, while the output stores the plain integer 42.
    digits->setCurrentIndex(3);
    sheet_.changeFileNameSetting(digits);
    pasteStart("0042");
    EXPECT_EQ(startField()->text(), "0042");
    EXPECT_EQ(preview(), "Scan20240305142307_0042.pdf");
    sheet_.closeFileNameSetting(FileNameSettingSheet::kOK);
    EXPECT_EQ(out->startNum, 42);
    EXPECT_EQ(out->digitType, 3);
    EXPECT_EQ(sheet_.tmpFileNameOutputModel(), nullptr);
}

TEST_F(FileNameSheetTest, OkRefusesANameTheRuleRefusesAndStoresNothing) {
    struct Case {
        const char* name;
        bool date, number;
        const char* error; // none: accepted
    };
    // A date alone is enough for a name, as the last row shows, but a number alone is not. A
    // leading dot and a slash are refused even with the date added.
    const Case cases[] = {
        {"", false, true, "Err_NonFileNameOnlyNum"},
        {"", false, false, "Err_NonFileName"},
        {".hidden", true, false, "Err_HeadCharDotFileName"},
        {"a/b", true, false, "Err_InValidFileName"},
        {"", true, false, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh presenter for each row, so shownErrors() holds the errors of this row alone.
        alerts_ = std::make_shared<HeadlessAlertPresenter>();
        AlertPresenter::setCurrent(alerts_);
        auto out = folderOutput(0, c.name);
        // The output starts with the date on. The first two rows switch the box off, so finding
        // the flag still true after the refusal shows that nothing was stored.
        out->isAddDateTime = true;
        out->isAddNumber = false;
        sheet_.runModalFileNameSetting(&parent_, out);
        control<QCheckBox>(FileNameSettingSheet::kDateTimeBox)->setChecked(c.date);
        control<QCheckBox>(FileNameSettingSheet::kNumberBox)->setChecked(c.number);
        sheet_.closeFileNameSetting(FileNameSettingSheet::kOK);
        if (c.error) {
            EXPECT_EQ(shownErrors(), (std::vector<std::string>{c.error})) << c.name;
            // A refused OK keeps the sheet's hold on the output so the user can correct the name;
            // Cancel below lets it go before the next row.
            EXPECT_EQ(sheet_.tmpFileNameOutputModel(), out);
            EXPECT_TRUE(out->isAddDateTime);
            sheet_.closeFileNameSetting(FileNameSettingSheet::kCancel);
        } else {
            EXPECT_TRUE(shownErrors().empty());
            EXPECT_EQ(sheet_.tmpFileNameOutputModel(), nullptr);
        }
    }
}

TEST_F(FileNameSheetTest, OkDoesNotAskForANameWhenTheRuleIsOff) {
    auto out = folderOutput(0, "");
    // The free name is left empty on purpose: with the rule off, OK must close without an error
    // panel.
    out->isUseFNSetting = false;
    sheet_.runModalFileNameSetting(&parent_, out);
    sheet_.closeFileNameSetting(FileNameSettingSheet::kOK);
    EXPECT_TRUE(shownErrors().empty());
}

TEST_F(FileNameSheetTest, CancelLeavesTheOutputAsItWas) {
    auto out = folderOutput(1, "Doc");
    out->isAddDateTime = true;
    out->dateTimeType = 1;
    out->isAddNumber = false;
    out->digitType = 2;
    out->startNum = 5;
    sheet_.runModalFileNameSetting(&parent_, out);
    // Every control is moved to a value the output does not have, such as date type 1 to 2 and
    // start 5 to 77, so a write that slipped through would show. The number box goes on before the
    // typing because it enables the field.
    control<QCheckBox>(FileNameSettingSheet::kDateTimeBox)->setChecked(false);
    control<QCheckBox>(FileNameSettingSheet::kNumberBox)->setChecked(true);
    control<KdSettingPopUpButton>(FileNameSettingSheet::kDateTimePopUp)->selectItemWithTag(2);
    control<KdSettingPopUpButton>(FileNameSettingSheet::kDigitsPopUp)->selectItemWithTag(4);
    typeStart("77");
    sheet_.closeFileNameSetting(FileNameSettingSheet::kCancel);
    // The panel may still be closing when the call returns, so its visibility is read after a turn
    // of the run loop.
    turnRunLoop();
    EXPECT_FALSE(sheet_.fileNameSettingPanel()->isVisible());
    EXPECT_TRUE(out->isAddDateTime);
    EXPECT_EQ(out->dateTimeType, 1);
    EXPECT_FALSE(out->isAddNumber);
    EXPECT_EQ(out->digitType, 2);
    EXPECT_EQ(out->startNum, 5);
}

} // namespace
} // namespace pgw::test
