/*
 * Tests the whole program object: the quit rules, the lock that keeps a second copy out, start-up
 * and shut-down, and the panels' menus and buttons up to a complete scan on a simulated scanner.
 * The fixture installs a RecordingPresenter, so alerts are answered by a number and kept for
 * checking, and start() replaces process launches and the agent link with recorders. A test can
 * end one program, start another on the same settings store and see what was remembered.
 */
#include "PagewickProgram.h"

#include "QtTestApp.h"
#include "TestEnvironment.h"

#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/foundation/AlertPresenter.h"
#include "app/foundation/AppFileVersion.h"
#include "app/foundation/FileNameQuery.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/UserDefaults.h"
#include "ui/Animator.h"

#include "BrowserViewFactory.h"
#include "ContextMenuProbe.h"
#include "InstanceLock.h"
#include "KdButton.h"
#include "KdPopoverWindow.h"
#include "KdWindow.h"
#include "NavigationOverlay.h"
#include "PanelIBView.h"
#include "app/views/prefs/PrefsCntlr.h"
#include "app/views/prefs/PrefsWindow.h"
#include "app/views/settings/PanelMenus.h"
#include "app/views/settings/PanelSettingPopover.h"
#include "foundation/RunLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pgw;
using Kind = QuitDecision::Kind;

// decideQuit gives one of four answers, and only Explain and Ask carry a message key. The rows
// also fix which condition wins: a modal window refuses even in state 0, and a running worker
// still gives the scanning message in state 101 but a silent refusal in state 103, although state
// 103 alone would ask.
TEST(QuitRules, PerJobState) {
    struct Case {
        int32_t state;
        bool modal, worker, pages, asked;
        Kind kind;
        const char* key;
    } cases[] = {
        {0, false, false, false, false, Kind::Quit, nullptr},
        {203, false, false, false, false, Kind::Quit, nullptr},
        {204, false, false, true, false, Kind::Quit, nullptr},
        {0, true, false, false, false, Kind::Refuse, nullptr}, // a modal window: silently no
        {100, false, false, false, false, Kind::Explain, "Err_NotQuitAppInScanning"},
        {102, false, false, false, false, Kind::Explain, "Err_NotQuitAppInScanning"},
        {201, false, false, false, false, Kind::Explain, "Err_NotQuitAppInProcessing"},
        {103, false, false, true, false, Kind::Ask, "Cnfm_ScanCancelToMainYesOrNo"},
        {104, false, false, false, false, Kind::Ask, "Cnfm_QuitAppYesOrNo"},
        {104, false, false, true, true, Kind::Quit, nullptr},   // answered once this run
        {103, false, true, true, false, Kind::Refuse, nullptr}, // worker running outside 100-202
        {101, false, true, false, false, Kind::Explain, "Err_NotQuitAppInScanning"},
    };
    for (const Case& c : cases) {
        const QuitDecision d = decideQuit(c.state, c.modal, c.worker, c.pages, c.asked);
        EXPECT_EQ(d.kind, c.kind) << c.state;
        EXPECT_STREQ(d.key ? d.key : "", c.key ? c.key : "") << c.state;
    }
}

