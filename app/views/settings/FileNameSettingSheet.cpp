/*
 * Edits the date and number parts of an output's file name in a sheet with a live preview.
 * runModalFileNameSetting() keeps the output in edited_ and loads the controls from it; changes in
 * the controls then lead to updateFileNameDisplay(), which builds the preview from a copy. The
 * edited fields are written to the output only on OK, in closeFileNameSetting(), which then resets
 * edited_. While edited_ is null, the preview and the closing code do nothing.
 */
#include "app/views/settings/FileNameSettingSheet.h"

#include "KD_FTextField.h"
#include "KdButton.h"
#include "KdWindow.h"
#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "app/views/settings/SheetParts.h"
#include "ui/ViewTag.h"

#include <QCheckBox>
#include <QLabel>

#include <algorithm>

namespace pgw {

namespace {

using sheet::kBoxChrome;
using sheet::kButtonHeight;
using sheet::kButtonWidth;
using sheet::kDigitChars;
using sheet::kMargin;

constexpr int kSheetWidth = 420;
constexpr int kSheetHeight = 232;
constexpr int kFieldWidth = 70;

// The starting value of clock_. The preview asks for the time at each refresh, so it shows the
// moment of the last change, not a running clock.
std::tm localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return now;
}

} // namespace

FileNameSettingSheet::FileNameSettingSheet(QWidget* parent)
    : QObject(parent), window_(new KdWindow(parent)), clock_(localNow) {
    window_->setWindowTitle(sheet::text("FileName_WindowTitle"));
    window_->resize(kSheetWidth, kSheetHeight);
    QWidget* v = window_;
    title_ = sheet::label(v, kTitle, sheet::text("FileName_Title"), QRect(kMargin, 14, 380, 20));
    preview_ = sheet::label(v, kPreview, {}, QRect(kMargin, 38, 380, 26));
    preview_->setFrameShape(QFrame::StyledPanel);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dateBox_ =
        sheet::checkBox(v, kDateTimeBox, sheet::text("DateTime_CheckBtn"), QRect(kMargin, 78, 160, 24));
    datePopUp_ = new FileNameDateTimePopUpButton(v);
    qx::ui::setTag(datePopUp_, kDateTimePopUp);
    numberBox_ =
        sheet::checkBox(v, kNumberBox, sheet::text("NumberAdd_CheckBtn"), QRect(kMargin, 114, 200, 24));
    digitsPopUp_ = new FileNameNumberPopUpButton(v);
    qx::ui::setTag(digitsPopUp_, kDigitsPopUp);
    startField_ = new KD_FTextField(v);
    qx::ui::setTag(startField_, kStartNumberField);
    startField_->setValidCharsInString(QString::fromLatin1(kDigitChars));
    startLabel_ = sheet::label(v, kStartNumberLabel, sheet::text("NumberAdd_SubStr"), QRect());
    cancel_ = sheet::button(v, kCancel, sheet::text("Cancel"), QRect(), false);
    ok_ = sheet::button(v, kOK, sheet::text("OK"), QRect(), true);

    // toggled also fires when code calls setChecked(), which is why initFileNameCntlr() blocks
    // these two boxes.
    for (QCheckBox* box : {dateBox_, numberBox_})
        connect(box, &QCheckBox::toggled, this, [this, box] { changeFileNameSetting(box); });
    // The list's type is spelled out because the two pop-ups are of different classes, and a plain
    // braced list could not deduce a common one.
    for (KdSettingPopUpButton* popUp : std::initializer_list<KdSettingPopUpButton*>{datePopUp_, digitsPopUp_})
        connect(popUp, &QComboBox::activated, this, [this, popUp] { changeFileNameSetting(popUp); });
    // textEdited fires for the user's typing but not for setText(), so the corrections in
    // changeDigit() do not call back into this handler.
    connect(startField_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(startField_, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });
    connect(static_cast<QAbstractButton*>(cancel_), &QAbstractButton::clicked, this,
            [this] { closeFileNameSetting(kCancel); });
    connect(static_cast<QAbstractButton*>(ok_), &QAbstractButton::clicked, this,
            [this] { closeFileNameSetting(kOK); });
    // Comes last because it measures the finished controls and gives a place to those created
    // without one.
    adjustLayoutInFileName();
}

