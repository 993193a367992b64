/*
 * Carries the application from start to quit. start() builds the model, plug-ins, window,
 * controller, setting popover and context menus in that order, because later parts take pointers
 * or references to earlier ones; where an earlier part needs a later one, it gets a lambda that
 * tests the member when it is called. Quitting goes through terminatePgw, which asks
 * applicationShouldTerminate and then lets applicationWillTerminate write window geometry, model
 * and preferences to the user defaults. The flag terminated_ keeps that saving to a single run.
 */
#include "PagewickProgram.h"

#include "ArtworkCatalog.h"
#include "BrowserViewFactory.h"
#include "KdIBView.h"
#include "PanelIBCell.h"
#include "PanelIBView.h"
#include "WindowPanelBrowsers.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/controller/twain/CapabilityTable.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/AppFileVersion.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/PrefsModel.h"
#include "app/foundation/UserDefaults.h"
#include "app/views/prefs/AppPrefsHost.h"
#include "app/views/prefs/PrefsCntlr.h"
#include "app/views/settings/ControllerPopoverHost.h"
#include "app/views/settings/ControllerSettingsHost.h"
#include "app/views/settings/PanelMenus.h"
#include "app/views/settings/PanelSettingPopover.h"
#include "app/views/settings/SettingValidation.h"
#include "ui/Coordinates.h"
#include "ui/ViewTag.h"

#include "InstanceLock.h"
#include "Launch.h"
#include "LocalChannel.h"

#include "KdButton.h"
#include "KdFlatWindow.h"
#include "KdPopoverWindow.h"
#include "KdWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSplitter>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace pgw {

