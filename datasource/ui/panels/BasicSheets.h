// The two sheets of the basic settings in the advanced mode: the page-type
// detection sheet behind the automatic colour mode and the blank-page sheet
// behind blank-page skipping.  Each opens over the window, is filled from
// the pool and writes the pool only when it ends with OK (code 1).
#pragma once

#include <QDialog>
#include <QPointer>

class ComKelvarDevicesQxT72QXUIController;
class QWidget;

namespace qxds::ui {

enum SheetTag : int {
    kTagSheetOk = 1,
    kTagSheetCancel = 2,
    kTagDetectThreshold = 160, // and 167
    kTagDetectAmount = 161,    // and 168
    kTagDetectBWMode = 162,
    kTagTextBrightness = 163, // and 164
    kTagTextContrast = 165,   // and 166
    kTagDetectMode = 169,
    kTagBlankLevel = 170,    // and 171
    kTagGrayThreshold = 500, // and 502
    kTagGrayAmount = 501,    // and 503
};

class BasicSheets {
public:
    explicit BasicSheets(ComKelvarDevicesQxT72QXUIController& controller) : c(controller) {}
    ~BasicSheets();
    BasicSheets(const BasicSheets&) = delete;
    BasicSheets& operator=(const BasicSheets&) = delete;

    // Fill and open the sheet over the main window; it ends by itself.
    void showDetectPageTypePanel();
    void showBlankSkipPanel();
    // The enabling of the page-type sheet's controls by its two pop-ups.
    void changeDetectPageTypePanelControls();
    void detectPageTypeSheetDidEnd(int returnCode);
    void blankSkipSheetDidEnd(int returnCode);

    QDialog* detectPageTypePanel();
    QDialog* blankSkipPanel();

private:
    QDialog* makeSheet(const char* titleKey);

    ComKelvarDevicesQxT72QXUIController& c;
    QPointer<QDialog> mDetectPageTypePanel;
    QPointer<QDialog> mBlankSkipPanel;
};

} // namespace qxds::ui