// A window with a Qt parent is deleted by that parent, so only one without a parent is deleted
// here.
FileNameSettingSheet::~FileNameSettingSheet() {
    if (window_ && !window_->parent())
        delete window_.data();
}

void FileNameSettingSheet::adjustLayoutInFileName() {
    const int dateBoxWidth = sheet::textWidth(dateBox_) + kBoxChrome;
    const int numberBoxWidth = sheet::textWidth(numberBox_) + kBoxChrome;
    datePopUp_->sizeToFitTitles();
    digitsPopUp_->sizeToFitTitles();
    // Takes the widest row, but never less than the present width. A date label of 180 and a
    // pop-up of 200 need 180 + 10 + 20 + 8 + 200 + 40 = 458, more than the initial 420; with 100
    // and 150 the row needs 328 and does not count.
    const double needed = std::max<double>(
        {double(window_->width()), sheet::textWidth(title_) + 10.0 + 40.0,
         sheet::textWidth(dateBox_) + 10.0 + 20.0 + 8.0 + datePopUp_->width() + 40.0,
         sheet::textWidth(numberBox_) + 10.0 + 20.0 + 40.0,
         digitsPopUp_->width() + 32.0 + 8.0 + kFieldWidth + 8.0 + sheet::textWidth(startLabel_) + 10.0 + 20.0,
         kButtonWidth + 12.0 + kButtonWidth + 40.0});
    sheet::widenTo(window_, needed);

    // Read after widenTo(), so that the rows and buttons follow the new width.
    const int w = window_->width();
    title_->setGeometry(kMargin, 14, w - 2 * kMargin, 20);
    preview_->setGeometry(kMargin, 38, w - 2 * kMargin, 26);
    dateBox_->setGeometry(kMargin, 78, dateBoxWidth, 24);
    datePopUp_->move(kMargin + dateBoxWidth + 8, 76);
    numberBox_->setGeometry(kMargin, 114, numberBoxWidth, 24);
    digitsPopUp_->move(kMargin + 32, 144);
    // The field is placed from the pop-up and the label from the field, so this order matters.
    // Below, Cancel is placed from OK in the same way.
    startField_->setGeometry(digitsPopUp_->x() + digitsPopUp_->width() + 8, 144, kFieldWidth, 24);
    startLabel_->setGeometry(startField_->x() + kFieldWidth + 8, 146, sheet::textWidth(startLabel_) + 10, 20);
    ok_->setGeometry(w - kMargin - kButtonWidth, kSheetHeight - 16 - kButtonHeight, kButtonWidth,
                     kButtonHeight);
    cancel_->setGeometry(ok_->x() - 12 - kButtonWidth, ok_->y(), kButtonWidth, kButtonHeight);
}

// The first entry stands for one digit, so index 3 gives 4. With nothing selected the index is -1,
// which is raised to 0 and gives 1.
int32_t FileNameSettingSheet::digitCount() const {
    return std::max(0, digitsPopUp_->currentIndex()) + 1;
}

void FileNameSettingSheet::runModalFileNameSetting(KdWindow* parent, std::shared_ptr<OutputModel> output) {
    if (!parent || !output)
        return;
    // Must be set before initFileNameCntlr(), which reads it without a check.
    edited_ = std::move(output);
    initFileNameCntlr();
    sheet::open(window_, parent, true);
}

void FileNameSettingSheet::initFileNameCntlr() {
    preview_->clear();
    // Without the blockers, setChecked() would start an update while the other controls still show
    // the previous output. The call at the end does one update for all of them.
    const QSignalBlocker b1(dateBox_), b2(numberBox_);
    dateBox_->setChecked(edited_->isAddDateTime);
    datePopUp_->selectItemWithTag(edited_->dateTimeType);
    numberBox_->setChecked(edited_->isAddNumber);
    digitsPopUp_->selectItemWithTag(edited_->digitType);
    // The limit from the previous output is taken off before the new number goes in, and the new
    // limit is set afterwards.
    startField_->setValidLength(0);
    startField_->setText(QString::number(edited_->startNum));
    // A digitType of 2 allows three characters. This agrees with digitCount() as long as the
    // pop-up's tags follow the order of its entries.
    startField_->setValidLength(edited_->digitType + 1);
    updateFileNameCntlr();
}