// A child process plays the copy that is already running. One pipe tells the parent that the lock
// is held, the other keeps the child alive until the parent has been refused; after the child's
// exit the same call has to succeed.
TEST(SingleInstance, ASecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
    // mkdtemp replaces the XXXXXX in the buffer it is given, so pattern is the real folder's path
    // from the next line on.
    std::string pattern = (std::filesystem::temp_directory_path() / "pgw-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string path = pattern + "/Pagewick.lock";
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first copy: plain system calls only after fork.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        // The read blocks until the parent writes, and the lock is held for as long. _exit then
        // ends the child without running exit handlers or flushing buffers copied from the parent.
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    std::string message;
    bool otherRuns = false;
    EXPECT_EQ(PagewickProgram::takeInstanceLock(pattern, &message, &otherRuns), nullptr);
    EXPECT_TRUE(otherRuns);
    EXPECT_EQ(message, "Pagewick is already running.");

    (void)!::write(release[1], "x", 1);
    // Waiting for the child's end comes before the next attempt: the kernel drops the lock only
    // when the child's descriptor closes, and without the wait the attempt could come too early.
    int status = 0;
    ::waitpid(child, &status, 0);
    auto lock = PagewickProgram::takeInstanceLock(pattern, &message, &otherRuns);
    EXPECT_NE(lock, nullptr) << message;
    lock.reset();
    std::filesystem::remove_all(pattern);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

namespace {

// Records each alert and answers with the button of `answer`.
class RecordingPresenter : public AlertPresenter {
public:
    // Returns at once instead of opening a window, so code that waits for an answer goes on within
    // the same call. Alerts pile up in requests until a test clears them.
    std::optional<int32_t> runModal(const AlertRequest& r) override {
        requests.push_back(r);
        return answer;
    }
    std::vector<AlertRequest> requests;
    // The tests use 1 for "YES" or "OK", 0 for "Cancel" and -1 for "NO"; a test that sets nothing
    // therefore agrees to every question.
    int32_t answer = 1;
};

// Runs one program at a time on the test's settings store. The presenter is in place before the
// first start(), because start-up itself can raise alerts, and is taken out only after the program
// has been destroyed.
class PagewickProgramTest : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        qx::ui::test::application();
        qx::ui::Animator::setAnimationsEnabled(false);
        presenter_ = std::make_shared<RecordingPresenter>();
        AlertPresenter::setCurrent(presenter_);
    }
    void TearDown() override {
        program_.reset();
        AlertPresenter::setCurrent(nullptr);
        FoundationTest::TearDown();
    }
    // Builds and starts a program without plug-ins, and without opening the device unless asked.
    // The recorders capture the fixture, which outlives the program. A test that starts again
    // resets program_ first, since the assignment would otherwise build the new program while the
    // old one still exists.
    PagewickProgram& start(bool openDevice = false) {
        PagewickProgram::Options o;
        o.openDevice = openDevice;
        o.loadPlugins = false;
        o.spawner = [this](const std::string& path, const std::vector<std::string>& args) {
            spawned_.push_back(path);
            spawnedArgs_ = args;
            return true;
        };
        o.agentLink = [this] { agentAsked_ = true; };
        program_ = std::make_unique<PagewickProgram>(std::move(o));
        program_->start();
        return *program_;
    }
    void installRelauncher() {
        writeFile(root_ + "/support/RelaunchPGW", "#!/bin/sh\n");
        std::filesystem::permissions(root_ + "/support/RelaunchPGW", std::filesystem::perms::owner_all);
    }

    // Kind 0 is the input browser, 1 the output browser and anything else the job browser. It
    // needs a started program, and gives null if the outlet holds another class of view.
    PanelIBView* browser(int32_t kind) const {
        const MainWindowOutlets& o = program_->window()->outlets();
        return dynamic_cast<PanelIBView*>(kind == 0   ? o.InputPanel_IBView
                                          : kind == 1 ? o.OutputPanel_IBView
                                                      : o.JobPanel_IBView);
    }
    static std::string text(const char* key) { return Localization::main()->localizedString(key); }
    // A right click in the browser's viewport at `at` (the middle of an
    // item, or a point of the background); `inMenu` sees its menu.
    static bool rightClick(KdIBView* view, QPoint at, const std::function<void(QMenu*)>& inMenu) {
        return rightClickWithMenu(view, at, inMenu);
    }
    static QPoint middleOf(KdIBView* view, int64_t index) {
        return view->viewportRect(view->itemFrameAtIndex(index)).center().toPoint();
    }
    // The titles of a menu's items, "-" for a separator.
    static std::vector<std::string> titles(const QMenu* menu) {
        std::vector<std::string> out;
        for (const QAction* item : menu->actions()) {
            out.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        }
        return out;
    }
    // Clicks the item titled `key`'s text, as the user would.
    static void choose(QMenu* menu, const char* key) {
        // The click goes to the item's place in the open menu, so this works only inside a
        // rightClick callback, while the menu is up. A title that is not there is reported as a
        // failure, without a click.
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator() && item->text().toStdString() == text(key)) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                return;
            }
        }
        ADD_FAILURE() << "no item " << key;
    }

    std::shared_ptr<RecordingPresenter> presenter_;
    std::unique_ptr<PagewickProgram> program_;
    std::vector<std::string> spawned_;
    std::vector<std::string> spawnedArgs_;
    bool agentAsked_ = false;
};

} // namespace

TEST_F(PagewickProgramTest, StartUpRunsItsStepsInOrder) {
    PagewickProgram& p = start();
    // The list is compared as a whole, so a step that is missing, added or moved fails alike. The
    // import comes before the window is finished and shown, and showing it is the last step.
    const std::vector<std::string> want{
        "settings version",  "models",          "plug-ins",      "agent link", "window",        "controller",
        "device controller", "setting popover", "context menus", "import",     "finish window", "show"};
    EXPECT_EQ(p.startupSteps(), want);
    EXPECT_TRUE(agentAsked_);
    EXPECT_TRUE(p.controller()->isInitialized());
    EXPECT_TRUE(p.window()->window()->isVisible());
    EXPECT_TRUE(presenter_->requests.empty());
    EXPECT_FALSE(p.keptAsideSettings());
}

