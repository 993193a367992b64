/*
 * Runs the scanner's window and turns its buttons and tabs into capability changes and
 * notifications for the data source. setupMainUIWithParam comes first: it builds the windows if
 * needed and takes in the device, the settings pool and the stored preferences. showMainWindow
 * then shows the window and, where the source owns the Qt application, runs events until the host
 * gets its turn back. The scan methods settle the scan area and post a scan mode. Panels and
 * palettes work on the same mSettings and reach each other through the functions that linkPanels
 * fills in.
 */
#include "QXUIController.h"

#include "AccessFunctions.h"
#include "AreaSelection.h"
#include "BasicSettings.h"
#include "BundleNib.h"
#include "DataSourcePreferences.h"
#include "FRollOverButtonCell.h"
#include "FTextField.h"
#include "FWindow.h"
#include "GuiApplication.h"
#include "KelvQXDS.h"
#include "LocalizedStrings.h"
#include "NotificationHandler.h"
#include "Palettes.h"
#include "PanelLinks.h"
#include "Prescan.h"
#include "PreviewFrame.h"
#include "TagAccess.h"
#include "VJScrollableView.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/TextFormat.h"
#include "twain/CustomCapabilities.h"
#include "ui/Coordinates.h"
#include "ui/RunLoopBridge.h"
#include "ui/ViewTag.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

using qx::foundation::DictionaryRef;
using qx::foundation::NotificationCenter;
using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;
using qx::foundation::Value;
using namespace qxds::ui;
namespace custom = qx::twain::custom;

namespace {

// The setup sequence keeps its frame under a key of its own, so placing that window does not move
// the one used for scanning.
constexpr const char* kWindowFrameKey = "WindowFrame";
constexpr const char* kSetupSequenceWindowFrameKey = "SetupSequenceWindowFrame";
constexpr const char* kSettingModeKey = "SettingMode";

// Index of the simple page while all tabs are present. The setup sequence removes that tab, after
// which 0 means another page, so isSimpleMode compares widgets and not indexes.
constexpr int kSimpleModeIndex = 0;
// Resolution of the positioning prescan, in dots per inch.
constexpr int32_t kPrescanResolution = 100;

// The capabilities a positioning prescan changes, put back afterwards.
struct SSavedCap {
    // Each capability that performPrescan changes needs an entry here; one left out would keep its
    // prescan value afterwards.
    uint16_t id;
    // Says which of the two values read before the prescan, the integer or the float, is written
    // back.
    bool isFloat;
};
constexpr SSavedCap kPrescanSavedCaps[] = {
    {custom::CCAP_KDI_PRESCAN, false},
    {custom::CCAP_KDI_FEEDER_JAMLESS, false},
    {ICAP_XRESOLUTION, true},
    {ICAP_YRESOLUTION, true},
    {CAP_AUTOFEED, false},
    {CAP_XFERCOUNT, false},
    {custom::CCAP_KDI_MARGINLENGTH, false},
    {custom::CCAP_KDI_BLANKSKIP, false},
    {custom::CCAP_KDI_DETECTDBLFEED_LENGTH, false},
    {custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC, false},
    {custom::CCAP_KDI_AUTORESOLUTION, false},
};

// The simple mode's cancel puts the tone of both sides back.
constexpr uint16_t kSimpleCancelResets[] = {
    ICAP_BRIGHTNESS, ICAP_BRIGHTNESS | 0x8800, custom::CCAP_KDI_TEXTENHANCE_BRIGHTNESS,
    ICAP_CONTRAST,   ICAP_CONTRAST | 0x8800,   custom::CCAP_KDI_TEXTENHANCE_CONTRAST,
};

// "{{x, y}, {w, h}}", y-up on the screen, as the preferences keep a frame.
std::string RectString(const QRectF& r) {
    // A frame at 100, 200 of 800 by 600 becomes "{{100, 200}, {800, 600}}", the form
    // RectFromString reads. %g keeps six significant digits.
    char text[128];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", r.x(), r.y(), r.width(), r.height());
    return text;
}

// Gives nothing for a value that is no string, has fewer than four numbers, or has a size that is
// not positive or is above 100000. The caller then centres the window instead of using a damaged
// frame.
std::optional<QRectF> RectFromString(const Value& value) {
    const std::string* text = value.string();
    double x, y, w, h;
    if (text == nullptr || std::sscanf(text->c_str(), " {{%lf , %lf }, {%lf , %lf }}", &x, &y, &w, &h) != 4 ||
        w <= 0 || h <= 0 || w > 1e5 || h > 1e5)
        return std::nullopt;
    return QRectF(x, y, w, h);
}

std::string Localized(std::string_view key) {
    return qxds::LocalizedString(key);
}

void Post(std::string_view name, Value object = {}) {
    NotificationCenter::defaultCenter().post(name, std::move(object));
}

} // namespace

