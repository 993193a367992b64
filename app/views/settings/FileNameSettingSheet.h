// The file-name sheet: a small modal window over the setting popover where
// the user switches the date-and-time and number parts of an output's file
// name on and off, picks the date form, the digits and the start number,
// and sees the name they give.  OK writes into the caller's own output, and
// only when the name rule is met; Cancel leaves it as it was.
#pragma once

#include "KdWindow.h"
#include "app/foundation/OutputModel.h"

#include <QObject>
#include <QPointer>

#include <ctime>
#include <functional>
#include <memory>

class KD_FTextField;
class QCheckBox;
class QLabel;
class QWidget;

namespace pgw {

class FileNameDateTimePopUpButton;
class FileNameNumberPopUpButton;

class FileNameSettingSheet final : public QObject {
    Q_OBJECT
public:
    enum Tag : int {
        kTitle = 100,
        kPreview = 101,
        kDateTimeBox = 102,
        kDateTimePopUp = 103,
        kNumberBox = 104,
        kDigitsPopUp = 105,
        kStartNumberField = 106,
        kStartNumberLabel = 107,
        kCancel = 108,
        kOK = 109,
    };

    // `parent` owns the sheet's window; none: the sheet owns it.
    explicit FileNameSettingSheet(QWidget* parent = nullptr);
    ~FileNameSettingSheet() override;

    KdWindow* fileNameSettingPanel() const { return window_; }
    std::shared_ptr<OutputModel> tmpFileNameOutputModel() const { return edited_; }

    // Opens the sheet over `parent` for `output`; nothing unless both are given.
    void runModalFileNameSetting(KdWindow* parent, std::shared_ptr<OutputModel> output);
    // The sheet's rule: the edited output's free name against the two check boxes.
    void checkFileNameSetting() const;

    // Control actions.
    void changeFileNameSetting(QObject* sender);
    void closeFileNameSetting(int tag);
    void controlTextDidChange();
    void controlTextDidEndEditing();

    // The clock the preview reads; tests fix it.
    void setClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }

private:
    void initFileNameCntlr();
    void updateFileNameCntlr();
    void updateFileNameDisplay();
    void changeDigit();
    void adjustLayoutInFileName();
    int32_t digitCount() const;

    QPointer<KdWindow> window_;
    std::shared_ptr<OutputModel> edited_;
    std::function<std::tm()> clock_;
    QLabel* title_ = nullptr;
    QLabel* preview_ = nullptr;
    QCheckBox* dateBox_ = nullptr;
    FileNameDateTimePopUpButton* datePopUp_ = nullptr;
    QCheckBox* numberBox_ = nullptr;
    FileNameNumberPopUpButton* digitsPopUp_ = nullptr;
    KD_FTextField* startField_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QWidget* cancel_ = nullptr;
    QWidget* ok_ = nullptr;
};

} // namespace pgw