namespace {

// The keys name entries in settings already stored for users, so changing a spelling makes the
// program miss the stored value and fall back to its default.
constexpr const char* kMainWindowFrameKey = "MainWindowFrameKey";
constexpr const char* kStep1SplitHeightKey = "Step1SplitSubView_H_Key";
constexpr const char* kThumbnailWidthKey = "ThumbnailSplitSubView_W_Key";
constexpr int kDefaultStep1Height = 214;
constexpr int kDefaultThumbnailWidth = 186;
constexpr const char* kRelauncherName = "RelaunchPGW";
constexpr const char* kRuntimeFolderName = "pagewick";
constexpr const char* kInstanceLockName = "Pagewick.lock";
constexpr const char* kIsShowedNavigationKey = "IsShowedNavigationKey";

// A frame as the settings keep it: "{{x, y}, {w, h}}", y-up on the screen.
std::string frameString(const QRectF& r) {
    // The casts drop fractions: a frame at 10.7, 20 of 800 by 600 is kept as "{{10, 20}, {800,
    // 600}}".
    return "{{" + std::to_string(int(r.x())) + ", " + std::to_string(int(r.y())) + "}, {" +
           std::to_string(int(r.width())) + ", " + std::to_string(int(r.height())) + "}}";
}

// Reads back what frameString writes. A missing value, a value that is not a string, fewer than
// four numbers, or a width or height of zero or less gives nullopt, so a damaged entry cannot
// produce an empty frame.
std::optional<QRectF> frameFromString(const std::optional<Value>& v) {
    const std::string* s = v ? v->string() : nullptr;
    double x = 0, y = 0, w = 0, h = 0;
    if (!s || std::sscanf(s->c_str(), "{{%lf, %lf}, {%lf, %lf}}", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) {
        return std::nullopt;
    }
    return QRectF(x, y, w, h);
}

// States 100 to 104 and 200 to 202 count as busy. decideQuit lets any other state quit, once it
// has ruled out a modal window and a running scan thread.
bool isExecuteScnFuncState(int32_t s) {
    return (s >= 100 && s <= 104) || (s >= 200 && s <= 202);
}

} // namespace

// The order of the tests sets their rank: a modal window refuses, then a running scan thread
// explains or refuses, then a state that is not busy quits, and 103 and 104 ask. For example,
// state 103 with pages, no modal window and no thread gives Ask with the scan-cancel question; the
// same call with alreadyAsked gives Quit. The result depends on the arguments alone, so the rules
// can be tried without a window or controller.
QuitDecision decideQuit(int32_t state, bool isModalWindow, bool isRunningScanThread, bool hasPages,
                        bool alreadyAsked) {
    auto explain = [state]() -> QuitDecision {
        if (state >= 100 && state <= 102) {
            return {QuitDecision::Kind::Explain, "Err_NotQuitAppInScanning"};
        }
        if (state >= 200 && state <= 202) {
            return {QuitDecision::Kind::Explain, "Err_NotQuitAppInProcessing"};
        }
        // Reached when the scan thread runs in a state outside both ranges, such as 103. There is
        // no message key, and the caller shows no panel for Refuse.
        return {QuitDecision::Kind::Refuse, nullptr};
    };
    if (isModalWindow) {
        return {QuitDecision::Kind::Refuse, nullptr};
    }
    if (isRunningScanThread) {
        return explain();
    }
    if (!isExecuteScnFuncState(state)) {
        return {QuitDecision::Kind::Quit, nullptr};
    }
    if (state == 103 || state == 104) {
        if (alreadyAsked) {
            return {QuitDecision::Kind::Quit, nullptr};
        }
        return {QuitDecision::Kind::Ask, hasPages ? "Cnfm_ScanCancelToMainYesOrNo" : "Cnfm_QuitAppYesOrNo"};
    }
    // Only 100 to 102 and 200 to 202 get this far, so the result here is an Explain with a key.
    return explain();
}

// Gives back a held lock, or null with the reason in message. otherRuns lets the caller tell a
// second running copy from a folder or lock error. An empty folder selects the private runtime
// folder; any other is used as given.
std::unique_ptr<qx::ipc::InstanceLock>
PagewickProgram::takeInstanceLock(const std::string& folder, std::string* message, bool* otherRuns) {
    *otherRuns = false;
    std::string error;
    const std::string dir =
        folder.empty() ? qx::ipc::PrivateRuntimeFolder(kRuntimeFolderName, &error) : folder;
    if (dir.empty()) {
        *message = "Pagewick: no private runtime folder: " + error;
        return nullptr;
    }
    auto lock = std::make_unique<qx::ipc::InstanceLock>(dir, kInstanceLockName);
    if (lock->held()) {
        return lock;
    }
    *otherRuns = lock->heldElsewhere();
    *message = *otherRuns ? "Pagewick is already running." : "Pagewick: " + lock->error();
    return nullptr;
}

PagewickProgram::PagewickProgram(Options options) : options_(std::move(options)) {
    // Filling in the default here lets applicationWillTerminate call the spawner without testing
    // it.
    if (!options_.spawner) {
        options_.spawner = [](const std::string& path, const std::vector<std::string>& args) {
            return qx::ipc::LaunchDetached(path, args);
        };
    }
}

// The order of release matters. The menus were built with pointers to the validation and a
// callback into the popover, so they go before the popover, and the controller is shut down before
// the device controller it was given is terminated. Parts are tested first because start() may not
// have run.
PagewickProgram::~PagewickProgram() {
    if (validation_) {
        KdPopoverWindow::setSettingCheck(nullptr);
    }
    // These hooks capture the raw PanelMenus pointer, so they must be emptied before panelMenus_
    // is reset below.
    if (auto* factory = window_ ? dynamic_cast<BrowserViewFactory*>(&window_->viewFactory()) : nullptr) {
        // The browsers may outlive the menus they opened.
        factory->dataSource().hooks().cellWasRightClicked = nullptr;
        factory->dataSource().hooks().backgroundWasRightClicked = nullptr;
    }
    panelMenus_.reset();
    popover_.reset();
    PrefsCntlr::terminatePrefsCntlr();
    if (cntlr_) {
        cntlr_->shutdown();
    }
    if (options_.openDevice) {
        PgwDeviceCntlr::terminateDeviceCntlr();
    }
}

// Each stage pushes its name to steps_ before it runs, so the last entry tells which stage was
// reached. The stages depend on one another and cannot be reordered freely;
// applicationDidFinishLaunching at the end uses the controller and window without testing them.
void PagewickProgram::start() {
    // Settings of another format are emptied; damaged ones were set aside.
    steps_.push_back("settings version");
    AppFileVersion::checkAppPlistIfDiffRemove();
    auto defaults = UserDefaults::standard();
    // Noted now but reported after showMainWindow, when there is a window for the error panel to
    // appear with.
    keptAside_ = defaults->keptAsidePath();

    steps_.push_back("models");
    model_ = AppModel::initWithAppModelDict(nullptr);

    steps_.push_back("plug-ins");
    // The controller does not exist yet. The lambda looks it up at the time of the call and gives
    // null until it has been made.
    plugins_ = std::make_unique<PluginHost>(
        model_,
        PluginHost::Options{std::make_shared<PluginMenus>(),
                            [this] { return cntlr_ ? cntlr_->tmpCopyJobModel_Scan() : nullptr; }, nullptr});
    if (options_.loadPlugins) {
        plugins_->setupPluginInfoList();
    }
    // Outputs live in two places, the model's own list and the list inside each job, and both need
    // their plug-in IDs. This runs even when loading plug-ins is switched off.
    plugins_->createIDInPluginWithOutputModelList(model_->outputModel_List.get());
    for (const auto& job : model_->jobModel_List.get()) {
        if (job) {
            plugins_->createIDInPluginWithOutputModelList(job->jobOutputModel_List.get());
        }
    }

    steps_.push_back("agent link");
    if (options_.agentLink) {
        options_.agentLink();
    }

    steps_.push_back("window");
    ArtworkCatalog::install();
    // The cell context, the title lookup below and the popover's services all hold the raw
    // PluginHost pointer, so plugins_ must not be replaced after this point.
    PanelIBCell::setContext({[host = plugins_.get()](const std::string& id, int32_t type) {
                                 return host->valueForPluginIDWithType(id, type);
                             },
                             nullptr});
    MainWindow::Options w;
    w.appModel = model_;
    w.factory = std::make_shared<BrowserViewFactory>(model_);
    w.pluginNames = PgwUtilsMethod::pluginNameList();
    PluginHost* host = plugins_.get();
    w.pluginTitle = [host](const std::string& id) {
        // A plug-in without a title, or with one that is not a string, is given an empty title.
        const auto title = host->valueForPluginIDWithType(id, kPluginValueTitle);
        return title && title->string() ? *title->string() : std::string();
    };
    const auto device = PgwUtilsMethod::objectFromInfoDict("KDDeviceName");
    w.deviceName = device && device->string() ? *device->string() : std::string();
    window_ = std::make_shared<MainWindow>(std::move(w));

    steps_.push_back("controller");
    AppMainCntlr::Options c;
    c.appModel = model_;
    c.view = window_;
    c.plugins = OutputPlugins::of(*plugins_);
    // Every scan, continued scan and output passes the settings' checks; the
    // checks are made with the setting popover, after the controller.
    c.checkSettingValue = [this](int32_t senderTag, const std::shared_ptr<JobModel>& job) {
        // Until validation_ exists the answer is true, so a missing check does not hold up a job.
        return !validation_ || validation_->jobFlowCheck()(senderTag, job);
    };
    // The scan button's job from the selected input and outputs, made by the context menus' owner.
    c.createJobModel = [this]() -> std::shared_ptr<JobModel> {
        return panelMenus_ ? panelMenus_->selectionJobForScan() : nullptr;
    };
    cntlr_ = AppMainCntlr::create(std::move(c));
    // The controller received the window as its view in its options; this closes the circle the
    // other way, which is possible only once the controller exists.
    window_->setController(cntlr_);

    // Must come before applicationDidFinishLaunching, which compares the launch type with 2 to
    // decide about the first-run guide.
    if (options_.launchType) {
        cntlr_->setLaunchType(options_.launchType());
    }

    steps_.push_back("device controller");
    if (options_.openDevice) {
        cntlr_->setDeviceCntlr(&PgwDeviceCntlr::sharedDeviceCntlr());
    }

    steps_.push_back("setting popover");
    // Makes settingsHost_, validation_ and popover_, all of which makePanelMenus hands on, so
    // these two calls cannot change places.
    makeSettingPopover();
    steps_.push_back("context menus");
    makePanelMenus();
    // Before the panels are drawn: imported jobs show with the others.
    steps_.push_back("import");
    if (options_.offerImport) {
        offerLegacyImport();
    }

    steps_.push_back("finish window");
    window_->finishWindow();
    // Without stored sizes: step 1 holds one row of input panels, the
    // thumbnail column one thumbnail.
    if (auto* split = window_->outlets().Top_StepScan_SplitView) {
        const auto stored = defaults->object(kStep1SplitHeightKey);
        const int64_t height = stored ? asInteger(*stored).value_or(0) : 0;
        // A height that is missing, not an integer, zero or negative falls back to 214.
        MainWindow::setFirstPaneSize(split, int(height > 0 ? height : kDefaultStep1Height));
    }
    if (auto* split = window_->outlets().Scan_SplitView) {
        const auto stored = defaults->object(kThumbnailWidthKey);
        // A stored width is clamped, not replaced: 50 becomes 97 and 900 becomes 414. The default
        // of 186 is used when nothing is stored or the value is not an integer, so a stored 0
        // gives 97, unlike the height above.
        const int width = std::clamp(
            int(stored ? asInteger(*stored).value_or(kDefaultThumbnailWidth) : kDefaultThumbnailWidth), 97,
            414);
        MainWindow::setFirstPaneSize(split, width);
    }

    steps_.push_back("show");
    window_->showMainWindow(frameFromString(defaults->object(kMainWindowFrameKey)));
    if (keptAside_) {
        PanelArgs args;
        args.title = std::string("Error");
        args.localizedMessage = "The settings could not be read and were set aside as " + *keptAside_ +
                                "; Pagewick starts with its factory settings.";
        args.button1 = std::string("OK");
        KD_Message::showPanel(args);
    }
    cntlr_->setIsInitialized(true);
    applicationDidFinishLaunching();
}

void PagewickProgram::applicationDidFinishLaunching() {
    // A start by the scanner's button runs its job once the loop runs: the
    // first-run guide, modal over the window, would hold that job back, so
    // it waits for a start by hand.
    if (!cntlr_->isMainTopState() || cntlr_->launchType() == 2) {
        return;
    }
    // With the flag off, terminateByAutoClose returns at once, so a start by hand stays open. The
    // early return above leaves the flag untouched for launch type 2.
    cntlr_->setIsAutoCloseApp(false);
    auto defaults = UserDefaults::standard();
    const auto shown = defaults->object(kIsShowedNavigationKey);
    // A missing entry, or one that is not a boolean, counts as not yet shown. The entry is written
    // after the guide has been opened, so later starts skip it.
    if (!(shown && asBool(*shown).value_or(false))) {
        window_->showPgwNavigation();
        defaults->setObject(kIsShowedNavigationKey, Value(true));
    }
}

// Runs the preferences modally over the main window, and does nothing before both controller and
// window exist. The callbacks given to the host let the preferences hide the guide, redraw the
// panels and end the program by the same checked path as an ordinary quit.
void PagewickProgram::showPgwPrefs(const std::function<void()>& quit) {
    if (!cntlr_ || !window_) {
        return;
    }
    cntlr_->setIsAutoCloseApp(false);
    PanelIBView::hideFieldEditor();
    AppPrefsHost::Options host;
    host.cntlr = cntlr_;
    host.plugins = plugins_.get();
    host.mainWindow = [this]() -> QWidget* { return window_ ? window_->window() : nullptr; };
    host.hidePgwNavigation = [this] {
        if (window_) {
            window_->hidePgwNavigation();
        }
    };
    host.reloadPanels = [this] {
        const MainWindowOutlets& w = window_->outlets();
        // The cast gives null for an empty outlet as well as for a view of another kind, so both
        // are passed over.
        for (QWidget* view : {w.InputPanel_IBView, w.OutputPanel_IBView, w.JobPanel_IBView}) {
            if (auto* browser = dynamic_cast<KdIBView*>(view)) {
                browser->reloadData();
            }
        }
    };
    // quit is captured by copy, so the callback does not depend on the caller's function object
    // staying alive.
    host.terminate = [this, quit] { terminatePgw(quit); };
    PrefsCntlr::Options options;
    options.host = std::make_shared<AppPrefsHost>(std::move(host));
    options.parent = window_->window();
    PrefsCntlr::sharedPrefsCntlr(std::move(options))->runModalPrefs();
}

// Acts only in the main top state with auto-close on. If a modal window is open or the quit is
// turned down, terminated_ is still false and auto-close is switched off, so a later call does not
// try again and the user has to close the program.
void PagewickProgram::terminateByAutoClose(const std::function<void()>& quit) {
    if (!cntlr_ || !cntlr_->isMainTopState() || !cntlr_->isAutoCloseApp()) {
        return;
    }
    if (!isModalWindow()) {
        terminatePgw(quit);
    }
    if (!terminated_) {
        cntlr_->setIsAutoCloseApp(false);
    }
}

// Builds from the bottom up: the settings host, the validation that uses it, the popover host, and
// last the popover that takes all of them. The settings host in turn asks for the popover's
// content and result, so its lambdas answer null and 0 while popover_ is still empty.
void PagewickProgram::makeSettingPopover() {
    const MainWindowOutlets& o = window_->outlets();
    auto* factory = dynamic_cast<BrowserViewFactory*>(&window_->viewFactory());
    // This scanner has one job button.
    constexpr bool multiButtons = false;
    ControllerSettingsHost::Options so;
    so.popoverContent = [this] { return popover_ ? popover_->contentView() : nullptr; };
    so.settingPanelResult = [this] { return popover_ ? popover_->settingPanelResult() : 0; };
    so.isSupportedMultiDeviceBtns = [] { return multiButtons; };
    settingsHost_ = std::make_shared<ControllerSettingsHost>(*cntlr_, *plugins_, std::move(so));
    validation_ = std::make_unique<SettingValidation>(settingsHost_);
    validation_->installPopoverCheck();

    ControllerPopoverHost::Parts parts;
    parts.mainWindow = o.MainWindow;
    if (factory) {
        parts.browsers = {factory->panelBrowser(0), factory->panelBrowser(1), factory->panelBrowser(2)};
        parts.dataSource = &factory->dataSource();
    }
    parts.scanContent = o.Scan_ContentView;
    MainWindow* window = window_.get();
    parts.isValidAnimation = [window] { return window->isValidAnimation(); };
    popoverHost_ = std::make_shared<ControllerPopoverHost>(*cntlr_, std::move(parts));

    PanelSettingPopover::Services s;
    s.appModel = model_;
    s.host = popoverHost_;
    s.plugins = plugins_.get();
    s.validation = validation_.get();
    s.isPhotoModeSupported = settingsHost_->isSupportedCAPOnDevice(0x819A);
    s.isSupportedMultiDeviceBtns = multiButtons;
    popover_ = std::make_unique<PanelSettingPopover>(std::move(s));

    // A panel's edit tool, double click or Edit item, and the scan screen's output button.
    PanelSettingPopover* popover = popover_.get();
    if (factory) {
        // kind and index together name the panel whose settings are to be opened.
        factory->dataSource().hooks().openSettingWindow = [popover](int32_t kind, int64_t index) {
            popover->openSettingWindow(std::make_pair(kind, index));
        };
    }
    if (auto* button = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(o.Scan_ContentView, 4039))) {
        // This button belongs to no panel, hence nullopt. Using the popover as context ends the
        // connection when the popover is destroyed, although the button may live on.
        QObject::connect(button, &QAbstractButton::clicked, popover_.get(),
                         [popover] { popover->openSettingWindow(std::nullopt); });
    }
}