// The helpers get a reference to a controller that has no windows yet. Those wait for
// ensureWindows, which is where a display is first asked for.
ComKelvarDevicesQxT72QXUIController::ComKelvarDevicesQxT72QXUIController()
    : mPanelLinks(std::make_unique<SPanelLinks>()), mBasicSettings(std::make_unique<BasicSettings>(*this)),
      mAreaSelection(std::make_unique<AreaSelection>(*this)), mPrescan(std::make_unique<Prescan>(*this)) {}

// Builds everything on the first successful call and returns at once after that, with mWindow as
// the mark. On failure no window has been built, so a later call can try again; `why` may be null.
bool ComKelvarDevicesQxT72QXUIController::ensureWindows(std::string* why) {
    if (mWindow)
        return true;
    std::string reason;
    // This must precede the build calls, because Qt allows no widget before its QApplication
    // exists.
    if (EnsureGuiApplication(&reason) != GuiState::Ready) {
        if (why != nullptr)
            *why = reason;
        return false;
    }
    buildMainWindow();
    buildProgressWindow();
    buildScanPanel();
    mPaletteSet = std::make_unique<qxds::ui::CPaletteSet>(*this);
    mPaletteSet->build();
    // The links capture the palette set by reference, so it has to exist by now.
    linkPanels();
    // Everything built passes the title directives of its texts.
    for (QWidget* window : {static_cast<QWidget*>(mWindow.data()), mProgressWindow.data(), mScanPanel.data()})
        PeekSubviews(window, &ResourcePeeker);
    mMinWindowWidth = mWindow->minimumWidth();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the rectangle is empty and the scan panel's point is the first offset
    // counted from 0, 0.
    const QRect area = screen != nullptr ? screen->geometry() : QRect();
    mScanPanelPoint = area.topLeft() + kScanPanelFirstOffset;
    return true;
}

ComKelvarDevicesQxT72QXUIController::~ComKelvarDevicesQxT72QXUIController() {
    // Delayed calls capture this object, so they are dropped before any part of it is taken down.
    cancelDelayedRequests();
    // Nothing calls into the palettes once they are gone.
    *mPanelLinks = SPanelLinks();
    mPaletteSet.reset();
    setShield(false);
    hideProgressWindow();
    hideScanPanel();
    hideMainWindow();
    if (mAdvImageSettingView)
        mAdvImageSettingView->terminate();
    mRollOverInitiator.reset();
    mScanPanelRollOverInitiator.reset();
    NotificationCenter::defaultCenter().removeObserver(this);
    // Deleting a null pointer does nothing, so this also holds for a controller whose windows were
    // never built.
    delete mWindow.data();
    delete mProgressWindow.data();
    delete mScanPanel.data();
    delete mGammaPalette.data();
    delete mImagePalette.data();
    delete mPreferencePalette.data();
}

void ComKelvarDevicesQxT72QXUIController::cancelDelayedRequests() {
    RunLoop::current().cancelPerforms(this);
    // The flag goes with the request just cancelled. Left set, it would keep the event loop's
    // watchdog waiting for a post that no longer comes.
    mCloseRequestPending = false;
    if (mPaletteSet)
        mPaletteSet->cancelDelayedRequests();
}

// --- set-up -------------------------------------------------------------------------

void ComKelvarDevicesQxT72QXUIController::setupMainUIWithParam(const DictionaryRef& params, bool fromScan) {
    // Prepares the window for one session. The order matters: tabs and preferences settle the
    // mode, the mode decides whether settings are reset, and only then do the panels read them.
    std::string why;
    if (!ensureWindows(&why))
        throw qxds::DSWindowUnavailable("the scanner's window cannot open: " + why);
    const std::optional<qx::foundation::PropertyList> prefs = qxds::GetDataSourcePreference();
    std::optional<qx::foundation::Dictionary> stored;
    if (prefs) {
        if (const DictionaryRef root = prefs->Root().dictionary())
            stored = *root;
    }
    mUIParameters = params;
    mIsSetupSequence = !fromScan;
    // Cleared first, so that a session whose parameters name no pool does not go on with the pool
    // of the one before.
    mSettings = nullptr;
    mActiveGammaChannel = 0;
    mRollOverInitiator = std::make_unique<ComKelvarDevicesQxT72FRollOverInitiator>();
    mScanPanelRollOverInitiator = std::make_unique<ComKelvarDevicesQxT72FRollOverInitiator>();

    // The device is made once, from the first parameters that come with none held, and kept for
    // later sessions, while the settings pool is taken anew each time.
    if (!mDevice && params) {
        auto* device = static_cast<CKelvQX*>(qx::foundation::lookup(params, "ScannerObject").pointerValue());
        mDevice = MakeScannerDevice(device);
    }
    if (DictionaryRef info = getScannerInfo())
        mScannerInfo = info;
    if (params)
        mSettings =
            static_cast<qxds::CCapPool*>(qx::foundation::lookup(params, "CapabiltyObject").pointerValue());

    // A lookup that returns the key itself counts as no text, so the window does not show the key
    // as its title.
    std::string format = Localized("WindowTitle");
    if (format == "WindowTitle")
        format.clear();
    const Value name = mScannerInfo ? qx::foundation::lookup(mScannerInfo, "ScannerName") : Value();
    const std::string scanner = name.string() != nullptr ? *name.string() : std::string();
    // Trimming removes the blank that the format may leave at an end when the scanner's name is
    // empty.
    mWindow->setWindowTitle(QString::fromStdString(qx::foundation::FormatText(format, scanner)).trimmed());

    if (mIsSetupSequence) {
        SetItemString(mWindow, kTagCancelButton, QString::fromStdString(Localized("Cancel")));
        SetItemHidden(mWindow, kTagCancelButton, false);
        SetItemHidden(mWindow, kTagOkButton, false);
        // removeTab takes the page out of the tabs without deleting it, so the simple view still
        // exists and is hidden separately. From here on isSimpleMode gives false.
        mSettingModeTab->removeTab(kSimpleModeIndex);
        mSettingModeTab->tabBar()->hide();
        mSimpleModeView->hide();
    }
    // Restores the tab of the last session, so it must run before the test for the simple mode
    // below.
    applyPreferences(stored);

    // The favourite shown stays what it was through the panels' set-up.
    uint8_t favorite[66] = {};
    if (mSettings != nullptr)
        GetCapStrValue(mSettings, custom::CCAP_KDIM_FAVORITENAME, favorite);
    // Resetting before initPanels lets the panels start from the values that the simple scan will
    // use.
    if (!mIsSetupSequence && isSimpleMode())
        resetSettingsForSimpleScan();
    setupRollOverButtons();
    mPaletteSet->buildFavoriteControls();
    initPanels();
    if (mSettings != nullptr)
        SetCapStrValue(mSettings, custom::CCAP_KDIM_FAVORITENAME, favorite);
    mPaletteSet->updateFavoriteControls();

    mRollOverInitiator->startWithWindow(mWindow);
    mScanPanelRollOverInitiator->startWithWindow(mScanPanel);
    if (mAdvImageSettingView)
        mAdvImageSettingView->setup();
}

