// The controller of the data source's own window: it builds the settings,
// preview and scan window with its progress window and scan panel, edits the
// data source's capability pool in place, and answers the data source with
// the notifications it turns into TWAIN callbacks.  The data source makes it
// by class name; every call comes on the host's GUI thread.
#pragma once

#include "DSWindow.h"
#include "FKeyPanel.h"
#include "FPatternView.h"
#include "FRollOverButtonCell.h"
#include "FTextField.h"
#include "FWindow.h"
#include "NullDSWindow.h"
#include "PreviewFrame.h"
#include "ScannerAccess.h"
#include "VJScrollableView.h"

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qxds {
class CCapPool;
}
namespace qxds::ui {
class CPaletteSet;
}

namespace qxds::ui {
class AreaSelection;
class BasicSettings;
class Prescan;
struct SPanelLinks;
} // namespace qxds::ui

namespace qxds::ui {

// Scan modes of "XferReadyNotification".
enum ScanMode : int32_t {
    kScanBatch = 0,
    kScanPositioningPrescan = 1,
    kScanWithPrescan = 2,
    kScanComplete = 3,
    kScanContinue = 4,
};

inline constexpr const char* kScanModeKey = "scanModeParam.xferReady.qxds";
inline constexpr const char* kPendingImageCountKey = "pendingImageCount.xferReady.qxds";
inline constexpr std::string_view kShowQXWindowNotification = "ShowQXWindowNotification";
inline constexpr std::string_view kHideQXWindowNotification = "HideQXWindowNotification";
inline constexpr std::string_view kDestroyImageRequestNotification = "DestroyImageRequestNotification";

// Tags of the window's controls.
enum ControlTag : int {
    kTagCancelButton = 2,
    kTagOkButton = 3,
    kTagAdvancedScanButton = 600,
    kTagSimpleScanButton = 610,
    kTagSimpleContinueButton = 611,
    kTagZoomIn = 701,
    kTagZoomOut = 702,
    kTagCropMode = 703,
    kTagHandMode = 704,
    kTagInfo = 705,
    kTagHelp = 706,
    kTagProgressCancel = 2,
    kTagScanPanelStart = 800,
    kTagScanPanelStop = 801,
    kTagScanPanelStatus = 802,
};

// Where the scan panel first appears: from the left and below the top of
// the main screen.
inline constexpr QPoint kScanPanelFirstOffset{30, 60};
// The longest the progress window and the scan panel wait for an event.
inline constexpr int kIdleWaitMs = 100;
// The delay of a close request, and of a typed field's action.
inline constexpr double kCloseRequestDelay = 0.1;
inline constexpr double kTextActionDelay = 1.0;

} // namespace qxds::ui

class ComKelvarDevicesQxT72QXUIController : public qxds::IDSWindow {
public:
    // The windows are built by the set-up, or by the first alert of a
    // controller that is never set up.
    ComKelvarDevicesQxT72QXUIController();
    ~ComKelvarDevicesQxT72QXUIController() override;
    ComKelvarDevicesQxT72QXUIController(const ComKelvarDevicesQxT72QXUIController&) = delete;
    ComKelvarDevicesQxT72QXUIController& operator=(const ComKelvarDevicesQxT72QXUIController&) = delete;

    // --- IDSWindow ---------------------------------------------------------------
    void cancelDelayedRequests() override;
    // Throws DSWindowUnavailable when no window can be shown in this process
    // (no display, or the host's windows live on another thread).
    void setupMainUIWithParam(const qx::foundation::DictionaryRef& params, bool fromScan) override;
    void showMainWindow() override;
    void hideMainWindow() override;
    bool isMainWindowVisible() const override;
    void setShield(bool on) override;
    void showProgressWindow() override;
    void hideProgressWindow() override;
    void suspendProgressWindow() override;
    void resumeProgressWindow() override;
    bool idleProgress() override;
    void showScanPanel() override;
    void hideScanPanel() override;
    void updateScanPanel(uint32_t flags) override;
    int32_t scanPanelStatus() const override;
    bool isScanPanelVisible() const override;
    void idleScanPanel() override;
    ModalSession beginScanPanelModalSession() override;
    void endScanPanelModalSession(ModalSession session) override;
    void setScanPanelOrigin() override;
    float isScanPanelAlphaValue() const override;
    void setScanPanelWorksWhenModal(bool works) override;
    void setScanImage(const Kdi::Rasto::CImg& image, int32_t xResolution, bool purePrescan) override;
    void updateColorModeControls() override;
    void closeRequest(bool save) override;
    int32_t runModalContinueModeAlert(int32_t buttonMayAnswer, const std::string& message) override;
    void runModalRollerExchangeAlert(bool isPad, bool isBackgroundOnly) override;
    int32_t runCriticalAlert(const qxds::SAlertText& alert) override;
    int32_t runUserNotification(const qxds::SAlertText& alert) override;
    bool isModalAlertVisible() const override;
    void abortModalAlert() override;