TEST_F(PagewickProgramTest, DamagedSettingsAreSetAsideAndSaidSo) {
    // The file is cut off inside a key, so it cannot be parsed. It has to be there before start(),
    // which must keep it aside, say so in exactly one alert and still come up.
    writeFile(configDir_ + "/test.pagewick.plist", "<plist><dict><key>broken");
    PagewickProgram& p = start();
    ASSERT_TRUE(p.keptAsideSettings());
    EXPECT_TRUE(std::filesystem::exists(*p.keptAsideSettings()));
    ASSERT_EQ(presenter_->requests.size(), 1u);
    EXPECT_NE(presenter_->requests[0].message.find("set aside"), std::string::npos);
}

// The previous version's settings lie beside ours under its own domain: the
// start offers them once, and a "YES" brings its job into the job browser.
TEST_F(PagewickProgramTest, ThePreviousVersionsSettingsAreOfferedAtStartUp) {
    const Value* id = find(&AppBundle::main()->info, "KDLegacyBundleIdentifierType4");
    ASSERT_TRUE(id && id->string());
    // Three stored jobs, of which only the last has a title. The import is expected to add just
    // that one, so the entries 0 and 1 count as empty.
    const Dict jobs{{"0", Value(Dict{})},
                    {"1", Value(Dict{})},
                    {"2", Value(Dict{{"JLMdlJList_TitleKey", Value("old")}})}};
    const Dict legacy{{"MainJobJLMdlKey", Value(*PgwUtilsMethod::encodeDictToData(Value(jobs)))},
                      {"PrefsIsPGWResidingKey", Value(false)},
                      {"PrefsIsShowPlugInScanKey", Value(true)}};
    const auto bytes = EncodePlist(Value(legacy), PlistFormat::Xml);
    ASSERT_TRUE(bytes);
    writeFile(configDir_ + "/" + *id->string() + ".plist", std::string(bytes->begin(), bytes->end()));

    presenter_->answer = -1; // "NO": no import, and no offer at the next start
    size_t jobsBefore = start().controller()->appModel()->jobModel_List.get().size();
    ASSERT_EQ(presenter_->requests.size(), 1u);
    EXPECT_EQ(presenter_->requests[0].message,
              Localization::main()->localizedString("Cnfm_ImportData_Yes_No_Cancel"));
    // Terminating stores the settings, then the program is destroyed and the shared settings
    // object reset, in this order, so the next start() behaves like a new run that knows only what
    // was stored.
    program_->applicationWillTerminate();
    program_.reset();
    UserDefaults::resetStandard();
    presenter_->requests.clear();
    EXPECT_EQ(start().controller()->appModel()->jobModel_List.get().size(), jobsBefore);
    EXPECT_TRUE(presenter_->requests.empty()) << "offered once";

    // Clearing this flag makes the next start offer the import again; the answer YES then adds the
    // one titled job at the end of the list.
    UserDefaults::standard()->setObject("IsShowedImportWinKey", Value(false));
    program_.reset();
    presenter_->answer = 1; // "YES"
    const auto after = start().controller()->appModel()->jobModel_List.get();
    ASSERT_EQ(after.size(), jobsBefore + 1);
    EXPECT_EQ(after.back()->dispTitle(), "old");
}

TEST_F(PagewickProgramTest, QuitDuringAFinishedScanAsksOnce) {
    PagewickProgram& p = start();
    auto c = p.controller();
    c->setAppState(100);
    c->setAppState(104);
    ASSERT_EQ(c->appState(), 104);
    // A Cancel keeps the program open and is not remembered, so the second call asks again. The OK
    // is remembered for the rest of the run, and the third call returns true without an alert.
    presenter_->answer = 0; // "Cancel"
    EXPECT_FALSE(p.applicationShouldTerminate());
    ASSERT_EQ(presenter_->requests.size(), 1u);
    EXPECT_EQ(presenter_->requests[0].message, Localization::main()->localizedString("Cnfm_QuitAppYesOrNo"));
    presenter_->answer = 1; // "OK"
    EXPECT_TRUE(p.applicationShouldTerminate());
    EXPECT_TRUE(p.applicationShouldTerminate());
    EXPECT_EQ(presenter_->requests.size(), 2u) << "not asked a third time";
}

TEST_F(PagewickProgramTest, QuitWhileScanningIsRefusedWithItsPanel) {
    PagewickProgram& p = start();
    p.controller()->setAppState(100);
    EXPECT_FALSE(p.applicationShouldTerminate());
    ASSERT_EQ(presenter_->requests.size(), 1u);
    EXPECT_EQ(presenter_->requests[0].message,
              Localization::main()->localizedString("Err_NotQuitAppInScanning"));
}