void ComKelvarDevicesQxT72QXUIController::applyPreferences(
    const std::optional<qx::foundation::Dictionary>& prefs) {
    bool placed = false;
    if (prefs) {
        const auto frame = prefs->find(mIsSetupSequence ? kSetupSequenceWindowFrameKey : kWindowFrameKey);
        if (frame != prefs->end()) {
            if (const std::optional<QRectF> rect = RectFromString(frame->second)) {
                // A stored size is raised to the minimum: 300 by 200 with a minimum of 640 by 480
                // gives 640 by 480. The frame is then set with the size the window really has, not
                // the stored one.
                mWindow->resize(rect->size().toSize().expandedTo(mWindow->minimumSize()));
                qx::ui::setFrame(mWindow, QRectF(rect->topLeft(), QSizeF(mWindow->size())));
                placed = true;
            }
        }
        if (!mIsSetupSequence) {
            const auto mode = prefs->find(kSettingModeKey);
            if (mode != prefs->end() && mode->second.isNumber()) {
                const int64_t index = mode->second.intValue();
                // The stored index may come from a window with other tabs; one out of range leaves
                // the current tab alone.
                if (index >= 0 && index < mSettingModeTab->count()) {
                    // The flag is up only during this change, which lets code that reads it tell a
                    // restored tab from a chosen one.
                    mSelectingMode = true;
                    mSettingModeTab->setCurrentIndex(static_cast<int>(index));
                    mSelectingMode = false;
                }
            }
        }
    }
    // Read back from the tabs, so it is right whether or not a stored mode was applied.
    mSelectedMode = mSettingModeTab->currentIndex();
    if (!placed) {
        // Centred on the main screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = mWindow->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            mWindow->move(frame.topLeft());
        }
    }
}

void ComKelvarDevicesQxT72QXUIController::linkPanels() {
    // The functions below hold this reference, not a copy, so they are valid only as long as the
    // palette set lives. The destructor empties the links before it lets the set go.
    CPaletteSet& p = *mPaletteSet;
    SPanelLinks& links = *mPanelLinks;
    links.syncImageEnhanceUI = [&p] { p.syncImageEnhanceUI(); };
    links.syncToneSettingUI = [&p] { p.syncToneSettingUI(); };
    links.syncExtraSettingUI = [&p] { p.syncExtraSettingUI(); };
    links.syncPreferencePalette = [&p] { p.syncPreferencePalette(); };
    links.updateUnitControls = [&p] { p.updateUnitControls(); };
    links.updateMarginControls = [&p] { p.updateMarginControls(); };
    // The controls are built before they are updated, since the update needs them in place.
    links.refreshGammaControls = [&p] {
        p.buildGammaControls();
        p.updateGammaControls();
        p.changeGammaControls(-1);
    };
    links.clearFavorite = [&p] { p.changeFavoriteControls(); };
    links.updateFavoriteControls = [&p] { p.updateFavoriteControls(); };
    // The filtered picture follows from the worker; until then the prescan
    // image stands in, at the size the frame lays out by.
    links.applyImageFilter = [&p](const QImage& scan) {
        p.applyImageFilter();
        return scan;
    };

    // The hooks are the other direction: through them the palettes reach the scan area, basic
    // settings and prescan panels that this controller owns.
    CPaletteSet::SPanelHooks& hooks = p.hooks;
    hooks.resetScanArea = [this] { mAreaSelection->resetScanArea(); };
    hooks.syncAreaSelectionUI = [this] { mAreaSelection->syncAreaSelectionUI(); };
    hooks.decideScanArea = [this] { mAreaSelection->decideScanArea(false); };
    hooks.rebuildPaperSizes = [this] {
        mBasicSettings->buildPaperSizeControls();
        mBasicSettings->updatePaperSizeControls();
    };
    hooks.initBasicAndAreaPanels = [this] {
        mBasicSettings->initBasicSettingUI();
        mAreaSelection->initAreaSelectionUI();
    };
    hooks.initPrescanUI = [this] { mPrescan->initPrescanUI(); };
}

