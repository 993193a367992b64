// The image, tone and extra settings of the data source's window with their
// palettes, the favourites, the window's own alerts, the palettes' places,
// help, and the preview refresh with the filter parameters of the controls.
// One object per window controller, grouped by file as the controls are:
// ImageEnhance, Tone, Extra, Favorites, FilterParam, Alerts.  GUI thread only,
// except the workers named where they are.
#pragma once

#include "foundation/Value.h"
#include "imagecodec/PackedImage.h"

#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "FKeyPanel.h"
#include "ToneCurveEditor.h"

class ComKelvarDevicesQxT72QXUIController;
class QComboBox;

namespace qxds {
class CCapPool;
}

namespace qxds::ui {

// One alert as the palettes ask it: buttons left to right from the default,
// Return answering the one at returnKey (0-based; -1 the default).
struct SAlert {
    QMessageBox::Icon icon = QMessageBox::Critical;
    QString message;
    QString info;
    QStringList buttons;
    int returnKey = -1;
};

// Capability and name-field conversions of the settings.
namespace tone {
// Slider positions of a brightness or contrast range.
int SliderPosition(float value, float step);
float SliderValue(int position, float step);
} // namespace tone

namespace enhance {
// Item of a drop-out pop-up from drop-out and colour enhancement, and back.
int DropOutItem(int32_t dropOut, int32_t enhance);
std::pair<int32_t, int32_t> DropOutValues(int item);
// The bi-level switches' positions (0 on) and the capability's value.
std::pair<int, int> BinIPPositions(int32_t value);
int32_t BinIPValue(int first, int second);
} // namespace enhance

namespace extra {
// The double-feed fields' limit in millimetres and their length, from the
// scanner's longest page in micrometres.
int MaxPosition(uint32_t maxScanLength);
int FieldLength(uint32_t maxScanLength);
// The maximum-length row of a length, and back.
int LengthRow(uint32_t length);
uint32_t RowLength(int row);
// The vertical scaling in tenths of a percent, and the factor of them.
int ScalingSteps(double factor);
double ScalingFactor(int steps);
} // namespace extra

// The colour mode of the window's pop-up (0 detect, 1 black and white, 2
// error diffusion, 3 text enhancement, 4 gray, 5 colour) as the pool says it.
int ColorModeOfPool(int32_t pixelType, int32_t textEnhance, int32_t bitDepthReduction);
std::optional<qx::codec::PackedImage> PackedFromImage(const QImage& image);
QImage ImageFromPacked(const qx::codec::PackedImage& packed);

// What the held-page alert's worker shares with the window.
struct SThumbnailState {
    std::mutex lock;
    uint32_t word = 0; // bit 0 busy, bit 31 cancel asked
};

class CPaletteSet {
public:
    explicit CPaletteSet(ComKelvarDevicesQxT72QXUIController& controller);
    ~CPaletteSet();
    CPaletteSet(const CPaletteSet&) = delete;
    CPaletteSet& operator=(const CPaletteSet&) = delete;

    // The calls into the basic settings, the scan area and the prescan, which
    // the window wires up; unset ones are skipped.
    struct SPanelHooks {
        std::function<void()> resetScanArea;
        std::function<void()> syncAreaSelectionUI;
        std::function<void()> decideScanArea;
        std::function<void()> rebuildPaperSizes;
        // Basic settings and the scan area, then the prescan, from the pool.
        std::function<void()> initBasicAndAreaPanels;
        std::function<void()> initPrescanUI;
    } hooks;

    // Builds the palettes and the groups of the two views (once).
    void build();

    // Tests answer the alerts and modal panels; a panel runner gets the
    // panel shown and answers its modal code after working its controls.
    void setAlertRunner(std::function<int(const SAlert&)> runner) { mAlertRunner = std::move(runner); }
    void setPanelRunner(std::function<int(QWidget*)> runner) { mPanelRunner = std::move(runner); }
    void setHelpOpener(std::function<bool(const std::string&)> opener) { mHelpOpener = std::move(opener); }

    // --- image enhancement ---------------------------------------------------------
    void initImageEnhanceUI();
    void syncImageEnhanceUI();
    void changeImageEnhanceControl(int tag);
    void showHideImagePalette();