TEST_F(PagewickProgramTest, ReinitialiseEmptiesTheSettingsAndStartsTheRelauncher) {
    installRelauncher();
    PagewickProgram& p = start();
    defaults()->setObject("Prefs_Something", Value(3));
    // This mark is what separates starting afresh from an ordinary quit:
    // applicationWillTerminate() then leaves the store empty instead of filling it, and hands the
    // program's own path to the relauncher.
    p.controller()->setIsTerminateByInitInPrefs(true);
    p.applicationWillTerminate();
    EXPECT_TRUE(defaults()->dictionaryRepresentation().empty());
    ASSERT_EQ(spawned_, std::vector<std::string>{root_ + "/support/RelaunchPGW"});
    EXPECT_EQ(spawnedArgs_, std::vector<std::string>{AppBundle::main()->executablePath});
}

TEST_F(PagewickProgramTest, OrdinaryQuitKeepsTheSettingsAndStartsNothing) {
    // The relauncher is installed here too, so an empty spawned_ comes from the mark not being set
    // and not from a missing script.
    installRelauncher();
    PagewickProgram& p = start();
    p.applicationWillTerminate();
    const Dict stored = defaults()->dictionaryRepresentation();
    EXPECT_TRUE(stored.count("MainWindowFrameKey"));
    EXPECT_TRUE(stored.count("App_MainTopDispTypeKey"));
    EXPECT_TRUE(stored.count("FileVerKey"));
    EXPECT_TRUE(spawned_.empty());
}

TEST_F(PagewickProgramTest, SplitPanesTakeTheirStoredSizesOrTheirDefaults) {
    // 0: nothing stored.
    for (auto [stored, want] :
         {std::pair{0, 186}, std::pair{50, 97}, std::pair{500, 414}, std::pair{250, 250}}) {
        AppFileVersion::saveFileVersionToFile(*defaults()); // settings of this format are kept
        if (stored) {
            defaults()->setObject("ThumbnailSplitSubView_W_Key", Value(stored));
        }
        PagewickProgram& p = start();
        // With nothing stored the pane is 186 wide. 250 is taken as it is, 50 is raised to 97 and
        // 500 is cut to 414, so a stored width is held between limits.
        EXPECT_EQ(p.window()->outlets().Scan_SplitView->sizes().first(), want) << stored;
        program_.reset();
    }
    for (auto [stored, want] : {std::pair{0, 214}, std::pair{240, 240}}) {
        defaults()->removeObject("Step1SplitSubView_H_Key");
        if (stored) {
            defaults()->setObject("Step1SplitSubView_H_Key", Value(stored));
        }
        PagewickProgram& p = start();
        QSplitter* split = p.window()->outlets().Top_StepScan_SplitView;
        EXPECT_EQ(split->sizes().first(), want) << stored;
        // The smallest window takes its height from the outputs: the input row stays whole.
        p.window()->window()->resize(p.window()->window()->minimumSize());
        // Only after the events have run does the split view have its new size; the upper pane
        // must still have its 214 or 240 points and the lower one at least 180.
        QApplication::processEvents();
        EXPECT_EQ(split->sizes().first(), want) << stored;
        EXPECT_GE(split->sizes().last(), 180) << stored;
        program_.reset();
    }
}

TEST_F(PagewickProgramTest, TheFirstRunShowsTheNavigationOnce) {
    PagewickProgram& p = start();
    EXPECT_EQ(p.window()->navigationOverlay().balloons().size(), 4u);
    // The flag is stored already while the program runs, before any quit, so the second start
    // finds it and shows no balloons.
    const auto shown = defaults()->object("IsShowedNavigationKey");
    ASSERT_TRUE(shown);
    EXPECT_EQ(asBool(*shown), true);
    p.applicationWillTerminate();
    program_.reset();
    PagewickProgram& again = start();
    EXPECT_TRUE(again.window()->navigationOverlay().balloons().empty());
}

TEST_F(PagewickProgramTest, AnAutoCloseQuitsOnlyAtTheMainScreen) {
    PagewickProgram& p = start();
    auto c = p.controller();
    int quits = 0;
    c->setIsAutoCloseApp(true);
    c->setAppState(100);
    // The quit action is passed in, so the test counts calls instead of ending. In state 100 it is
    // not called and the mark stays set, which leaves the close pending.
    p.terminateByAutoClose([&quits] { ++quits; });
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(c->isAutoCloseApp()); // still waiting for the main screen
    c->setAppState(0);
    c->setIsAutoCloseApp(true);
    p.terminateByAutoClose([&quits] { ++quits; });
    EXPECT_EQ(quits, 1);
    // Without the mark nothing quits.
    program_.reset();
    PagewickProgram& q = start();
    q.terminateByAutoClose([&quits] { ++quits; });
    EXPECT_EQ(quits, 1);
}