// Needs a BrowserViewFactory. With any other factory panelMenus_ stays null, and the controller's
// request for a job from the selection is answered with null. The popover must exist already,
// since its raw pointer goes into the callback that opens a panel's settings.
void PagewickProgram::makePanelMenus() {
    auto* factory = dynamic_cast<BrowserViewFactory*>(&window_->viewFactory());
    if (!factory) {
        return;
    }
    PanelSettingPopover* popover = popover_.get();
    auto browsers = std::make_shared<WindowPanelBrowsers>(
        *window_, *factory, cntlr_,
        [popover](int32_t type, int64_t index) { popover->openSettingWindow(std::make_pair(type, index)); });
    panelMenus_ = std::make_unique<PanelMenus>(model_, settingsHost_, browsers, validation_.get());
    PanelMenus* menus = panelMenus_.get();

    auto& hooks = factory->dataSource().hooks();
    hooks.cellWasRightClicked = [menus](int32_t type, int64_t index, QPoint at) {
        // A negative type is passed on as no type at all, so PanelMenus does not have to know
        // about negative values.
        menus->cellWasRightClicked(type >= 0 ? std::optional(type) : std::nullopt, index, at);
    };
    hooks.backgroundWasRightClicked = [menus](int32_t type, QPoint at) {
        menus->backgroundWasRightClicked(type, at);
    };
    // A deleted output's plug-in setting goes with it.
    AppMainCntlr* cntlr = cntlr_.get();
    hooks.deletePluginSetting = [cntlr](const std::string& pluginID, const std::string& settingID) {
        cntlr->deleteID(pluginID, settingID);
    };

    // The new-panel buttons: a click makes an empty panel, their menus' items a factory preset.
    for (const int32_t tag : {kTagNewInputButton, kTagNewOutputButton, kTagNewJobButton}) {
        auto* button = qobject_cast<KdMenuButton*>(window_->item(mainwindow::Outlet::TopContent, tag));
        if (!button) {
            continue;
        }
        // With menus as context, the connections end when the destructor resets panelMenus_, while
        // the window and its buttons still exist.
        QObject::connect(button, &QAbstractButton::clicked, menus, [menus, tag] { menus->createPanel(tag); });
        if (QMenu* presets = button->btnMenu()) {
            QObject::connect(presets, &QMenu::triggered, menus, [menus](QAction* item) {
                // The tag packs two numbers: the bits above the low 16 and the low 16 themselves.
                // A tag of 0x20003 gives the preset {2, 3}. An item without a tag yields -1 and is
                // ignored.
                const int32_t itemTag = qx::ui::tag(item).value_or(-1);
                if (itemTag >= 0) {
                    menus->createPanel(PanelMenus::PresetItem{itemTag >> 16, itemTag & 0xFFFF});
                }
            });
        }
    }
    if (auto* addToJob = qobject_cast<QAbstractButton*>(
            window_->item(mainwindow::Outlet::TopContent, kTagNewJobFromSelection))) {
        QObject::connect(addToJob, &QAbstractButton::clicked, menus,
                         [menus] { menus->createPanel(kTagNewJobFromSelection); });
    }
}

