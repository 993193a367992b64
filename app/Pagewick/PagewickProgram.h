// Pagewick's life as a program: one copy per user, the start-up in its
// steps, the quit rules per job state, and what is saved and started when it
// ends (the relauncher after a re-initialisation).  main() drives it; tests
// drive it with a spawner and without a device.
#pragma once

#include "MainWindow.h"

#include "app/controller/job/AppMainCntlr.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::ipc {
class InstanceLock;
}

namespace pgw {

class ControllerPopoverHost;
class ControllerSettingsHost;
class PanelMenus;
class PanelSettingPopover;
class PluginHost;
class SettingValidation;

// What a quit request meets in a job state.
struct QuitDecision {
    enum class Kind {
        Quit,    // quit now
        Refuse,  // no, silently (a modal window is up)
        Explain, // no, after the panel of `key`
        Ask,     // ask "Confirm" with `key`; "OK" quits
    };
    Kind kind = Kind::Quit;
    const char* key = nullptr;
};
QuitDecision decideQuit(int32_t state, bool isModalWindow, bool isRunningScanThread, bool hasPages,
                        bool alreadyAsked);

class PagewickProgram {
public:
    using Spawner = std::function<bool(const std::string& path, const std::vector<std::string>& arguments)>;
    struct Options {
        Spawner spawner;                     // none: started detached
        bool openDevice = true;              // the TWAIN source manager; tests run without
        bool loadPlugins = true;             // the installed output plug-ins
        std::function<void()> agentLink;     // asks the resident agent how we were started
        std::function<int32_t()> launchType; // its answer (2: by the scanner's button)
        std::function<void()> willTerminate; // before the settings are written at the end
        bool offerImport = true;             // the previous version's settings, when found
    };

    // One copy per user: the lock in the private runtime folder `folder`
    // (empty: $XDG_RUNTIME_DIR/pagewick, else a private folder under /tmp).
    // Null when this copy must not run, with the line to print in *message;
    // *otherRuns tells a running copy from a lock that could not be had.
    static std::unique_ptr<qx::ipc::InstanceLock> takeInstanceLock(const std::string& folder,
                                                                   std::string* message, bool* otherRuns);

    explicit PagewickProgram(Options options);
    ~PagewickProgram();
    PagewickProgram(const PagewickProgram&) = delete;
    PagewickProgram& operator=(const PagewickProgram&) = delete;

    // The start-up steps in order; throws what a step threw (main shows it once and ends).
    void start();
    // The names of the steps as they ran, for checks.
    const std::vector<std::string>& startupSteps() const { return steps_; }
    // Damaged settings were set aside at start: where they went.
    std::optional<std::string> keptAsideSettings() const { return keptAside_; }

    MainWindow* window() const { return window_.get(); }
    PanelSettingPopover* settingPopover() const { return popover_.get(); }
    // The panel browsers' context menus and the making of new panels.
    PanelMenus* panelMenus() const { return panelMenus_.get(); }
    const std::shared_ptr<AppMainCntlr>& controller() const { return cntlr_; }

    // The complete window's timer ran out: an application started hidden by
    // the scanner button quits at the main screen when no modal window is up;
    // then (still running) it clears the mark.
    void terminateByAutoClose(const std::function<void()>& quit);

    // The preferences window, made on first use; a re-initialisation in it ends
    // the program through `quit`.
    void showPgwPrefs(const std::function<void()>& quit);

    // Quit rules: true when the program may end now (it may ask first).
    bool applicationShouldTerminate();
    // Asks to quit; `quit` is what ends the event loop.
    void terminatePgw(const std::function<void()>& quit);
    // Saves the window and the settings; after a re-initialisation it empties
    // the settings and starts the relauncher with the program's path.
    void applicationWillTerminate();
    // A modal window (alert, sheet, popover, plug-in window) is up over the main window.
    bool isModalWindow() const;
    // Whether the menu item with `tag` may be chosen now (quit, About,
    // preferences and close follow the job state and the modal windows).
    bool validateMenuItem(int32_t tag) const;

private:
    void makeSettingPopover();
    void makePanelMenus();
    // At the main screen: a visible start from now on, and the first-run navigation once.
    void applicationDidFinishLaunching();
    void offerLegacyImport();

    Options options_;
    std::vector<std::string> steps_;
    std::optional<std::string> keptAside_;
    std::shared_ptr<AppModel> model_;
    std::unique_ptr<PluginHost> plugins_;
    std::shared_ptr<MainWindow> window_;
    std::shared_ptr<AppMainCntlr> cntlr_;
    // The setting popover, its surroundings and the validation it closes through.
    std::shared_ptr<ControllerSettingsHost> settingsHost_;
    std::unique_ptr<SettingValidation> validation_;
    std::shared_ptr<ControllerPopoverHost> popoverHost_;
    std::unique_ptr<PanelSettingPopover> popover_;
    std::unique_ptr<PanelMenus> panelMenus_;
    bool quitAsked_ = false;
    bool terminated_ = false;
};

} // namespace pgw