TEST_F(PagewickProgramTest, ThePreferencesCommandOpensTheOnePreferencesWindow) {
    PagewickProgram& p = start();
    p.controller()->setIsAutoCloseApp(true);
    p.showPgwPrefs(nullptr);
    PrefsCntlr* prefs = PrefsCntlr::sharedPrefsCntlr();
    ASSERT_NE(prefs->prefsPanel(), nullptr);
    EXPECT_TRUE(prefs->prefsPanel()->isVisible());
    EXPECT_FALSE(p.controller()->isAutoCloseApp());
    p.showPgwPrefs(nullptr);
    EXPECT_EQ(PrefsCntlr::sharedPrefsCntlr(), prefs);
}

TEST_F(PagewickProgramTest, MenuItemsFollowTheStateAndModalWindows) {
    PagewickProgram& p = start();
    // In the menu 106 is quit, 102 the preferences and 101 the about item. During a scan the quit
    // item stays enabled, as the refusal comes later from applicationShouldTerminate(); a modal
    // window disables it.
    EXPECT_TRUE(p.validateMenuItem(106));
    EXPECT_TRUE(p.validateMenuItem(102));
    EXPECT_TRUE(p.validateMenuItem(101));
    p.controller()->setAppState(100);
    EXPECT_FALSE(p.validateMenuItem(102)) << "preferences only on the main screen";
    EXPECT_TRUE(p.validateMenuItem(106));
    p.controller()->setIsShowedPluginWin(true);
    EXPECT_TRUE(p.isModalWindow());
    EXPECT_FALSE(p.validateMenuItem(106));
    EXPECT_FALSE(p.validateMenuItem(101));
    p.controller()->setIsShowedPluginWin(false);
}

TEST_F(PagewickProgramTest, APanelsEditRequestOpensTheSettingPopoverOverTheMainWindow) {
    PagewickProgram& p = start();
    auto* factory = dynamic_cast<BrowserViewFactory*>(&p.window()->viewFactory());
    ASSERT_NE(factory, nullptr);
    ASSERT_FALSE(p.controller()->appModel()->inputModel_List.get().empty());
    factory->dataSource().openSettingWindow(0, 0);
    // The popover is looked at only after the run loop has had a turn, both for opening and for
    // closing, so that work put off by the request is done by then.
    qx::ui::test::serviceRunLoop();
    KdPopoverWindow* popover = p.settingPopover()->settingWindow();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(p.controller()->tmpPanelModel_Setting(), p.controller()->appModel()->inputModel_List.get()[0]);
    EXPECT_EQ(KdWindow::behindWindow(popover), p.window()->window());
    EXPECT_TRUE(p.isModalWindow());
    popover->resignKeyWindow();
    qx::ui::test::serviceRunLoop();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(p.controller()->tmpPanelModel_Setting(), nullptr);
}