    // --- tone and gamma ------------------------------------------------------------
    void initToneSettingUI();
    void syncToneSettingUI();
    void updateBrightnessControls();
    void updateContrastControls();
    void changeBrightnessControls(int tag);
    void changeContrastControls(int tag);
    void resetToneSettings();
    void showHideGammaPalette();
    void buildGammaControls();
    void updateGammaControls();
    void decideGammaSettings();
    // tag -1: the channel set again after a prescan, no favourite change.
    void changeGammaControls(std::optional<int> tag);
    void handleGammaViewCurveEdit(std::optional<float> picked);
    ComKelvarDevicesQxT72QXGammaView* gammaView() const { return mGammaView; }

    // --- extra settings and maintenance -----------------------------------------------
    void initExtraSettingUI();
    void syncExtraSettingUI();
    void syncPreferencePalette();
    void buildDoubleFeedControls();
    void updateDoubleFeedControls();
    void changeDoubleFeedControls(int tag);
    bool isDoubleFeedSettingItemEnabled() const;
    void changePreferenceControl(int tag);
    void updateUnitControls();
    void updateMarginControls();
    void showHidePreferencePalette();
    void openDoubleFeedSettingSheet();
    void changeDetectDoubleFeedSettingPanelControls(int tag);
    void detectDoubleFeedSettingSheetDidEnd(int code);
    void showScannerInformationPanel();
    void updateScannerInformationPanelControls();
    void showMaintenancePanel();
    void updateMaintenancePanelControls(bool keep);
    void resetRollerCounter(bool pad);
    void changeVerticalScalingControlValue(int tag);
    void changeMaxScanLength();
    void exitMaintenancePanel();
    void showDeviceNotFoundError();

    // --- favourites ---------------------------------------------------------------------
    void buildFavoriteControls();
    void updateFavoriteControls();
    // Without a tag (a setting changed): the favourite name is cleared.
    void changeFavoriteControls(std::optional<int> itemTag = std::nullopt);

    // --- filter parameters and the preview ---------------------------------------------------
    qx::foundation::Dictionary currentImageFilterParam() const;
    // A tone change: the preview follows a second after the last one.
    void schedulePreviewRefresh();
    void applyImageFilter();
    void cancelDelayedRequests();
    // Waits for the preview's filter run: the library runs one filter at a time.
    void finishPreviewWork();
    // Blocks until the running filter is done and shows its result (tests,
    // benchmarks); the window itself is told by the worker.
    void waitForPreview();
    bool previewRefreshRunning() const { return mPreviewWorker.joinable(); }
    int previewRefreshCount() const { return mPreviewRuns; }
    // The filtered preview as shown; null without one.
    const QImage& previewImage() const { return mPreviewImage; }

    // --- alerts, palettes and help ------------------------------------------------------
    int32_t runModalResetSettingsAlert();
    int32_t runModalContinueModeAlert(bool thumbnail, const std::string& message);
    int32_t runModalRollerExchangeAlert(bool isPad, bool isBackgroundOnly);
    bool isAlertRunning() const { return mRunningPanel != nullptr && mRunningPanel->isVisible(); }
    void abortRunningAlert();
    void savePaletteState();
    void restorePaletteState();
    bool showQXHelp();
    static QPixmap createAlertIcon(const QSize& size, bool badgeAppIcon);

    // The palettes and panels (tests, screenshots).
    ComKelvarDevicesQxT72FKeyPanel* imagePalette() const { return mImagePalette; }
    ComKelvarDevicesQxT72FKeyPanel* gammaPalette() const { return mGammaPalette; }
    ComKelvarDevicesQxT72FKeyPanel* preferencePalette() const { return mPreferencePalette; }
    QWidget* customGammaPanel() const { return mCustomGammaPanel; }
    QWidget* favoritePanel() const { return mFavoritePanel; }
    QWidget* doubleFeedSettingPanel() const { return mDoubleFeedPanel; }
    QWidget* infoPanel() const { return mInfoPanel; }
    QWidget* maintenancePanel() const { return mMaintenancePanel; }
    QWidget* resetSettingsAlert() const { return mResetAlert; }
    QWidget* continueModeAlert() const { return mContinueAlert; }
    QWidget* doubleFeedErrorAlert() const { return mDoubleFeedAlert; }
    QWidget* rollerExchangeAlert() const { return mRollerAlert; }
    QWidget* padExchangeAlert() const { return mPadAlert; }
    // Ends a running modal panel with code (its buttons do this).
    void exitPanel(QWidget* panel, int code);

