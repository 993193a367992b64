// The file options of one output: the PDF/TIFF sheet (pages per file, and
// for PDF also PDF/A, compression, its level and the recognised text with
// its language) and the compression sheet (the level, for JPEG directly,
// for PDF as a detail sheet over the PDF sheet).  The sheets write into the
// caller's own output only when the user confirms with OK.
#pragma once

#include "KdWindow.h"
#include "app/foundation/OutputModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class KD_FTextField;
class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace pgw {

class PDFCompPopUpButton;
class PDFOCRLangPopUpButton;

class FileOptionSettingCntlr final : public QObject {
    Q_OBJECT
public:
    enum Tag : int {
        kTitle = 100,
        kAllPagesRadio = 101,
        kSplitRadio = 102,
        kPageCountField = 103,
        kPageCountStepper = 104,
        kPDFABox = 105,
        kCompLabel = 106,
        kCompPopUp = 107,
        kCompDetail = 108,
        kOCRBox = 109,
        kOCRLangPopUp = 110,
        kCancel = 111,
        kOK = 112,
        kCompTitle = 200,
        kCompLevel = 204,
        kCompScaleLow = 205,
        kCompScaleMid = 206,
        kCompScaleHigh = 207,
        kCompCancel = 208,
        kCompOK = 209,
    };
    static constexpr int32_t kMaxPageCount = 9999;

    // `parent` owns the windows; none: the controller owns them.
    explicit FileOptionSettingCntlr(QWidget* parent = nullptr);
    ~FileOptionSettingCntlr() override;

    KdWindow* pdfTiffSettingPanel() const { return pdfTiff_; }
    KdWindow* compSettingPanel() const { return comp_; }
    std::shared_ptr<OutputModel> tmpFileOptionOutputModel() const { return edited_; }
    int32_t tmpCompRate_PDF() const { return compRatePDF_; }

    // Opens the sheet of the output's format over `parent` (none for PNG).
    void runModalFileOptionSetting(KdWindow* parent, std::shared_ptr<OutputModel> output);
    void runModalCompSetting();
    void closePdfTiffSetting(int tag);
    void closeCompSetting(int tag);

    // Control actions.
    void changeMultiRdBtn(QObject* sender);
    void changeMultiValue(QObject* sender);
    void controlTextDidChange();
    void changePDFType();
    void changeAddOCR();

    void selectCellAtRowMultiRdBtn(int row);
    int selectedRowMultiRdBtn() const;

private:
    void initFileOptionWindow();
    void initFileOptionCntlr();
    void updateOCRCntlr(bool enabled);
    void updateOCRLangCntlr();
    void updateOCRLangCntlrWithOCRLangType(int32_t language);
    void layoutOptionSheet(bool isPDF);
    void adjustLayoutInPDF();
    void adjustLayoutInTIFF();
    void adjustLayoutInComp();
    void setPageCount(int32_t count);
    void release();

    QPointer<KdWindow> pdfTiff_;
    QPointer<KdWindow> comp_;
    std::shared_ptr<OutputModel> edited_;
    int32_t compRatePDF_ = 3;
    QRect initPdfWinRc_;
    QRect initTiffWinRc_;

    QLabel* title_ = nullptr;
    QRadioButton* allRadio_ = nullptr;
    QRadioButton* splitRadio_ = nullptr;
    KD_FTextField* countField_ = nullptr;
    QSpinBox* stepper_ = nullptr;
    QCheckBox* pdfaBox_ = nullptr;
    QLabel* compLabel_ = nullptr;
    PDFCompPopUpButton* compPopUp_ = nullptr;
    QWidget* compDetail_ = nullptr;
    QCheckBox* ocrBox_ = nullptr;
    PDFOCRLangPopUpButton* ocrPopUp_ = nullptr;
    QFrame* separator_ = nullptr;
    QWidget* cancel_ = nullptr;
    QWidget* ok_ = nullptr;

    QLabel* compTitle_ = nullptr;
    QSlider* level_ = nullptr;
    QLabel* scale_[3] = {};
    QWidget* compCancel_ = nullptr;
    QWidget* compOK_ = nullptr;
};

} // namespace pgw
