// The main window's small actions outside a scan job: the About window and
// its texts, the help pages and the licence folder, what a modal alert does
// to the progress window, the setting popover and the dark shield, and the
// zoom slider following a scroll-wheel zoom.  Main thread only.
#pragma once

#include "app/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class KdPopoverWindow;
class KdWindow;
class QWidget;

namespace pgw {

class NavigationOverlay;
class ProcessWindowCntlr;

inline constexpr int32_t kTagAboutIcon = 5000;
inline constexpr int32_t kTagAboutName = 5001;
inline constexpr int32_t kTagAboutVersion = 5002;
inline constexpr int32_t kTagAboutLegal = 5003;
inline constexpr int32_t kTagAboutLicence = 5004;
inline constexpr int32_t kTagZoomSlider = 4009;

// The help page of a window and its anchor.
struct HelpTopic {
    const char* page;
    const char* anchor;
};
inline constexpr HelpTopic kHelpMainWindow{"index.html", "001"};

class WindowActions {
public:
    struct Parts {
        KdWindow* mainWindow = nullptr;
        KdWindow* aboutWindow = nullptr;
        KdPopoverWindow* settingWindow = nullptr;
        ProcessWindowCntlr* processWindow = nullptr;
        NavigationOverlay* overlay = nullptr;
        QWidget* scanContentView = nullptr;
        // The preview's zoom now; none: no preview to follow.
        std::function<double()> previewScaleValue;
        // Clears the application's auto-close mark.
        std::function<void()> clearAutoCloseApp;
        // Is the notification's object a skinned alert.
        std::function<bool(const void*)> isKdAlert;
        // Starts a desktop program detached: path and arguments; none: the project's launcher.
        std::function<bool(const std::string&, const std::vector<std::string>&)> launch;
        std::string xdgOpen = "/usr/bin/xdg-open";
    };

    explicit WindowActions(Parts parts);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    // Lays out and fills the About window from the application's information keys.
    static void buildAboutWindow(KdWindow* about);
    void initAboutWindow(const Dict& info);
    void showPgwAbout();
    // Opens a help page at its anchor in the desktop's browser.
    void showPgwHelp(const HelpTopic& topic = kHelpMainWindow);
    void openLicenceFolder();
    // "file://<resources>/help/<page>#<anchor>", none when the page is missing.
    static std::optional<std::string> helpURL(const HelpTopic& topic);

    void kdAlertRunModalNotification(const void* object, std::optional<bool> isStart);
    void scrollWheelDidChange();

private:
    Parts parts_;
    // Kept across one alert.
    std::optional<bool> settingWindowCouldClose_;
    bool procWindowWasShown_ = false;
};

} // namespace pgw