    // --- actions of the window -----------------------------------------------------
    void performScan();
    void performPrescan();
    void performScanComplete();
    void performContinueScan();
    void performCancel();
    void performReset();
    void destroyPreviewImage();
    void postCloseRequestNotification(bool save);
    // The user closed `window` (the main window, a panel).
    void windowWillClose(QWidget* window);
    // A typed field: its action runs once typing pauses for a second.
    void controlTextDidChange(ComKelvarDevicesQxT72FTextField* field);
    // Changing the setting mode: allowed when the reset alert agrees; a
    // change resets every setting of the window.
    bool tabViewShouldSelect(int index);
    void tabViewDidSelect(int index);

    // --- progress window and scan panel ----------------------------------------------
    void abortScan();
    void pressScanPanelButton(int tag);
    void clearScanPanelButtonStatus();
    void setScanPanelEnabled(bool enabled);

    // --- scanner access --------------------------------------------------------------
    qx::foundation::DictionaryRef getScannerInfo();
    bool clearRollerCount(bool isPad);
    bool setMaxScanLength(uint32_t length);
    bool setVerticalScalingControlValue(double value);
    std::optional<qx::codec::PackedImage> applyFilterWithImage(const qx::codec::PackedImage& picture,
                                                               const qx::foundation::Dictionary& parameters);
    std::optional<qx::codec::PackedImage> createThumbnailImage(const std::function<bool()>& cancelled);
    // The filter parameters of the window's settings, from its controls.
    virtual qx::foundation::Dictionary currentImageFilterParam() const;

    // --- queries of the method groups ----------------------------------------------
    QWidget* currentView() const;
    bool isSimpleMode() const;
    bool hasScanImage() const;
    bool isSetupSequence() const { return mIsSetupSequence; }
    void resetSettingsForSimpleScan();
    void saveMainUISettings();
    qxds::CCapPool* settings() const { return mSettings; }
    const qx::foundation::DictionaryRef& scannerInfo() const { return mScannerInfo; }

    // The image, tone and extra settings, favourites, alerts and palettes.
    qxds::ui::CPaletteSet* palettes() const { return mPaletteSet.get(); }

    // The windows, for the panels of the method groups and for tests.
    ComKelvarDevicesQxT72FWindow* mainWindow() const { return mWindow; }
    QWidget* progressWindow() const { return mProgressWindow; }
    QWidget* scanPanel() const { return mScanPanel; }
    QTabWidget* settingModeTab() const { return mSettingModeTab; }
    QWidget* simpleModeView() const { return mSimpleModeView; }
    QWidget* advanceModeView() const { return mAdvanceModeView; }
    bool progressSessionRunning() const { return mProgressSession; }

    // Tests stand a device of their own in for the data source's, and answer
    // the reset alert of a mode change.
    void setScannerDevice(std::unique_ptr<qxds::ui::IScannerDevice> device) { mDevice = std::move(device); }
    void setResetSettingsAlert(std::function<int32_t()> alert) { mResetSettingsAlert = std::move(alert); }
    // 0: the user refused; non-zero: go on.
    int32_t runModalResetSettingsAlert();

    // Builds the windows unless they exist; false, with the reason, when no
    // window can be shown.
    bool ensureWindows(std::string* why = nullptr);