TEST_F(PagewickProgramTest, ARightClickOnAPanelOffersItsMenuAndCopyAndDeleteChangeTheBrowser) {
    PagewickProgram& p = start();
    EXPECT_NE(p.panelMenus(), nullptr);
    auto model = p.controller()->appModel();
    PanelIBView* inputs = browser(0);
    ASSERT_NE(inputs, nullptr);
    // A copy of the list with its shared pointers; the comparison after the deletion therefore
    // asks for the same objects in the same order, not just equal ones.
    const auto before = model->inputModel_List.get();
    ASSERT_GE(before.size(), 1u);
    const std::vector<std::string> panelMenu{text("PanelMenu_Edit"), text("PanelMenu_Copy"),
                                             text("PanelMenu_ChangeName"), "-", text("PanelMenu_Delete")};

    ASSERT_TRUE(rightClick(inputs, middleOf(inputs, 0), [&](QMenu* menu) {
        EXPECT_EQ(titles(menu), panelMenu);
        EXPECT_EQ(p.panelMenus()->rightClickedIndex(), 0);
        choose(menu, "PanelMenu_Copy");
    }));
    EXPECT_EQ(p.panelMenus()->rightClickedIndex(), -1) << "only while the menu is up";
    auto after = model->inputModel_List.get();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(after.back(), before[0]);
    EXPECT_EQ(after.back()->dispTitle(), before[0]->dispTitle());
    EXPECT_TRUE(after.back()->dispImage.get()) << "the copy has its tile";
    EXPECT_EQ(inputs->numberOfItems(), int64_t(after.size()));
    Dict stored;
    model->saveAppModel(&stored);

    // The copy goes again, after its confirmation.
    presenter_->answer = 1;
    ASSERT_TRUE(rightClick(inputs, middleOf(inputs, int64_t(after.size()) - 1),
                           [&](QMenu* menu) { choose(menu, "PanelMenu_Delete"); }));
    ASSERT_FALSE(presenter_->requests.empty());
    EXPECT_EQ(presenter_->requests.back().message, text("Cnfm_SettingDeleteYesOrNo"));
    EXPECT_EQ(model->inputModel_List.get(), before);
    EXPECT_EQ(inputs->numberOfItems(), int64_t(before.size()));
    Dict storedAfter;
    model->saveAppModel(&storedAfter);
    EXPECT_NE(stored, storedAfter) << "the stored lists follow the browser";

    // A job panel's menu has the scan-button item.
    auto& jobs = model->jobModel_List;
    if (jobs.get().empty()) {
        auto job = std::make_shared<JobModel>();
        job->jobInputModel_List.set({std::make_shared<InputModel>()});
        job->jobOutputModel_List.set({std::make_shared<OutputModel>()});
        jobs.set({job});
        browser(2)->reloadData();
    }
    // The step display hides the job browser, so the combined display is brought up first; the
    // null sender makes the stored type count.
    model->mainTopDispType = 1;
    p.window()->updateMainTopDisplay(nullptr, false);
    ASSERT_TRUE(rightClick(browser(2), middleOf(browser(2), 0), [&](QMenu* menu) {
        EXPECT_EQ(titles(menu),
                  (std::vector<std::string>{text("PanelMenu_Edit"), text("PanelMenu_Copy"),
                                            text("PanelMenu_ChangeName"), text("PanelMenu_Assign"), "-",
                                            text("PanelMenu_Delete")}));
    }));
}

TEST_F(PagewickProgramTest, ARightClickOnTheBackgroundOffersNewSortAndSize) {
    PagewickProgram& p = start();
    auto model = p.controller()->appModel();
    PanelIBView* outputs = browser(1);
    const size_t count = model->outputModel_List.get().size();
    // Three pixels from the lower right corner; the check below makes sure that no item lies
    // there, as the menu would otherwise be a panel's.
    const QPoint below(outputs->viewport()->width() - 3, outputs->viewport()->height() - 3);
    ASSERT_EQ(outputs->indexOfItemAtPoint(below), kNotFound);
    model->output_PanelSizeType = 1;
    ASSERT_TRUE(rightClick(outputs, below, [&](QMenu* menu) {
        EXPECT_EQ(titles(menu), (std::vector<std::string>{text("BackMenu_NewCreate_Exp"),
                                                          text("BackMenu_Sort"), text("BackMenu_Size")}));
        const QMenu* sizes = menu->actions()[2]->menu();
        ASSERT_NE(sizes, nullptr);
        std::vector<bool> marks;
        for (const QAction* item : sizes->actions()) {
            marks.push_back(item->isChecked());
        }
        // The size menu starts with the large size, against the order of the stored numbers: its
        // first item stores 2, as the last part of the test shows, and size 1 is the middle entry
        // either way.
        EXPECT_EQ(marks, (std::vector<bool>{false, true, false})) << "the middle size is marked";
        ASSERT_NE(menu->actions()[1]->menu(), nullptr);
        EXPECT_EQ(menu->actions()[1]->menu()->actions().size(), 3) << "outputs sort by output too";
        choose(menu, "BackMenu_NewCreate_Exp");
    }));
    const auto after = model->outputModel_List.get();
    ASSERT_EQ(after.size(), count + 1);
    EXPECT_EQ(after.back()->dispTitle(), text("NewOutputTitle"));
    EXPECT_EQ(outputs->numberOfItems(), int64_t(count + 1));

    // The large size: every output's tile again, and the cells of the browser.
    const int32_t middleTile = after.front()->dispImage.get()->width;
    ASSERT_TRUE(rightClick(outputs, below,
                           [&](QMenu* menu) { menu->actions()[2]->menu()->actions()[0]->trigger(); }));
    EXPECT_EQ(model->output_PanelSizeType, 2);
    EXPECT_EQ(outputs->cellSize(), BrowserViewFactory::panelCellSize(1, 2));
    EXPECT_GT(outputs->cellSize().width(), BrowserViewFactory::panelCellSize(1, 1).width());
    for (const auto& output : model->outputModel_List.get()) {
        EXPECT_GT(output->dispImage.get()->width, middleTile);
    }
}