void ComKelvarDevicesQxT72QXUIController::initPanels() {
    // No palette set means that the windows were never built, so there are no panels to fill.
    if (!mPaletteSet)
        return;
    mBasicSettings->initBasicSettingUI();
    mAreaSelection->initAreaSelectionUI();
    mPaletteSet->initImageEnhanceUI();
    mPaletteSet->initToneSettingUI();
    mPaletteSet->initExtraSettingUI();
    mPrescan->initPrescanUI();
}

// Brings the controls in line with the settings after these changed elsewhere, as at the end of
// performPrescan. Unlike initPanels it also refreshes the preference palette.
void ComKelvarDevicesQxT72QXUIController::syncPanels() {
    if (!mPaletteSet)
        return;
    mBasicSettings->syncBasicSettingUI();
    mAreaSelection->syncAreaSelectionUI();
    mPaletteSet->syncImageEnhanceUI();
    mPaletteSet->syncToneSettingUI();
    mPaletteSet->syncExtraSettingUI();
    mPrescan->syncPrescanUI();
    mPaletteSet->syncPreferencePalette();
}

// --- showing and hiding -------------------------------------------------------------

void ComKelvarDevicesQxT72QXUIController::showMainWindow() {
    if (!mWindow)
        return;
    // A call for a window already up skips the preparation and the notification, but still goes on
    // to run events.
    const bool wasVisible = mWindow->isVisible();
    if (!wasVisible) {
        if (!isSimpleMode())
            restorePaletteState();
        // Hiding left the preview in; the mode decides again.
        mPrescan->syncPrescanUI();
        mWindow->show();
        mWindow->raise();
        mWindow->activateWindow();
        // Posted after show, so an observer finds the window visible.
        Post(kShowQXWindowNotification, Value::pointer(mWindow.data()));
        // The keyboard starts on the button that ends the session: OK in the setup sequence,
        // otherwise the scan button of the current mode.
        const int first = mIsSetupSequence ? kTagOkButton
                                           : (isSimpleMode() ? kTagSimpleScanButton : kTagAdvancedScanButton);
        if (QWidget* focus = qx::ui::itemInViewFromTag(mWindow, first))
            focus->setFocus(Qt::OtherFocusReason);
    }
    runEventsWhileWindowIsUp();
}

// Blocks the caller while the window is in use, and returns at once when there is nothing to wait
// for. A call from inside the loop, as when the window is shown again, starts no second one
// because the depth is already 1.
void ComKelvarDevicesQxT72QXUIController::runEventsWhileWindowIsUp() {
    // A host with a Qt application of its own runs its events itself.
    if (!OwnsGuiApplication() || mEventLoopDepth > 0 || !mWindow || !mWindow->isVisible())
        return;
    ++mEventLoopDepth;
    mHostTurn = false;
    QEventLoop loop;
    // The loop's own address names the observer, so the removal below takes off these
    // registrations and leaves those made for the controller.
    const void* watch = &loop;
    auto hostTurn = [this, &loop](const qx::foundation::Notification& notification) {
        // A prescan is no request to the host: the source scans the page
        // into the window, which stays up for it (the positioning prescan's
        // image, or the first page of a scan waiting to be continued).
        const int64_t mode =
            qx::foundation::lookup(notification.object.dictionary(), kScanModeKey).intValue();
        // The mode counts only for a transfer notification. The two prescan modes leave the loop
        // running; a batch, a continuation or a completion ends it.
        if (notification.name == qxds::kXferReadyNotification &&
            (mode == kScanPositioningPrescan || mode == kScanWithPrescan))
            return;
        mHostTurn = true;
        loop.quit();
    };
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    for (std::string_view name :
         {qxds::kXferReadyNotification, qxds::kCloseRequestNotification, qxds::kCloseDSOkayNotification})
        centre.addObserver(watch, name, nullptr, hostTurn);
    // The host gets its turn back when the window has asked it for
    // something, or has gone without a word; until then the window's events
    // and the source's timers run here.
    QTimer watchdog;
    // Closing hides the window before the delayed close request is posted. The pending flag keeps
    // the loop alive for that gap; without it the loop could end before the request reached the
    // data source.
    QObject::connect(&watchdog, &QTimer::timeout, [this, &loop] {
        if (!mWindow || (!mWindow->isVisible() && !mCloseRequestPending))
            loop.quit();
    });
    watchdog.start(kIdleWaitMs);
    loop.exec();
    // The handler refers to the local loop, so it must be taken off before this method returns.
    centre.removeObserver(watch);
    --mEventLoopDepth;
}

