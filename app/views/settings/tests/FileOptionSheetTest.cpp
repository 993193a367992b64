// The file-option sheets: page grouping, PDF/A with the recognition
// languages, the compression level, and what reaches the output.
#include "KD_FTextField.h"
#include "KdWindow.h"
#include "SettingsFixture.h"
#include "app/views/settings/FileOptionSettingCntlr.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "ui/ViewTag.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace pgw::test {
namespace {

using Sheet = FileOptionSettingCntlr;

class FileOptionSheetTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        parent_.resize(600, 500);
        parent_.show();
    }
    void TearDown() override {
        // Either sheet may still be open when a test ends early. The compression sheet is closed
        // first because it can lie over the PDF one.
        if (sheet_.tmpFileOptionOutputModel()) {
            sheet_.closeCompSetting(Sheet::kCompCancel);
            sheet_.closePdfTiffSetting(Sheet::kCancel);
        }
        turnRunLoop();
        SettingsTest::TearDown();
    }
    // Looks in the PDF/TIFF panel first and in the compression panel only when the tag is not
    // there. Null if the tag or the type does not match, which most callers do not check.
    template <class T> T* control(int tag) {
        QWidget* w = qx::ui::itemInViewFromTag(sheet_.pdfTiffSettingPanel(), tag);
        if (!w)
            w = qx::ui::itemInViewFromTag(sheet_.compSettingPanel(), tag);
        return dynamic_cast<T*>(w);
    }
    KD_FTextField* countField() { return control<KD_FTextField>(Sheet::kPageCountField); }
    PDFOCRLangPopUpButton* ocrPopUp() { return control<PDFOCRLangPopUpButton>(Sheet::kOCRLangPopUp); }

    KdWindow parent_;
    Sheet sheet_;
};

// Field, stepper and radios describe one choice: changing the number by key or by step must update
// the other controls.
TEST_F(FileOptionSheetTest, PageCountStaysWithinOneTo9999AndPicksTheSplitRadio) {
    auto out = folderOutput(0);
    sheet_.runModalFileOptionSetting(&parent_, out);
    auto* split = control<QRadioButton>(Sheet::kSplitRadio);
    EXPECT_FALSE(split->isChecked());
    countField()->selectAll();
    // Zero is raised to 1 at once, and typing a count is enough to move the choice from all pages
    // to the split.
    QTest::keyClicks(countField(), "0");
    EXPECT_EQ(countField()->text(), "1");
    EXPECT_TRUE(split->isChecked());
    EXPECT_FALSE(control<QRadioButton>(Sheet::kAllPagesRadio)->isChecked());
    countField()->selectAll();
    // The fifth digit would pass 9999 and is dropped, leaving 1234.
    QTest::keyClicks(countField(), "12345");
    EXPECT_EQ(countField()->text(), "1234");
    auto* stepper = control<QSpinBox>(Sheet::kPageCountStepper);
    EXPECT_EQ(stepper->value(), 1234);
    stepper->setValue(9999);
    // Already at the upper end, so the step changes nothing.
    stepper->stepUp();
    EXPECT_EQ(countField()->text(), "9999");

    // Moves the choice away from the split, so that the next step has something to put back.
    sheet_.changeMultiRdBtn(control<QRadioButton>(Sheet::kAllPagesRadio));
    stepper->stepDown(); // stepping picks the split radio again
    EXPECT_TRUE(split->isChecked());
    sheet_.closePdfTiffSetting(Sheet::kOK);
    // Type 1 is the split, and the single step down from 9999 gives 9998.
    EXPECT_EQ(out->fileOp_MultiType_PDF, 1);
    EXPECT_EQ(out->multiPageNum_PDF, 9998);
}

TEST_F(FileOptionSheetTest, PdfAKeepsOnlyItsLanguages) {
    auto out = folderOutput(0);
    out->isPDFA = false;
    out->isAddOCR = true;
    // Language 1 is offered for a plain PDF but lies outside the set for PDF/A, which is 2 to 7
    // and 10.
    out->fileOp_OCRLangType = 1;
    sheet_.runModalFileOptionSetting(&parent_, out);
    EXPECT_EQ(ocrPopUp()->count(), 13);
    EXPECT_EQ(ocrPopUp()->selectedTag(), 1);
    // A real click sends both toggled and clicked; setChecked would send toggled alone.
    QTest::mouseClick(control<QCheckBox>(Sheet::kPDFABox), Qt::LeftButton);
    ASSERT_EQ(shownErrors().size(), 1u);
    // rfind from position 0 tests for a prefix: the message key must come first, and what follows
    // the space is left open.
    EXPECT_EQ(shownErrors()[0].rfind("Err_NotCreatePdfAFromOCRLang ", 0), 0u);
    EXPECT_EQ(ocrPopUp()->itemTags(), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 10}));
    // The old choice has left the menu, so the selection falls to 2, English, the first language
    // that remains.
    EXPECT_EQ(ocrPopUp()->selectedTag(), 2);
    sheet_.closePdfTiffSetting(Sheet::kOK);
    EXPECT_TRUE(out->isPDFA);
    EXPECT_EQ(out->fileOp_OCRLangType, 2);
}