// Without an old data file for the current device type nothing happens. Otherwise the controller
// handles the offer, and the preferences are written back to the defaults even if no job came in.
void PagewickProgram::offerLegacyImport() {
    const auto path = AppMainCntlr::filePathOfLegacyData(curDeviceType());
    if (!path) {
        return;
    }
    auto defaults = UserDefaults::standard();
    // The preferences model starts from the settings as stored, so that saving it afterwards does
    // not put factory values over entries the import leaves alone.
    const Dict stored = defaults->dictionaryRepresentation();
    auto prefs = PrefsModel::initWithPrefsModelDict(&stored);
    // The import is judged by the number of jobs and relies on new ones being added at the end:
    // with 3 before and 5 after, indexes 3 and 4 are new and get plug-in IDs. An unchanged count
    // skips this and the plug-in check.
    const size_t before = model_->jobModel_List.get().size();
    // An old file that does not decode is offered like a missing importer: the error panel.
    cntlr_->checkImportLegacyData(AppMainCntlr::readLegacyData(*path).value_or(Dict{}), prefs.get());
    Dict saved;
    prefs->savePrefsModel(&saved);
    for (auto& [key, value] : saved) {
        defaults->setObject(key, std::move(value));
    }
    const auto jobs = model_->jobModel_List.get();
    if (jobs.size() == before) {
        return;
    }
    for (size_t i = before; i < jobs.size(); ++i) {
        if (jobs[i]) {
            plugins_->createIDInPluginWithOutputModelList(jobs[i]->jobOutputModel_List.get());
        }
    }
    plugins_->checkAllOutputModelByPlugin();
}