void ComKelvarDevicesQxT72QXUIController::hideMainWindow() {
    if (!mWindow)
        return;
    Post(kHideQXWindowNotification, Value::pointer(mWindow.data()));
    // Preferences are written only when the window goes from shown to hidden. A second call, such
    // as the destructor's, does not write them again.
    const bool wasVisible = mWindow->isVisible();
    mWindow->hide();
    if (wasVisible) {
        // The frame is kept with the preview in it, whatever the mode hid.
        mPrescan->showPreviewArea(true, false);
        const QRectF frame = qx::ui::frameOf(mWindow);
        const int mode = mSettingModeTab->currentIndex();
        const bool setup = mIsSetupSequence;
        // The setup sequence stores no mode, because its tabs are one short: the page at index 1
        // in a scan is at 0 there, and storing 0 would bring up the simple mode next time.
        qxds::UpdateDataSourcePreference([&](qx::foundation::PropertyList& prefs) {
            if (setup) {
                prefs.Set(kSetupSequenceWindowFrameKey, Value(RectString(frame)));
            } else {
                prefs.Set(kWindowFrameKey, Value(RectString(frame)));
                prefs.Set(kSettingModeKey, Value(mode));
            }
        });
        // Saved before the loop below hides the palettes, while they are still as the user left
        // them.
        if (!isSimpleMode())
            savePaletteState();
    }
    for (QWidget* palette : {mGammaPalette.data(), mImagePalette.data(), mPreferencePalette.data()}) {
        if (palette != nullptr)
            palette->hide();
    }
}

bool ComKelvarDevicesQxT72QXUIController::isMainWindowVisible() const {
    return mWindow && mWindow->isVisible();
}

// --- queries -----------------------------------------------------------------------

QWidget* ComKelvarDevicesQxT72QXUIController::currentView() const {
    return mSettingModeTab ? mSettingModeTab->currentWidget() : nullptr;
}

// The null test matters when neither the tabs nor the simple view exist yet: two null pointers
// would compare as equal.
bool ComKelvarDevicesQxT72QXUIController::isSimpleMode() const {
    return currentView() != nullptr && currentView() == mSimpleModeView;
}

// A positioning prescan's picture does not count. If it did, performScan would continue a scan
// that has not begun.
bool ComKelvarDevicesQxT72QXUIController::hasScanImage() const {
    return !mPositioningPrescanMode && !mScanImage.isNull();
}

// Two with duplex on, one for each side of the sheet; one without duplex or without settings.
int32_t ComKelvarDevicesQxT72QXUIController::pendingImageCount() const {
    return mSettings != nullptr && GetCapSIntValue(mSettings, CAP_DUPLEXENABLED) != 0 ? 2 : 1;
}

// Resets only the table's entries with flag 1, while performReset goes through the whole table.
void ComKelvarDevicesQxT72QXUIController::resetSettingsForSimpleScan() {
    if (mSettings == nullptr)
        return;
    for (int32_t i = 0; i < sUIRelatedCapsCount; ++i) {
        if (qxds::sUIRelatedCaps[i].flag == 1)
            ResetCapValue(mSettings, qxds::sUIRelatedCaps[i].id);
    }
}

// Stores the mode and the palettes without hiding anything; the window's frame is left to
// hideMainWindow. The setup sequence stores no mode here either.
void ComKelvarDevicesQxT72QXUIController::saveMainUISettings() {
    if (!mSettingModeTab)
        return;
    if (!mIsSetupSequence) {
        const int mode = mSettingModeTab->currentIndex();
        qxds::UpdateDataSourcePreference(
            [mode](qx::foundation::PropertyList& prefs) { prefs.Set(kSettingModeKey, Value(mode)); });
    }
    if (!isSimpleMode())
        savePaletteState();
}

// --- scan actions --------------------------------------------------------------------

void ComKelvarDevicesQxT72QXUIController::postXferReady(int32_t mode, bool withPendingCount) {
    // The library filters one image at a time: the preview's run ends first.
    if (mPaletteSet)
        mPaletteSet->finishPreviewWork();
    DictionaryRef object = qx::foundation::makeDictionary({{kScanModeKey, Value(mode)}});
    // The count is added only where images are already waiting, which is when a scan is completed
    // or continued.
    if (withPendingCount)
        (*object)[kPendingImageCountKey] = Value(pendingImageCount());
    Post(qxds::kXferReadyNotification, Value(object));
}

