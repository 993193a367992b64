/*
 * Fills, lays out and reads back two reusable windows, one for PDF and TIFF options and one for
 * the compression level. runModalFileOptionSetting keeps the caller's output in edited_, copies
 * its values into the controls, widens the window to the localized texts and opens it. Control
 * signals then change the widgets and compRatePDF_, while the output itself waits for an OK. The
 * close methods write back on OK, drop edited_ and close the window; for PDF the level first stops
 * in compRatePDF_ until the outer sheet is confirmed. A null edited_ makes both close methods
 * return at once.
 */
#include "app/views/settings/FileOptionSettingCntlr.h"

#include "KD_FTextField.h"
#include "KdButton.h"
#include "KdWindow.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "app/views/settings/SettingVocabulary.h"
#include "app/views/settings/SheetParts.h"
#include "ui/ViewTag.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace pgw {

namespace {

using sheet::kBoxChrome;
using sheet::kButtonHeight;
using sheet::kButtonWidth;
using sheet::kDigitChars;
using sheet::kMargin;

constexpr int kOptionSheetWidth = 440;
constexpr int kControlHeight = 24;
constexpr int kCountFieldWidth = 56;
constexpr int kStepperWidth = 22;
// The PDF-only rows (PDF/A, compression, recognised text) sit between the
// grouping rows and the separator above the buttons; TIFF leaves them out.
constexpr int kPdfBlockTop = 108;
// The last row inside the block starts 80 below its top and is 24 high, so it ends at 104 of these
// 112; another row needs a larger value here.
constexpr int kPdfBlockHeight = 112;
constexpr int kCompSheetWidth = 380;
constexpr int kCompSheetHeight = 168;
// Compression levels: 1 the best quality; the models start at 3.
constexpr int kCompLevelBest = 1;
constexpr int kCompLevelSmallest = 5;
constexpr int kPageCountChars = 4;

// The cast is unchecked, so the widget must really be a QAbstractButton; sheet::button hands its
// buttons back as plain QWidget pointers. With receiver as the context, Qt drops the connection
// when the receiver is destroyed, so fn cannot run on a dead controller.
void connectClick(QWidget* button, QObject* receiver, std::function<void()> fn) {
    QObject::connect(static_cast<QAbstractButton*>(button), &QAbstractButton::clicked, receiver,
                     [fn = std::move(fn)] { fn(); });
}

} // namespace