// Broader than Qt's own idea of modal: an open setting window, setting popover or plug-in window
// counts too. Quitting, auto-close and the menu items all depend on this answer, so widening it
// blocks all three.
bool PagewickProgram::isModalWindow() const {
    if (QApplication::activeModalWidget()) {
        return true;
    }
    if (!window_) {
        return false;
    }
    const MainWindowOutlets& o = window_->outlets();
    // The progress window as the single entry does not count. Otherwise decideQuit would refuse
    // silently during a scan and never reach the explanation. A second entry, or a different
    // single one, does count.
    if (!o.MainWindow->modalWindows().isEmpty() &&
        !(o.MainWindow->modalWindows().size() == 1 &&
          o.MainWindow->modalWindows().first() == o.ProcessWindow)) {
        return true;
    }
    return (o.SettingWindow && o.SettingWindow->isVisible()) ||
           (popover_ && popover_->settingWindow()->isVisible()) || (cntlr_ && cntlr_->isShowedPluginWin());
}

// Tells whether a menu item is enabled; a tag not listed here stays enabled.
bool PagewickProgram::validateMenuItem(int32_t tag) const {
    const bool modal = isModalWindow();
    switch (tag) {
    case 106: // quit
        return !modal;
    case 101: // About
        return !modal && !(cntlr_ && cntlr_->isShowedPluginWin());
    case 102: // preferences
        return !modal && (!cntlr_ || cntlr_->isMainTopState());
    case 303: { // close
        const QWidget* main = window_ ? window_->window() : nullptr;
        // Close serves two windows. With the main window in front it is blocked by anything modal;
        // otherwise it is enabled when the About window is visible and not minimized, whatever the
        // modal state.
        if (main && main->isVisible() && main->isActiveWindow() && !main->isMinimized()) {
            return !modal;
        }
        const QWidget* about = window_ ? window_->outlets().AboutWindow : nullptr;
        return about && about->isVisible() && !about->isMinimized();
    }
    default:
        return true;
    }
}