// The simple mode starts from reset settings each time. In the other mode an image from a scan's
// prescan turns the same button into a continuation, and without one a new scan starts.
void ComKelvarDevicesQxT72QXUIController::performScan() {
    if (isSimpleMode()) {
        resetSettingsForSimpleScan();
    } else if (hasScanImage()) {
        performContinueScan();
        return;
    }
    // These two calls run in this order before a scan, a continuation, a completion and a close,
    // so that the settings hold the final scan area when the data source reads them.
    mAreaSelection->refrectScanAreaControls();
    mAreaSelection->decideScanArea(false);
    const int32_t prescan = mSettings != nullptr ? GetCapSIntValue(mSettings, custom::CCAP_KDI_PRESCAN) : 0;
    // With a prescan the window stays up and the user may still change things, so saving waits for
    // performContinueScan or performScanComplete.
    if (prescan != 1)
        saveMainUISettings();
    // The shield goes up before the post, because the data source may do its work inside the post.
    if (mWindow)
        mWindow->setShieldWindow();
    postXferReady(prescan == 1 ? kScanWithPrescan : kScanBatch, false);
}

// Scans one page at low resolution to position the scan area on. It borrows the user's settings
// for this: reads them, changes them, posts, and puts them back.
void ComKelvarDevicesQxT72QXUIController::performPrescan() {
    if (mSettings == nullptr)
        return;
    struct SValue {
        int32_t i;
        float f;
    };
    // Both forms are read for every capability, and the table's isFloat picks the one to restore.
    SValue saved[std::size(kPrescanSavedCaps)];
    for (size_t n = 0; n < std::size(kPrescanSavedCaps); ++n) {
        saved[n].i = GetCapSIntValue(mSettings, kPrescanSavedCaps[n].id);
        saved[n].f = GetCapFloatValue(mSettings, kPrescanSavedCaps[n].id);
    }
    mAreaSelection->decideScanArea(true);
    SetCapSIntValue(mSettings, custom::CCAP_KDI_PRESCAN, 1);
    SetCapSIntValue(mSettings, custom::CCAP_KDI_FEEDER_JAMLESS, 0);
    // 100 dots per inch on both axes, with the automatic resolution turned off as well.
    SetCapFloatValue(mSettings, ICAP_XRESOLUTION, kPrescanResolution);
    SetCapFloatValue(mSettings, ICAP_YRESOLUTION, kPrescanResolution);
    SetCapSIntValue(mSettings, custom::CCAP_KDI_AUTORESOLUTION, 0);
    // One transfer with no automatic feeding limits the prescan to a single page.
    SetCapSIntValue(mSettings, CAP_XFERCOUNT, 1);
    SetCapSIntValue(mSettings, CAP_AUTOFEED, 0);
    SetCapSIntValue(mSettings, custom::CCAP_KDI_MARGINLENGTH, 0);
    SetCapSIntValue(mSettings, custom::CCAP_KDI_BLANKSKIP, 0);
    SetCapSIntValue(mSettings, custom::CCAP_KDI_DETECTDBLFEED_LENGTH, 0);
    SetCapSIntValue(mSettings, custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC, 0);
    // The data source prescans before the post returns.
    postXferReady(kScanPositioningPrescan, false);
    // Restoring here relies on the post having done the whole prescan. Were the work put off until
    // later, it would run with the user's own settings.
    for (size_t n = 0; n < std::size(kPrescanSavedCaps); ++n) {
        if (kPrescanSavedCaps[n].isFloat)
            SetCapFloatValue(mSettings, kPrescanSavedCaps[n].id, saved[n].f);
        else
            SetCapSIntValue(mSettings, kPrescanSavedCaps[n].id, saved[n].i);
    }
    // The controls follow only after the restore, so they do not show the prescan's values.
    syncPanels();
}

// Ends the session by accepting it. The setup sequence without an image only confirms its
// settings; in the other cases the waiting images are handed over with kScanComplete.
void ComKelvarDevicesQxT72QXUIController::performScanComplete() {
    mAreaSelection->refrectScanAreaControls();
    mAreaSelection->decideScanArea(false);
    saveMainUISettings();
    if (mIsSetupSequence && !hasScanImage()) {
        // The settings are accepted without a scan: no close request follows.
        if (mWindow)
            mWindow->close();
        // Closing the window can queue a close request through windowWillClose, so the cancel has
        // to come after close(). Before it, the request would still go out beside the okay.
        cancelDelayedRequests();
        Post(qxds::kCloseDSOkayNotification, Value(qx::foundation::makeDictionary()));
        return;
    }
    if (mWindow)
        mWindow->setShieldWindow();
    if (mIsSetupSequence) {
        // The shield is taken off before the window is hidden, and both happen before the post
        // that hands control to the data source.
        setShield(false);
        hideMainWindow();
    }
    // Any value but 1 makes the next performScan a plain batch, and createThumbnailImage stops
    // passing a filter.
    if (mSettings != nullptr)
        SetCapSIntValue(mSettings, custom::CCAP_KDI_PRESCAN, -1);
    postXferReady(kScanComplete, true);
}

// Goes on with the scan whose first page is in the preview. The settings are brought up to date
// first, since the user may have changed them while looking at that page.
void ComKelvarDevicesQxT72QXUIController::performContinueScan() {
    if (mSettings != nullptr)
        SetCapSIntValue(mSettings, custom::CCAP_KDI_PRESCAN, -1);
    if (isSimpleMode())
        resetSettingsForSimpleScan();
    mAreaSelection->refrectScanAreaControls();
    mAreaSelection->decideScanArea(false);
    saveMainUISettings();
    if (mIsSetupSequence) {
        setShield(false);
        hideMainWindow();
    }
    postXferReady(kScanContinue, true);
}