// Both windows get the controller's own parent, not the controller, so their lifetimes are
// separate and the QPointer members turn null if the parent deletes them first. Widgets are built
// first, signals are connected next, and the starting values come last.
FileOptionSettingCntlr::FileOptionSettingCntlr(QWidget* parent)
    : QObject(parent), pdfTiff_(new KdWindow(parent)), comp_(new KdWindow(parent)) {
    QWidget* v = pdfTiff_;
    title_ = sheet::label(v, kTitle, {}, QRect(kMargin, 14, 400, 20));
    allRadio_ = sheet::radio(v, kAllPagesRadio, sheet::text("Multi_AllPage"), QRect());
    splitRadio_ = sheet::radio(v, kSplitRadio, sheet::text("Multi_PartPage"), QRect());
    countField_ = new KD_FTextField(v);
    qx::ui::setTag(countField_, kPageCountField);
    countField_->setValidCharsInString(QString::fromLatin1(kDigitChars));
    countField_->setValidLength(kPageCountChars);
    stepper_ = new QSpinBox(v);
    qx::ui::setTag(stepper_, kPageCountStepper);
    // The same limits as the clamp in setPageCount, so the arrows and the typed field agree on the
    // range.
    stepper_->setRange(1, kMaxPageCount);
    // Only the arrows: the field beside it shows the number.
    if (auto* text = stepper_->findChild<QLineEdit*>())
        text->setVisible(false);
    pdfaBox_ = sheet::checkBox(v, kPDFABox, sheet::text("PDFType_Title"), QRect());
    compLabel_ = sheet::label(v, kCompLabel, sheet::text("Compress_Title"), QRect());
    compPopUp_ = new PDFCompPopUpButton(v);
    qx::ui::setTag(compPopUp_, kCompPopUp);
    compDetail_ = sheet::button(v, kCompDetail, sheet::text("Compress_DetailBtn"), QRect(), false);
    static_cast<KdButton*>(compDetail_)->setKeyEquivalent({});
    ocrBox_ = sheet::checkBox(v, kOCRBox, sheet::text("OCRLang_AddBtn"), QRect());
    ocrPopUp_ = new PDFOCRLangPopUpButton(v);
    qx::ui::setTag(ocrPopUp_, kOCRLangPopUp);
    separator_ = new QFrame(v);
    separator_->setFrameShape(QFrame::HLine);
    separator_->setFrameShadow(QFrame::Sunken);
    cancel_ = sheet::button(v, kCancel, sheet::text("Cancel"), QRect(), false);
    ok_ = sheet::button(v, kOK, sheet::text("OK"), QRect(), true);

    QWidget* c = comp_;
    compTitle_ = sheet::label(c, kCompTitle, sheet::text("Compress_String"), QRect(kMargin, 14, 340, 20));
    level_ = new QSlider(Qt::Horizontal, c);
    qx::ui::setTag(level_, kCompLevel);
    level_->setRange(kCompLevelBest, kCompLevelSmallest);
    level_->setInvertedAppearance(true); // the smallest files on the left, as the scale reads
    level_->setTickPosition(QSlider::TicksBelow);
    level_->setTickInterval(1);
    level_->setPageStep(1);
    const char* scaleKeys[] = {"Compress_5_String", "Compress_3_String", "Compress_1_String"};
    // The tags count on from kCompScaleLow, giving 205 to 207. On the inverted slider label 0
    // (level 5) belongs to the left end, label 1 (level 3) to the middle and label 2 (level 1) to
    // the right end.
    for (int i = 0; i < 3; ++i)
        scale_[i] = sheet::label(c, kCompScaleLow + i, sheet::text(scaleKeys[i]), QRect());
    compCancel_ = sheet::button(c, kCompCancel, sheet::text("Cancel"), QRect(), false);
    compOK_ = sheet::button(c, kCompOK, sheet::text("OK"), QRect(), true);

    // clicked comes from the user's clicks and not from setChecked, and textEdited not from
    // setText, so the handlers can set these widgets without calling themselves again.
    // valueChanged of the stepper does follow setValue, which is why setPageCount blocks it.
    connect(allRadio_, &QRadioButton::clicked, this, [this] { changeMultiRdBtn(allRadio_); });
    connect(splitRadio_, &QRadioButton::clicked, this, [this] { changeMultiRdBtn(splitRadio_); });
    connect(countField_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(countField_, &QLineEdit::editingFinished, this, [this] { changeMultiValue(countField_); });
    connect(stepper_, &QSpinBox::valueChanged, this, [this] { changeMultiValue(stepper_); });
    connect(pdfaBox_, &QCheckBox::clicked, this, [this] { changePDFType(); });
    connect(ocrBox_, &QCheckBox::clicked, this, [this] { changeAddOCR(); });
    connectClick(compDetail_, this, [this] { runModalCompSetting(); });
    connectClick(cancel_, this, [this] { closePdfTiffSetting(kCancel); });
    connectClick(ok_, this, [this] { closePdfTiffSetting(kOK); });
    connectClick(compCancel_, this, [this] { closeCompSetting(kCompCancel); });
    connectClick(compOK_, this, [this] { closeCompSetting(kCompOK); });

    // The sheet starts with every page in one file.
    changeMultiRdBtn(nullptr);
    setPageCount(1);
    // Laid out once as PDF to record the height: the block ends at 108 + 112 = 220, so the buttons
    // start at 238. Without the block they start at 126, hence a TIFF rectangle that is 112 less
    // high.
    layoutOptionSheet(true);
    initPdfWinRc_ = pdfTiff_->geometry();
    initTiffWinRc_ = initPdfWinRc_;
    initTiffWinRc_.setHeight(initPdfWinRc_.height() - kPdfBlockHeight);
    comp_->resize(kCompSheetWidth, kCompSheetHeight);
    adjustLayoutInComp();
}

// A window that still has a parent is left for that parent to delete; one without is deleted here.
// The null test covers a window that went before the controller.
FileOptionSettingCntlr::~FileOptionSettingCntlr() {
    for (KdWindow* w : {pdfTiff_.data(), comp_.data()}) {
        if (w && !w->parent())
            delete w;
    }
}

// The width is at least 440 and otherwise the window's current one, so a widened window stays
// wide. The PDF rows are placed from the block's top in either format; y moves past them only for
// PDF, and the separator, the buttons and the window's height follow from y.
void FileOptionSettingCntlr::layoutOptionSheet(bool isPDF) {
    const int w = std::max(pdfTiff_->width(), kOptionSheetWidth);
    title_->setGeometry(kMargin, 14, w - 2 * kMargin, 20);
    allRadio_->setGeometry(kMargin, 44, sheet::textWidth(allRadio_) + kBoxChrome, kControlHeight);
    const int splitWidth = sheet::textWidth(splitRadio_) + kBoxChrome;
    splitRadio_->setGeometry(kMargin, 74, splitWidth, kControlHeight);
    countField_->setGeometry(kMargin + splitWidth + 8, 74, kCountFieldWidth, kControlHeight);
    stepper_->setGeometry(countField_->x() + kCountFieldWidth + 4, 72, kStepperWidth, kControlHeight + 4);

    int y = kPdfBlockTop;
    pdfaBox_->setGeometry(kMargin, y + 8, sheet::textWidth(pdfaBox_) + kBoxChrome, kControlHeight);
    const int compX = kMargin + sheet::textWidth(compLabel_) + 10;
    compLabel_->setGeometry(kMargin, y + 44, compX - kMargin, kControlHeight);
    compPopUp_->sizeToFitTitles();
    compPopUp_->move(compX, y + 42);
    compDetail_->setGeometry(compPopUp_->x() + compPopUp_->width() + 8, y + 40,
                             sheet::textWidth(compDetail_) + 32, kButtonHeight);
    const int ocrWidth = sheet::textWidth(ocrBox_) + kBoxChrome;
    ocrBox_->setGeometry(kMargin, y + 80, ocrWidth, kControlHeight);
    ocrPopUp_->sizeToFitTitles();
    ocrPopUp_->move(kMargin + ocrWidth + 8, y + 78);
    if (isPDF)
        y += kPdfBlockHeight;
    for (QWidget* pdfOnly :
         std::initializer_list<QWidget*>{pdfaBox_, compLabel_, compPopUp_, compDetail_, ocrBox_, ocrPopUp_})
        pdfOnly->setVisible(isPDF);
    separator_->setGeometry(kMargin, y + 4, w - 2 * kMargin, 2);
    ok_->setGeometry(w - kMargin - kButtonWidth, y + 18, kButtonWidth, kButtonHeight);
    cancel_->setGeometry(ok_->x() - 12 - kButtonWidth, y + 18, kButtonWidth, kButtonHeight);
    pdfTiff_->resize(w, y + 18 + kButtonHeight + 16);
}

// Takes the widest row, starting from the current width so that the window does not shrink. The
// compression row is measured by the detail button's right edge, so layoutOptionSheet must have
// placed it beforehand, with the current texts. The second layout is needed because separator and
// buttons hang on the right edge.
void FileOptionSettingCntlr::adjustLayoutInPDF() {
    const double needed =
        std::max<double>({double(pdfTiff_->width()), sheet::textWidth(title_) + 10.0 + 40.0,
                          sheet::textWidth(allRadio_) + 10.0 + 20.0 + 40.0,
                          sheet::textWidth(splitRadio_) + 32.0 + 10.0 + 20.0 + 8.0 + kCountFieldWidth + 8.0 +
                              kStepperWidth + 20.0,
                          compDetail_->x() + compDetail_->width() + 10.0 + 40.0 - kMargin,
                          sheet::textWidth(ocrBox_) + 10.0 + 20.0 + 40.0 + ocrPopUp_->width(),
                          kButtonWidth + 12.0 + kButtonWidth + 40.0});
    sheet::widenTo(pdfTiff_, needed);
    layoutOptionSheet(true);
}

// The same measure without the PDF rows, so a long text in a hidden row does not widen the TIFF
// sheet.
void FileOptionSettingCntlr::adjustLayoutInTIFF() {
    const double needed = std::max<double>({double(pdfTiff_->width()), sheet::textWidth(title_) + 10.0 + 40.0,
                                            sheet::textWidth(allRadio_) + 10.0 + 20.0 + 40.0,
                                            sheet::textWidth(splitRadio_) + 32.0 + 10.0 + 20.0 + 8.0 +
                                                kCountFieldWidth + 8.0 + kStepperWidth + 20.0,
                                            kButtonWidth + 12.0 + kButtonWidth + 40.0});
    sheet::widenTo(pdfTiff_, needed);
    layoutOptionSheet(false);
}

void FileOptionSettingCntlr::adjustLayoutInComp() {
    double needed = std::max<double>({double(comp_->width()), sheet::textWidth(compTitle_) + 10.0 + 40.0,
                                      kButtonWidth + 12.0 + kButtonWidth + 40.0});
    const int levelRight = kMargin + 240;
    // levelRight contains 240 and the sum takes 240 away again, so a label asks for its text width
    // plus kMargin plus 48; a text of 100 pixels asks for kMargin + 148.
    for (QLabel* label : scale_)
        needed = std::max(needed, sheet::textWidth(label) + levelRight + 18.0 + 10.0 + 20.0 - 240.0);
    sheet::widenTo(comp_, needed);
    const int w = comp_->width();
    compTitle_->setGeometry(kMargin, 14, w - 2 * kMargin, 20);
    level_->setGeometry(kMargin + 10, 48, w - 2 * kMargin - 20, 28);
    const int span = level_->width();
    // The centres lie at the start, middle and end of the slider: with x 30 and width 300 they are
    // 30, 180 and 330. The clamp keeps the outer labels 4 pixels inside the window, and std::clamp
    // needs the window to be at least tw + 8 wide.
    for (int i = 0; i < 3; ++i) {
        const int tw = sheet::textWidth(scale_[i]) + 6;
        const int centre = level_->x() + span * i / 2;
        scale_[i]->setGeometry(std::clamp(centre - tw / 2, 4, w - tw - 4), 80, tw, 18);
    }
    compOK_->setGeometry(w - kMargin - kButtonWidth, kCompSheetHeight - 16 - kButtonHeight, kButtonWidth,
                         kButtonHeight);
    compCancel_->setGeometry(compOK_->x() - 12 - kButtonWidth, compOK_->y(), kButtonWidth, kButtonHeight);
}

// The order matters: both init methods read edited_, and the adjust methods measure the titles
// that initFileOptionCntlr has just set. A format with no sheet drops the output again, so that
// nothing stays held without a window to close.
void FileOptionSettingCntlr::runModalFileOptionSetting(KdWindow* parent,
                                                       std::shared_ptr<OutputModel> output) {
    if (!parent || !output)
        return;
    edited_ = std::move(output);
    initFileOptionWindow();
    initFileOptionCntlr();
    KdWindow* shown = nullptr;
    switch (edited_->fileFormatType) {
    case 0:
        adjustLayoutInPDF();
        shown = pdfTiff_;
        break;
    case 1:
        adjustLayoutInTIFF();
        shown = pdfTiff_;
        break;
    case vocab::kFileFormatJPEG:
        adjustLayoutInComp();
        shown = comp_;
        break;
    default:
        edited_.reset(); // PNG has no options
        return;
    }
    sheet::open(shown, parent, true);
}

void FileOptionSettingCntlr::initFileOptionWindow() {
    if (edited_->fileFormatType == 0) {
        layoutOptionSheet(true);
        pdfTiff_->resize(pdfTiff_->width(), initPdfWinRc_.height());
    } else if (edited_->fileFormatType == 1) {
        layoutOptionSheet(false);
        pdfTiff_->resize(pdfTiff_->width(), initTiffWinRc_.height());
    }
}

// Copies the output's values into the widgets without changing the output. The compression window
// serves JPEG and PDF alike, so its title is set anew for each of them.
void FileOptionSettingCntlr::initFileOptionCntlr() {
    const OutputModel& out = *edited_;
    switch (out.fileFormatType) {
    case vocab::kFileFormatJPEG:
        comp_->setWindowTitle(sheet::text("JPEG_WindowTitle"));
        // QSlider bounds the value to its range of 1 to 5, so a stored rate of 7 would show as 5,
        // and OK would then write 5.
        level_->setValue(out.compRate_JPEG);
        break;
    case 0:
        pdfTiff_->setWindowTitle(sheet::text("PDF_WindowTitle"));
        comp_->setWindowTitle(sheet::text("Comp_WindowTitle"));
        title_->setText(sheet::text("Multi_PDF_Title"));
        selectCellAtRowMultiRdBtn(out.fileOp_MultiType_PDF);
        // Sets the stepper with its signal blocked; otherwise changeMultiValue would run and
        // switch the row chosen just above to the split one.
        setPageCount(out.multiPageNum_PDF);
        pdfaBox_->setChecked(out.isPDFA);
        compPopUp_->selectItemWithTag(out.fileOp_CompType);
        compRatePDF_ = out.compRate_PDF;
        level_->setValue(compRatePDF_);
        ocrBox_->setChecked(out.isAddOCR);
        // Without recognised text the list stays whole whatever PDF/A says.
        ocrPopUp_->setEnabled(out.isAddOCR);
        // The PDF/A box must already show the output's value, since the rebuild reads it. This
        // call hands over the output's language, while the next one takes the list's current
        // selection; in the other order it would start from what the previous opening left there.
        updateOCRLangCntlrWithOCRLangType(out.fileOp_OCRLangType);
        updateOCRCntlr(out.isAddOCR);
        break;
    case 1:
        pdfTiff_->setWindowTitle(sheet::text("TIFF_WindowTitle"));
        title_->setText(sheet::text("Multi_TIFF_Title"));
        selectCellAtRowMultiRdBtn(out.fileOp_MultiType_TIFF);
        setPageCount(out.multiPageNum_TIFF);
        break;
    default:
        break;
    }
}

// Sibling radio buttons are exclusive by default in Qt, and the checked one cannot be unchecked
// directly. Going from split to all, the first call therefore has no effect and the second,
// checking allRadio_, clears splitRadio_.
void FileOptionSettingCntlr::selectCellAtRowMultiRdBtn(int row) {
    row = std::clamp(row, 0, 1);
    splitRadio_->setChecked(row == 1);
    allRadio_->setChecked(row == 0);
}

int FileOptionSettingCntlr::selectedRowMultiRdBtn() const {
    if (allRadio_->isChecked())
        return 0;
    return splitRadio_->isChecked() ? 1 : 0;
}

// Any sender other than the split button selects row 0, which is why the constructor can pass
// null.
void FileOptionSettingCntlr::changeMultiRdBtn(QObject* sender) {
    selectCellAtRowMultiRdBtn(sender == splitRadio_ ? 1 : 0);
}

// Keeps field and stepper on one number within 1 to 9999: 0 gives 1 and 12000 gives 9999. The text
// is replaced only when it differs, so a valid number being typed keeps its cursor position.
void FileOptionSettingCntlr::setPageCount(int32_t count) {
    count = std::clamp(count, 1, kMaxPageCount);
    const QSignalBlocker quiet(stepper_);
    stepper_->setValue(count);
    if (countField_->text() != QString::number(count))
        countField_->setText(QString::number(count));
}

// Changing the number by field or arrows also means the user wants split files, so row 1 is
// selected whichever sender it was.
void FileOptionSettingCntlr::changeMultiValue(QObject* sender) {
    if (sender == countField_)
        setPageCount(sheet::intValue(countField_));
    else if (sender == stepper_)
        setPageCount(stepper_->value());
    selectCellAtRowMultiRdBtn(1);
}

// Runs on each edit, so the clamp works while the user types: an entry read as 0 turns into 1
// straight away.
void FileOptionSettingCntlr::controlTextDidChange() {
    selectCellAtRowMultiRdBtn(1);
    changeMultiValue(countField_);
}

void FileOptionSettingCntlr::changeAddOCR() {
    updateOCRCntlr(ocrBox_->isChecked());
}

// The list is rebuilt only when it is switched on; switching it off leaves its entries and
// selection in place.
void FileOptionSettingCntlr::updateOCRCntlr(bool enabled) {
    ocrPopUp_->setEnabled(enabled);
    if (enabled)
        updateOCRLangCntlr();
}

void FileOptionSettingCntlr::changePDFType() {
    updateOCRLangCntlr();
}

// Carries the current language over into the rebuilt list, or English when nothing is selected.
void FileOptionSettingCntlr::updateOCRLangCntlr() {
    updateOCRLangCntlrWithOCRLangType(ocrPopUp_->selectedTag().value_or(vocab::kOCRLangEnglish));
}

void FileOptionSettingCntlr::updateOCRLangCntlrWithOCRLangType(int32_t language) {
    ocrPopUp_->remakeMenuList(pdfaBox_->isChecked(), language);
}

// The slider restarts from compRatePDF_ each time, so a move that was cancelled earlier does not
// show up again.
void FileOptionSettingCntlr::runModalCompSetting() {
    level_->setValue(compRatePDF_);
    adjustLayoutInComp();
    sheet::open(comp_, pdfTiff_, false);
}

void FileOptionSettingCntlr::release() {
    edited_.reset();
}

// On OK the widgets are read into the shared output before release() drops it. A second click
// finds edited_ null and returns. Where a popup has no selection, value_or keeps the output's
// former value.
void FileOptionSettingCntlr::closePdfTiffSetting(int tag) {
    if (!edited_ || (tag != kOK && tag != kCancel))
        return;
    if (tag == kOK) {
        OutputModel& out = *edited_;
        if (out.fileFormatType == 0) {
            out.fileOp_MultiType_PDF = selectedRowMultiRdBtn();
            out.multiPageNum_PDF = std::clamp(sheet::intValue(countField_), 1, kMaxPageCount);
            out.isPDFA = pdfaBox_->isChecked();
            out.fileOp_CompType = compPopUp_->selectedTag().value_or(out.fileOp_CompType);
            out.compRate_PDF = compRatePDF_;
            out.isAddOCR = ocrBox_->isChecked();
            out.fileOp_OCRLangType = ocrPopUp_->selectedTag().value_or(out.fileOp_OCRLangType);
        } else if (out.fileFormatType == 1) {
            out.fileOp_MultiType_TIFF = selectedRowMultiRdBtn();
            out.multiPageNum_TIFF = std::clamp(sheet::intValue(countField_), 1, kMaxPageCount);
        }
    }
    release();
    sheet::close(pdfTiff_);
}

// JPEG writes the level straight into the output and ends the session. For PDF it goes to
// compRatePDF_ only: with a stored rate of 3, OK at 5 leaves the output at 3 until the PDF sheet's
// OK writes 5, and that sheet's Cancel keeps the 3.
void FileOptionSettingCntlr::closeCompSetting(int tag) {
    if (!edited_ || (tag != kCompOK && tag != kCompCancel))
        return;
    const bool jpeg = edited_->fileFormatType == vocab::kFileFormatJPEG;
    if (tag == kCompOK) {
        if (jpeg)
            edited_->compRate_JPEG = level_->value();
        else
            compRatePDF_ = level_->value();
    }
    // Under the PDF sheet edited_ has to survive, because closePdfTiffSetting still needs it.
    if (jpeg)
        release();
    sheet::close(comp_);
}

} // namespace pgw