// Turns the verdict of decideQuit into panels and a yes or no. Without a controller there is
// nothing to protect, so the answer is yes. The branches that do not quit break out of the switch
// to the common ending.
bool PagewickProgram::applicationShouldTerminate() {
    if (!cntlr_) {
        return true;
    }
    const QuitDecision d = decideQuit(cntlr_->appState(), isModalWindow(), cntlr_->isRunningScanThread(),
                                      cntlr_->countOfImgInfoDict() > 0, quitAsked_);
    PanelArgs args;
    switch (d.kind) {
    case QuitDecision::Kind::Quit:
        return true;
    case QuitDecision::Kind::Refuse:
        break;
    case QuitDecision::Kind::Explain:
        args.title = std::string("Error");
        args.message = std::string(d.key);
        args.button1 = std::string("OK");
        KD_Message::showPanel(args);
        break;
    case QuitDecision::Kind::Ask: {
        args.title = std::string("Confirm");
        args.message = std::string(d.key);
        args.button1 = std::string("OK");
        args.button2 = std::string("Cancel");
        args.style = KD_Message::kStyleInformational;
        const int32_t answer = KD_Message::showPanel(args);
        if (answer == 0) {
            break;
        }
        // An answer of 0 has already left the switch. An answer of 1 drops the pages, temporary
        // folder and icon cache at once; any other answer also quits, but leaves pages and folder
        // to applicationWillTerminate.
        if (answer == 1) {
            cntlr_->releaseImgInfoArray(true);
            PgwUtilsMethod::removeTmpFolder();
            PanelIBCell::clearIconCache();
        }
        // A further request in state 103 or 104 now quits without putting the question again.
        quitAsked_ = true;
        return true;
    }
    }
    // The quit was turned down, so a pending reset asked for in the preferences is dropped too.
    // Left set, it would empty the settings at the next ordinary quit.
    cntlr_->setIsTerminateByInitInPrefs(false);
    return false;
}