// In the setup sequence cancel closes the window. Otherwise the window stays: the preview is
// thrown away and the controls are read again from the settings.
void ComKelvarDevicesQxT72QXUIController::performCancel() {
    if (mIsSetupSequence) {
        if (mWindow)
            mWindow->close();
        return;
    }
    if (isSimpleMode() && mSettings != nullptr) {
        for (uint16_t id : kSimpleCancelResets)
            ResetCapValue(mSettings, id);
    }
    destroyPreviewImage();
    syncPanels();
}

// The data source is told first to drop its image, then the local copy goes. The scan area is
// reset once before the area is decided, and again when picture and zoom are back at their start.
void ComKelvarDevicesQxT72QXUIController::destroyPreviewImage() {
    Post(kDestroyImageRequestNotification);
    mAreaSelection->resetScanArea();
    mAreaSelection->decideScanArea(true);
    mPrescan->setScanImage(QImage(), 0, false);
    if (mPreviewFrameView)
        mPreviewFrameView->setZoomRatio(1);
    mAreaSelection->resetScanArea();
}

void ComKelvarDevicesQxT72QXUIController::performReset() {
    mActiveGammaChannel = 0;
    if (mSettings != nullptr) {
        // No flag is looked at here, so each capability of the table goes back, whatever the mode.
        for (int32_t i = 0; i < sUIRelatedCapsCount; ++i)
            ResetCapValue(mSettings, qxds::sUIRelatedCaps[i].id);
        // Set after the loop, so that the area ends at the scanner's full size even if the loop
        // touched it: a physical size of 8.5 by 14 gives an area of 8.5 by 14.
        SetCapFloatValue(mSettings, custom::CCAP_KDIM_SCANAREA_WIDTH,
                         GetCapFloatValue(mSettings, ICAP_PHYSICALWIDTH));
        SetCapFloatValue(mSettings, custom::CCAP_KDIM_SCANAREA_HEIGHT,
                         GetCapFloatValue(mSettings, ICAP_PHYSICALHEIGHT));
    }
    // The picture goes before the panels are set up, so they start without one.
    mPrescan->setScanImage(QImage(), 0, false);
    initPanels();
    if (mPaletteSet)
        mPaletteSet->updateFavoriteControls();
}

// Puts off the close request, so the handler that asked for it can finish first. A second request
// within the delay replaces the first, and only the last value of `save` is posted.
void ComKelvarDevicesQxT72QXUIController::closeRequest(bool save) {
    RunLoop::current().cancelPerforms(this);
    mCloseRequestPending = true;
    RunLoop::current().performAfterDelay(
        this, kCloseRequestDelay, [this, save] { postCloseRequestNotification(save); }, RunLoopMode::Common);
}

void ComKelvarDevicesQxT72QXUIController::postCloseRequestNotification(bool save) {
    // Cleared before the post, so observers that look at the state find nothing pending.
    mCloseRequestPending = false;
    Post(qxds::kCloseRequestNotification, Value(save));
}

// Ignores all windows but the main one. The area is settled before hiding, and the request comes
// last because hideMainWindow stores the preferences that the session ends with.
void ComKelvarDevicesQxT72QXUIController::windowWillClose(QWidget* window) {
    if (window == nullptr || window != mWindow)
        return;
    mAreaSelection->refrectScanAreaControls();
    mAreaSelection->decideScanArea(false);
    hideMainWindow();
    closeRequest(true);
}

// Runs a field's action once typing pauses. Each change cancels the one before it, so typing 300
// quickly runs the action once, not three times.
void ComKelvarDevicesQxT72QXUIController::controlTextDidChange(ComKelvarDevicesQxT72FTextField* field) {
    if (field == nullptr || !field->action())
        return;
    // The field may be deleted during the delay; the guard then turns null and the delayed call
    // does nothing.
    QPointer<ComKelvarDevicesQxT72FTextField> guard(field);
    RunLoop& loop = RunLoop::current();
    // The field is the key, not the controller, so fields do not cancel each other, and
    // cancelPerforms on the controller leaves these calls alone.
    loop.cancelPerforms(field);
    loop.performAfterDelay(
        field, kTextActionDelay,
        [guard] {
            // Tested again because the action can be taken off the field while the call waits.
            if (guard && guard->action())
                guard->action()();
        },
        RunLoopMode::Default | RunLoopMode::ModalPanel);
}

int32_t ComKelvarDevicesQxT72QXUIController::runModalResetSettingsAlert() {
    // A function set here replaces the dialog, and its answer is returned as it is.
    if (mResetSettingsAlert)
        return mResetSettingsAlert();
    // Without palettes there is no dialog to show and the answer is yes. From the dialog only code
    // 1 means yes; all others become 0.
    const int32_t code = mPaletteSet ? mPaletteSet->runModalResetSettingsAlert() : 1;
    return code == 1 ? 1 : 0;
}