void FileNameSettingSheet::updateFileNameCntlr() {
    datePopUp_->setEnabled(dateBox_->isChecked());
    digitsPopUp_->setEnabled(numberBox_->isChecked());
    startField_->setEnabled(numberBox_->isChecked());
    startLabel_->setEnabled(numberBox_->isChecked());
    updateFileNameDisplay();
}

void FileNameSettingSheet::updateFileNameDisplay() {
    if (!edited_)
        return;
    auto shown = edited_->copy();
    // Set separately, so the preview does not depend on copy() carrying this field over.
    shown->freeFileName.set(edited_->freeFileName.get());
    shown->isAddDateTime = dateBox_->isChecked();
    // With nothing selected in the pop-up, the output's stored type is used.
    shown->dateTimeType = datePopUp_->selectedTag().value_or(edited_->dateTimeType);
    shown->isAddNumber = numberBox_->isChecked();
    shown->digitType = digitsPopUp_->selectedTag().value_or(edited_->digitType);
    shown->startNum = sheet::intValue(startField_);
    preview_->setText(QString::fromStdString(FileNameSettingCntlr::currentFileNameAt(shown.get(), clock_())));
}

void FileNameSettingSheet::changeFileNameSetting(QObject* sender) {
    if (sender == digitsPopUp_) {
        const int32_t n = digitCount();
        // Going from four digits to two with 1234 in the field, the text is too long and is
        // replaced by the largest number allowed for two digits, not cut to 12. The new limit is
        // applied only after that.
        if (startField_->text().size() > n) {
            startField_->setValidLength(0);
            startField_->setText(QString::number(PgwUtilsMethod::maxDigNumForFileWrite(n)));
        }
        startField_->setValidLength(n);
    }
    updateFileNameCntlr();
}

void FileNameSettingSheet::controlTextDidChange() {
    changeDigit();
    updateFileNameCntlr();
}

// Keeps the start number between 1 and the largest the digit count allows, and pads it to the
// typed width: 000 becomes 001, while 007 stays as it is. An emptied field gets a number at once,
// because the value is at least 1.
void FileNameSettingSheet::changeDigit() {
    const int64_t largest = PgwUtilsMethod::maxDigNumForFileWrite(digitCount());
    const int64_t v = std::clamp<int64_t>(sheet::intValue(startField_), 1, largest);
    const int width = int(startField_->text().size());
    const QString text = QString::number(v).rightJustified(width, QLatin1Char('0'));
    // Text that is already right is left alone, since setText() would move the cursor to the end
    // while the user types.
    if (text != startField_->text()) {
        const int length = startField_->filter()->validLength();
        startField_->setValidLength(0);
        startField_->setText(text);
        startField_->setValidLength(length);
    }
}

void FileNameSettingSheet::controlTextDidEndEditing() {
    // Drops the leading zeros that changeDigit() keeps during typing, so 007 becomes 7 once
    // editing ends.
    startField_->setText(QString::number(sheet::intValue(startField_)));
    updateFileNameDisplay();
}

void FileNameSettingSheet::checkFileNameSetting() const {
    if (edited_)
        FileNameSettingCntlr::checkFileNameSetting(*edited_, dateBox_->isChecked(), numberBox_->isChecked());
}

void FileNameSettingSheet::closeFileNameSetting(int tag) {
    if (!edited_)
        return;
    if (tag == kOK) {
        try {
            // The check runs before anything is written. If it throws, the output is unchanged,
            // edited_ stays set and the sheet stays open for another try.
            checkFileNameSetting();
        } catch (const ErrorKey& e) {
            KD_Message::showErrorPanel(e);
            return;
        }
        edited_->isAddDateTime = dateBox_->isChecked();
        edited_->dateTimeType = datePopUp_->selectedTag().value_or(edited_->dateTimeType);
        edited_->isAddNumber = numberBox_->isChecked();
        edited_->digitType = digitsPopUp_->selectedTag().value_or(edited_->digitType);
        // The number loaded at the start has not been through this range check. A stored 0 that
        // the user never touched becomes 1 here, before it is saved.
        changeDigit();
        edited_->startNum = sheet::intValue(startField_);
    } else if (tag != kCancel) {
        return;
    }
    // Reset before closing, so a late signal from the controls, such as the end of editing, finds
    // no output to preview.
    edited_.reset();
    sheet::close(window_);
}

} // namespace pgw