    // A list of named entries with its panel (PaletteKit.h).
    struct NamedList;

private:
    friend struct NamedList;

    qxds::CCapPool* pool() const;
    int32_t capS(uint16_t id) const;
    uint32_t capU(uint16_t id) const;
    float capF(uint16_t id) const;
    void setS(uint16_t id, int32_t value);
    void setU(uint16_t id, uint32_t value);
    void setF(uint16_t id, float value);
    bool simple() const;
    bool hasImage() const;
    QWidget* current() const;
    QWidget* simpleView() const;
    QWidget* advancedView() const;
    QWidget* mainWindow() const;

    int runAlert(const SAlert& alert);
    int runPanel(QWidget* panel, QWidget* over);

    void buildImagePalette();
    void buildGammaPalette();
    void buildPreferencePalette();
    void buildViewGroups();
    void buildCustomGammaPanel();
    void buildFavoritePanel();
    void buildExtraPanels();
    void buildAlerts();
    // Removes the group that holds the control tagged tag from a palette,
    // which shrinks by the group's height; nothing once it is gone.
    static void removeGroupOf(QWidget* palette, int tag);
    void applyUserGamma(const qx::foundation::Dictionary& entry);
    qx::foundation::DictionaryRef buildUserGammaEntry(const QString& name) const;
    qx::foundation::DictionaryRef buildFavoriteEntry(const QString& name) const;
    void refreshUserGammas();
    // Builds the list's panel with its buttons' actions.
    QWidget* wireNamedList(NamedList& list, const char* titleKey);
    // A warning with one OK button.
    void warn(const char* messageKey, const char* infoKey);
    static void toggle(QWidget* palette);
    // The palettes at their first places, one under the other.
    void stackPalettes();
    void showPreviewResult(const QImage& image);
    void startPreviewWorker();
    void deliverPreview();

    ComKelvarDevicesQxT72QXUIController& mController;
    bool mBuilt = false;
    QPointer<ComKelvarDevicesQxT72FKeyPanel> mImagePalette;
    QPointer<ComKelvarDevicesQxT72FKeyPanel> mGammaPalette;
    QPointer<ComKelvarDevicesQxT72FKeyPanel> mPreferencePalette;
    QPointer<QWidget> mCustomGammaPanel;
    QPointer<QWidget> mFavoritePanel;
    QPointer<QWidget> mDoubleFeedPanel;
    QPointer<QWidget> mInfoPanel;
    QPointer<QWidget> mMaintenancePanel;
    QPointer<QWidget> mResetAlert;
    QPointer<QWidget> mContinueAlert;
    QPointer<QWidget> mDoubleFeedAlert;
    QPointer<QWidget> mRollerAlert;
    QPointer<QWidget> mPadAlert;
    QPointer<QWidget> mRunningPanel;
    QPointer<ComKelvarDevicesQxT72QXGammaView> mGammaView;
    std::unique_ptr<NamedList> mGammaList;
    std::unique_ptr<NamedList> mFavoriteList;
    std::function<int(const SAlert&)> mAlertRunner;
    std::function<int(QWidget*)> mPanelRunner;
    std::function<bool(const std::string&)> mHelpOpener;
    std::function<void(int)> mPanelDone;
    int mPanelCode = 0;

    // Double-feed sheet: the last numbers the fields took.
    int mDfdStart = 0;
    int mDfdEnd = 0;

    // Preview refresh: one filter run at a time on a worker, the newest
    // request run next.
    std::thread mPreviewWorker;
    std::atomic<bool> mPreviewDone{false};
    bool mPreviewAgain = false;
    int mPreviewRuns = 0;
    // The prescan image the running filter was given.
    qint64 mPreviewScanKey = 0;
    QImage mPreviewImage;
    std::optional<qx::codec::PackedImage> mPreviewResult;
    bool mPreviewFailed = false;
    // Receives the worker's word on the GUI thread; goes with this object.
    std::unique_ptr<QObject> mContext;
};

} // namespace qxds::ui