qx::foundation::Dictionary ComKelvarDevicesQxT72QXUIController::currentImageFilterParam() const {
    return mPaletteSet ? mPaletteSet->currentImageFilterParam() : qx::foundation::Dictionary();
}

void ComKelvarDevicesQxT72QXUIController::savePaletteState() {
    if (mPaletteSet)
        mPaletteSet->savePaletteState();
}

void ComKelvarDevicesQxT72QXUIController::restorePaletteState() {
    if (mPaletteSet)
        mPaletteSet->restorePaletteState();
}

// Changing the mode resets the settings, so the user is asked first. An answer of 0 refuses the
// new tab, whichever it is.
bool ComKelvarDevicesQxT72QXUIController::tabViewShouldSelect(int) {
    return runModalResetSettingsAlert() != 0;
}

// Runs after the tabs have changed, so `index` and isSimpleMode describe the new page. The
// palettes' state is saved on the way to the simple mode, before they are hidden, and restored on
// the way out of it, after the reset.
void ComKelvarDevicesQxT72QXUIController::tabViewDidSelect(int index) {
    if (index == kSimpleModeIndex && !mIsSetupSequence)
        savePaletteState();
    for (QWidget* palette : {mGammaPalette.data(), mImagePalette.data(), mPreferencePalette.data()}) {
        if (palette != nullptr)
            palette->hide();
    }
    performReset();
    destroyPreviewImage();
    if (!isSimpleMode())
        restorePaletteState();
}

// --- the prescan image ---------------------------------------------------------------

void ComKelvarDevicesQxT72QXUIController::setScanImage(const Kdi::Rasto::CImg& image, int32_t xResolution,
                                                       bool purePrescan) {
    // The image converts to a pointer to its record. When that is null, or has no pixels or no
    // size, `copy` stays a null image and the prescan panel is given an empty picture.
    const Kdi::tagIMAGEINFO* rec = image;
    QImage copy;
    if (rec != nullptr && rec->pImg != nullptr && rec->lWidth > 0 && rec->lHeight > 0) {
        // Bits for a whole pixel: 8 with 3 samples is 24 for colour, 8 with 1 is 8 for grey.
        // Everything else is read as one bit a pixel.
        const int bits = rec->lBps * rec->lSpp;
        const QImage::Format format = bits == 24  ? QImage::Format_RGB888
                                      : bits == 8 ? QImage::Format_Grayscale8
                                                  : QImage::Format_Mono;
        // This QImage only borrows the scanner's pixels, with lSync as the step from row to row.
        // The deep copy below lets the panel keep the picture after the source image is gone.
        QImage view(rec->pImg, rec->lWidth, rec->lHeight, rec->lSync, format);
        // Fixes the meaning of the two values: 0 is black and 1 is white.
        if (format == QImage::Format_Mono)
            view.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        copy = view.copy();
    }
    mPrescan->setScanImage(copy, xResolution, purePrescan);
}

void ComKelvarDevicesQxT72QXUIController::updateColorModeControls() {
    mBasicSettings->updateColorModeControls();
}

// --- scanner access ---------------------------------------------------------------------

DictionaryRef ComKelvarDevicesQxT72QXUIController::getScannerInfo() {
    return GetScannerInfo(mDevice.get());
}

bool ComKelvarDevicesQxT72QXUIController::clearRollerCount(bool isPad) {
    // The device answers 0 for success, which becomes true here; having no device counts as
    // failure. The two setters below follow the same rule.
    return mDevice && mDevice->ClearRollerCounter(isPad) == 0;
}

bool ComKelvarDevicesQxT72QXUIController::setMaxScanLength(uint32_t length) {
    return mDevice && mDevice->SetMaxScanLength(length) == 0;
}

bool ComKelvarDevicesQxT72QXUIController::setVerticalScalingControlValue(double value) {
    return mDevice && mDevice->SetVerticalScalingControlValue(value) == 0;
}

std::optional<qx::codec::PackedImage>
ComKelvarDevicesQxT72QXUIController::applyFilterWithImage(const qx::codec::PackedImage& picture,
                                                          const qx::foundation::Dictionary& parameters) {
    // The filter is told the resolution the settings hold now, or 0 when there are none.
    const uint32_t resolution = mSettings != nullptr ? GetCapUIntValue(mSettings, ICAP_XRESOLUTION) : 0;
    return ApplyFilterWithImage(mDevice.get(), picture, resolution, parameters);
}

std::optional<qx::codec::PackedImage>
ComKelvarDevicesQxT72QXUIController::createThumbnailImage(const std::function<bool()>& cancelled) {
    std::optional<SThumbnailFilter> filter;
    // The filter goes along only while a prescan is set. Otherwise it stays empty and the
    // thumbnail is asked for without one.
    if (mSettings != nullptr && GetCapSIntValue(mSettings, custom::CCAP_KDI_PRESCAN) == 1)
        filter = SThumbnailFilter{GetCapUIntValue(mSettings, ICAP_XRESOLUTION), currentImageFilterParam()};
    return CreateThumbnailImage(mDevice.get(), cancelled, filter);
}