    // The panels of the basic settings, the scan area and the preview, and
    // what they ask of the window's other panels.
    qxds::ui::BasicSettings& basicSettings() const { return *mBasicSettings; }
    qxds::ui::AreaSelection& areaSelection() const { return *mAreaSelection; }
    qxds::ui::Prescan& prescan() const { return *mPrescan; }
    qxds::ui::SPanelLinks& panelLinks() const { return *mPanelLinks; }
    ComKelvarDevicesQxT72QXPreviewFrame* previewFrame() const { return mPreviewFrameView; }
    QWidget* imagePalette() const { return mImagePalette; }
    QWidget* preferencePalette() const { return mPreferencePalette; }

private:
    friend class qxds::ui::AreaSelection;
    friend class qxds::ui::BasicSettings;
    friend class qxds::ui::Prescan;
    friend class qxds::ui::CPaletteSet;

    void buildMainWindow();
    void buildProgressWindow();
    void buildScanPanel();
    void setupRollOverButtons();
    void applyPreferences(const std::optional<qx::foundation::Dictionary>& prefs);
    void savePaletteState();
    void restorePaletteState();
    // The calls the panels and the palettes make of each other.
    void linkPanels();
    // Every panel from the pool, and every panel's enabling, in one order.
    void initPanels();
    void syncPanels();
    void postXferReady(int32_t mode, bool withPendingCount);
    int32_t pendingImageCount() const;
    void runEventsWhileWindowIsUp();

    QPointer<ComKelvarDevicesQxT72FWindow> mWindow;
    QPointer<QWidget> mProgressWindow;
    QPointer<QWidget> mScanPanel;
    QPointer<QWidget> mToolView;
    QPointer<QScrollArea> mPreviewFrame;
    QPointer<ComKelvarDevicesQxT72QXPreviewFrame> mPreviewFrameView;
    QPointer<QWidget> mPreviewFrameBox;
    QPointer<QTabWidget> mSettingModeTab;
    QPointer<ComKelvarDevicesQxT72FPatternView> mScanAreaSettingView;
    QPointer<QWidget> mSimpleModeView;
    QPointer<ComKelvarDevicesQxT72FPatternView> mSimPreviewControlSeparator1;
    QPointer<ComKelvarDevicesQxT72FPatternView> mSimPreviewControlSeparator2;
    QPointer<QWidget> mAdvanceModeView;
    QPointer<QScrollArea> mAdvToneSettingScroller;
    QPointer<ComKelvarDevicesQxT72VJScrollableView> mAdvImageSettingView;
    QPointer<ComKelvarDevicesQxT72FKeyPanel> mGammaPalette;
    QPointer<ComKelvarDevicesQxT72FKeyPanel> mImagePalette;
    QPointer<ComKelvarDevicesQxT72FKeyPanel> mPreferencePalette;

    QImage mScanImage;
    qx::foundation::DictionaryRef mScannerInfo;
    bool mIsSetupSequence = false;
    bool mPositioningPrescanMode = false;
    qxds::CCapPool* mSettings = nullptr;
    qx::foundation::DictionaryRef mUIParameters;
    bool mProgressSession = false;
    bool mCancelRequested = false;
    std::unique_ptr<ComKelvarDevicesQxT72FRollOverInitiator> mRollOverInitiator;
    std::unique_ptr<ComKelvarDevicesQxT72FRollOverInitiator> mScanPanelRollOverInitiator;
    int mActiveGammaChannel = 0;
    int mMinWindowWidth = 0;
    QPoint mScanPanelPoint;
    bool mScanPanelOriginKnown = false;

    std::unique_ptr<qxds::ui::SPanelLinks> mPanelLinks;
    std::unique_ptr<qxds::ui::BasicSettings> mBasicSettings;
    std::unique_ptr<qxds::ui::AreaSelection> mAreaSelection;
    std::unique_ptr<qxds::ui::Prescan> mPrescan;
    std::unique_ptr<qxds::ui::IScannerDevice> mDevice;
    // Answers the alerts where no window can be shown.
    qxds::CNullDSWindow mNoWindow;
    std::function<int32_t()> mResetSettingsAlert;
    uint32_t mScanPanelFlags = 0;
    bool mScanPanelPressed[2] = {false, false};
    bool mScanPanelWorksWhenModal = true;
    int mScanPanelSessions = 0;
    int mSelectedMode = 0;
    bool mSelectingMode = false;
    int mEventLoopDepth = 0;
    bool mHostTurn = false;
    bool mCloseRequestPending = false;
    std::unique_ptr<qxds::ui::CPaletteSet> mPaletteSet;
};