TEST_F(PagewickProgramTest, TheNewPanelButtonsMakeEmptyPanelsAndTheirMenusPresets) {
    PagewickProgram& p = start();
    auto model = p.controller()->appModel();
    const size_t inputs = model->inputModel_List.get().size();
    auto* button = qobject_cast<KdMenuButton*>(p.window()->item(mainwindow::Outlet::TopContent, 1012));
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->btnMenu()->actions().isEmpty());
    QAction* preset = button->btnMenu()->actions().back();
    // The menu and the button itself do different things: a preset adds an input with the preset's
    // title, a plain click one with the title for new inputs. So the list grows by two in all.
    preset->trigger();
    ASSERT_EQ(model->inputModel_List.get().size(), inputs + 1);
    EXPECT_EQ(model->inputModel_List.get().back()->dispTitle(), preset->text().toStdString());
    button->click();
    ASSERT_EQ(model->inputModel_List.get().size(), inputs + 2);
    EXPECT_EQ(model->inputModel_List.get().back()->dispTitle(), text("NewInputTitle"));
    EXPECT_EQ(browser(0)->numberOfItems(), int64_t(inputs + 2));

    // A job from the selected input and output.
    const size_t jobs = model->jobModel_List.get().size();
    auto* addToJob = qobject_cast<QAbstractButton*>(p.window()->item(mainwindow::Outlet::TopContent, 1033));
    ASSERT_NE(addToJob, nullptr);
    browser(0)->setCellSelectionIndexes({0});
    browser(1)->setCellSelectionIndexes({});
    addToJob->click();
    ASSERT_FALSE(presenter_->requests.empty());
    EXPECT_EQ(presenter_->requests.back().message, text("Err_NotSelectedOutput"));
    EXPECT_EQ(model->jobModel_List.get().size(), jobs);
    // Its output's folder is there: the job passes the checks.
    for (const auto& folder :
         {KD_Func::defaultPictureFolder(), KD_Func::defaultDocumentFolder(), KD_Func::defaultDesktopPath()}) {
        if (folder) {
            std::filesystem::create_directories(*folder);
        }
    }
    browser(1)->setCellSelectionIndexes({0});
    addToJob->click();
    ASSERT_EQ(model->jobModel_List.get().size(), jobs + 1);
    EXPECT_EQ(model->jobModel_List.get().back()->dispTitle(), text("NewJobTitle"));
    EXPECT_EQ(browser(2)->numberOfItems(), int64_t(jobs + 1));
}