// With an empty quit the state is still saved and the program marked as terminated, but nothing
// here ends the event loop.
void PagewickProgram::terminatePgw(const std::function<void()>& quit) {
    if (applicationShouldTerminate()) {
        applicationWillTerminate();
        if (quit) {
            quit();
        }
    }
}

void PagewickProgram::applicationWillTerminate() {
    // A second run would write the settings again, and after a reset it would refill the ones
    // emptied at the end.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    auto defaults = UserDefaults::standard();
    if (window_) {
        const MainWindowOutlets& o = window_->outlets();
        defaults->setObject(kMainWindowFrameKey, frameString(qx::ui::frameOf(o.MainWindow)));
        // first() needs a non-empty list, so a splitter without panes leaves the stored height as
        // it was.
        if (o.Top_StepScan_SplitView && !o.Top_StepScan_SplitView->sizes().isEmpty()) {
            defaults->setObject(kStep1SplitHeightKey, int64_t(o.Top_StepScan_SplitView->sizes().first()));
        }
        if (o.Scan_Thumbnail_SplitSubView) {
            defaults->setObject(kThumbnailWidthKey, int64_t(o.Scan_Thumbnail_SplitSubView->width()));
        }
    }
    if (cntlr_) {
        cntlr_->releaseImgInfoArray(false);
    }
    PgwUtilsMethod::removeTmpFolder();
    // Tested against the same option as in start(), where the plug-in list is set up.
    if (plugins_ && options_.loadPlugins) {
        plugins_->connectOrDisconnectForAllPlugin(false);
    }
    if (model_) {
        Dict saved;
        model_->saveAppModel(&saved);
        // Entries are written key by key, so settings the model does not cover are kept.
        for (auto& [key, value] : saved) {
            defaults->setObject(key, std::move(value));
        }
    }
    if (options_.willTerminate) {
        options_.willTerminate();
    }
    // The preferences window's model goes into the defaults with the rest.
    PrefsCntlr::terminatePrefsCntlr();
    // Comes after all other entries and before synchronize, so that version and settings reach the
    // file together.
    AppFileVersion::saveFileVersionToFile(*defaults);
    defaults->synchronize();

    // The settings are emptied after the normal save, because emptying them earlier would let that
    // save fill them again. The relauncher gets the path of this executable and is started only if
    // it may be executed; if not, the program simply ends.
    if (cntlr_ && cntlr_->isTerminateByInitInPrefs()) {
        defaults->setPersistentDomain({});
        const auto bundle = AppBundle::main();
        const std::string relauncher = bundle->sharedSupportPath + "/" + kRelauncherName;
        if (::access(relauncher.c_str(), X_OK) == 0) {
            options_.spawner(relauncher, {bundle->executablePath});
        }
    }
}

} // namespace pgw