TEST_F(FileOptionSheetTest, WithoutRecognitionTheLanguagesStayWholeAndTheChoiceIsKept) {
    auto out = folderOutput(0);
    // PDF/A limits the languages only while text is recognised. With recognition off the menu
    // keeps all 13 rows, no error appears, and the stored language 1 survives OK although PDF/A
    // excludes it.
    out->isPDFA = true;
    out->isAddOCR = false;
    out->fileOp_OCRLangType = 1;
    sheet_.runModalFileOptionSetting(&parent_, out);
    EXPECT_FALSE(ocrPopUp()->isEnabled());
    EXPECT_EQ(ocrPopUp()->count(), 13);
    EXPECT_TRUE(shownErrors().empty());
    sheet_.closePdfTiffSetting(Sheet::kOK);
    EXPECT_EQ(out->fileOp_OCRLangType, 1);
    EXPECT_FALSE(out->isAddOCR);
}

TEST_F(FileOptionSheetTest, TheDetailLevelReachesThePdfOnlyWithTheSheetsOk) {
    auto out = folderOutput(0);
    // The level passes through two stages: the compression sheet's OK puts 5 in the sheet's
    // temporary value, and the PDF sheet's OK alone writes it to the output. Cancelling the PDF
    // sheet therefore drops 5 and leaves 3.
    out->compRate_PDF = 3;
    sheet_.runModalFileOptionSetting(&parent_, out);
    sheet_.runModalCompSetting();
    EXPECT_TRUE(sheet_.compSettingPanel()->isVisible());
    control<QSlider>(Sheet::kCompLevel)->setValue(5);
    sheet_.closeCompSetting(Sheet::kCompOK);
    EXPECT_EQ(sheet_.tmpCompRate_PDF(), 5);
    EXPECT_EQ(out->compRate_PDF, 3);
    sheet_.closePdfTiffSetting(Sheet::kCancel);
    EXPECT_EQ(out->compRate_PDF, 3);

    // The second round opens on the same output and confirms both sheets, so 1 arrives.
    sheet_.runModalFileOptionSetting(&parent_, out);
    sheet_.runModalCompSetting();
    control<QSlider>(Sheet::kCompLevel)->setValue(1);
    sheet_.closeCompSetting(Sheet::kCompOK);
    sheet_.closePdfTiffSetting(Sheet::kOK);
    EXPECT_EQ(out->compRate_PDF, 1);
}

TEST_F(FileOptionSheetTest, EachFormatGetsItsSheet) {
    // JPEG has no page or PDF/A options, so the compression sheet opens by itself. With no sheet
    // beneath it, its OK writes straight to the output and ends the edit.
    auto jpeg = folderOutput(2);
    jpeg->compRate_JPEG = 3;
    sheet_.runModalFileOptionSetting(&parent_, jpeg);
    EXPECT_TRUE(sheet_.compSettingPanel()->isVisible());
    EXPECT_FALSE(sheet_.pdfTiffSettingPanel()->isVisible());
    control<QSlider>(Sheet::kCompLevel)->setValue(4);
    sheet_.closeCompSetting(Sheet::kCompOK);
    EXPECT_EQ(jpeg->compRate_JPEG, 4);
    EXPECT_EQ(sheet_.tmpFileOptionOutputModel(), nullptr);
    turnRunLoop();

    // PNG has no options: no sheet opens and no output is held, so there is nothing to close
    // afterwards.
    auto png = folderOutput(3);
    sheet_.runModalFileOptionSetting(&parent_, png);
    EXPECT_FALSE(sheet_.pdfTiffSettingPanel()->isVisible());
    EXPECT_FALSE(sheet_.compSettingPanel()->isVisible());
    EXPECT_EQ(sheet_.tmpFileOptionOutputModel(), nullptr);

    auto pdf = folderOutput(0);
    sheet_.runModalFileOptionSetting(&parent_, pdf);
    // The height of the full PDF sheet, measured while it is open, is the yardstick for the TIFF
    // sheet, which hides the PDF/A and language controls and shrinks.
    const int pdfHeight = sheet_.pdfTiffSettingPanel()->height();
    sheet_.closePdfTiffSetting(Sheet::kCancel);
    turnRunLoop();

    auto tiff = folderOutput(1);
    tiff->multiPageNum_TIFF = 4;
    tiff->fileOp_MultiType_TIFF = 1;
    tiff->isPDFA = false;
    sheet_.runModalFileOptionSetting(&parent_, tiff);
    EXPECT_LT(sheet_.pdfTiffSettingPanel()->height(), pdfHeight);
    EXPECT_FALSE(control<QWidget>(Sheet::kPDFABox)->isVisible());
    EXPECT_FALSE(control<QWidget>(Sheet::kOCRLangPopUp)->isVisible());
    EXPECT_EQ(countField()->text(), "4");
    control<QCheckBox>(Sheet::kPDFABox)->setChecked(true); // hidden: not stored
    // A call without a sender must choose all pages: the type goes from 1 to 0, while the count 4
    // stays stored for a later split.
    sheet_.changeMultiRdBtn(nullptr);
    sheet_.closePdfTiffSetting(Sheet::kOK);
    EXPECT_EQ(tiff->fileOp_MultiType_TIFF, 0);
    EXPECT_EQ(tiff->multiPageNum_TIFF, 4);
    EXPECT_FALSE(tiff->isPDFA);
}

} // namespace
} // namespace pgw::test