// The step-by-step scan: the selected input and output, no job panel, on the
// simulated scanner through the data source, into a folder of the test's.
TEST_F(PagewickProgramTest, TheScanButtonScansTheSelectedInputIntoTheSelectedOutput) {
    // One card in the simulated feeder, for this test only; the lock of a
    // run that names its own stays.
    struct Scanner {
        // Saves the old value of each variable before setting it, and the destructor puts them
        // back, so the environment is restored even when a failed ASSERT leaves the test early.
        // The process id in the lock name keeps test processes running at the same time apart.
        explicit Scanner(const std::string& stack) {
            const std::string lock = "pgw_program_test_" + std::to_string(::getpid());
            for (const auto& [name, value] :
                 {std::pair<const char*, std::string>{"TWAIN_DS_PATH", PGW_DS_DIR},
                  {"QXT72_LOCK_NAME", lock},
                  {"QXT72_SIMULATOR", stack}}) {
                // getenv's pointer may become invalid once setenv changes the variable, so the
                // value is copied into kept first; std::nullopt records that the variable was not
                // set, and the destructor then unsets it.
                const char* before = ::getenv(name);
                kept.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
                ::setenv(name, value.c_str(), std::string_view(name) != "QXT72_LOCK_NAME" || !before);
            }
        }
        ~Scanner() {
            for (const auto& [name, value] : kept) {
                value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
            }
        }
        std::vector<std::pair<const char*, std::optional<std::string>>> kept;
    } scanner(root_ + "/stack.txt");
    writeFile(root_ + "/stack.txt", "qxsim-sheets 1\nsheet paper=card front=text\n");
    const std::string dest = root_ + "/dest";
    std::filesystem::create_directories(dest);

    // As main() does: the file names come from the builder.
    FileNameSettingCntlr::installFileNameQuery();
    // The scanner's variables, the sheet file and the file name query are all in place by now,
    // because this start opens the device.
    PagewickProgram& p = start(true);
    auto model = p.controller()->appModel();
    auto input = model->inputModel_List.get().at(0);
    input->scnStColorType = 1;      // black and white
    input->scnStResolutionType = 0; // the lowest
    input->scnStReaderSideType = 1; // one side
    input->scnStSkewType = 0;
    input->isRecCharDir = false;
    auto out = std::make_shared<OutputModel>();
    out->fileFormatType = 0;
    out->isUseFNSetting = false;
    out->freeFileName.set(std::string("Sheets"));
    out->saveType = 4;
    out->setFileSavePath(dest);
    // The list is replaced, so the test's output is the only one and has index 0. The browser is
    // reloaded before the selection, which would otherwise refer to the old items.
    model->outputModel_List.set({out});
    browser(1)->reloadData();
    browser(0)->setCellSelectionIndexes({0});
    browser(1)->setCellSelectionIndexes({0});

    auto* scan =
        qobject_cast<QAbstractButton*>(p.window()->item(mainwindow::Outlet::TopContent, kTagScanButton));
    ASSERT_NE(scan, nullptr);
    scan->click();
    std::vector<int32_t> states{p.controller()->appState()};
    auto job = p.controller()->tmpCopyJobModel_Scan();
    ASSERT_NE(job, nullptr) << "the selection became the job";
    // The origins record where the job's parts came from: item 0 of browser 0, the inputs, and
    // item 0 of browser 1, the outputs.
    EXPECT_EQ(job->userInfoList.get(), (std::optional(std::vector<PanelOrigin>{{0, {0}}, {1, {0}}})));
    ASSERT_EQ(job->jobOutputModel_List.get().size(), 1u);
    EXPECT_NE(job->jobOutputModel_List.get()[0], out) << "a copy of the output";

    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dest)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    };
    // Serves both the Qt events and the run loop until done() holds or 120 s are over, and appends
    // each new state it sees to states. A state that begins and ends within one round is not
    // recorded.
    auto runUntil = [&](const std::function<bool(int32_t)>& done) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < bound) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            qx::ui::test::serviceRunLoop();
            const int32_t state = p.controller()->appState();
            if (state != states.back()) {
                states.push_back(state);
            }
            // The state alone is not enough: the scan thread may still be running when it changes,
            // so both have to hold before the test goes on.
            if (done(state) && !p.controller()->isRunningScanThread()) {
                return true;
            }
            ::usleep(5000);
        }
        return false;
    };
    // A job of the selection stops for editing and further scans.
    ASSERT_TRUE(runUntil([](int32_t state) { return state == 103 || state == 104; }))
        << ::testing::PrintToString(states);
    EXPECT_NE(std::find(states.begin(), states.end(), 101), states.end()) << ::testing::PrintToString(states);
    // The simulated stack holds one sheet and the input reads one side, so a single page is
    // expected.
    ASSERT_EQ(p.controller()->countOfImgInfoDict(), 1u);

    // The page's menu: moving and deleting need the editing step, a lone page moves nowhere.
    auto* pages = dynamic_cast<KdIBView*>(p.window()->outlets().Scan_PreImage_IBView);
    ASSERT_NE(pages, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(pages->numberOfItems(), 1);
    ASSERT_TRUE(rightClick(pages, middleOf(pages, 0), [&](QMenu* menu) {
        EXPECT_EQ(titles(menu),
                  (std::vector<std::string>{text("ScanPanelMenu_Select"), text("ScanPanelMenu_Replace"), "-",
                                            text("ScanPanelMenu_Delete")}));
        const auto items = menu->actions();
        EXPECT_TRUE(items[1]->isEnabled());
        EXPECT_TRUE(items[3]->isEnabled());
        ASSERT_NE(items[1]->menu(), nullptr);
        for (const QAction* move : items[1]->menu()->actions()) {
            EXPECT_FALSE(move->isEnabled()) << move->text().toStdString();
        }
    }));

    auto* output =
        qobject_cast<QAbstractButton*>(p.window()->item(mainwindow::Outlet::ScanContent, kTagOutputButton));
    ASSERT_NE(output, nullptr);
    output->click();
    EXPECT_TRUE(runUntil([](int32_t state) { return state == 0; })) << ::testing::PrintToString(states);
    // The folder was empty before, so the comparison also shows that no other file was left in it.
    // The name is the fixed one set above, with the extension that file format 0 gives.
    EXPECT_EQ(files(), std::vector<std::string>{"Sheets.pdf"});
    for (const AlertRequest& r : presenter_->requests) {
        ADD_FAILURE() << "panel: " << r.message;
    }
    // Takes back installFileNameQuery(), so that tests run later in this process do not get its
    // builder.
    FileNameQuery::setCurrent(nullptr);
}
