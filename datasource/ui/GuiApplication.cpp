/*
 * Finds out whether Qt could show a window here and supplies the QApplication that the source's
 * widgets need. EnsureGuiApplication first takes an application that already exists, if it has
 * widgets and lives on the calling thread; otherwise it asks DisplayAvailable, pins the module and
 * makes one. The probes obey QT_QPA_PLATFORM when it is set and else try X11 before Wayland, an
 * order the platform argument follows too. sOwnApplication remembers who made the application,
 * which decides who runs its events.
 */
#include "GuiApplication.h"

#include "ui/UiLayer.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string_view>

namespace qxds::ui {

namespace {

bool sOwnApplication = false;

// An unset variable and an empty one look the same to callers. The view points into the
// environment, so it holds only until that variable is changed.
std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

bool XServerAnswers() {
    if (Env("DISPLAY").empty())
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect hands back an object even when it fails, so the error has to be asked for, and
    // the object is disconnected in both cases.
    const bool ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr)
        xcb_disconnect(connection);
    return ok;
}

bool WaylandSocketThere() {
    const std::string_view name = Env("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    std::filesystem::path socket(name);
    // A bare name is looked up in the runtime folder: wayland-0 with /run/user/1000 becomes
    // /run/user/1000/wayland-0. An absolute path is used as it is.
    if (socket.is_relative()) {
        const std::string_view runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        socket = std::filesystem::path(runtime) / socket;
    }
    // With an error code the test returns false for a path it cannot read, where the other
    // overload would throw.
    std::error_code ignored;
    return std::filesystem::is_socket(socket, ignored);
}

bool WaylandPluginThere() {
    const std::filesystem::path folder =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
    std::error_code ignored;
    return std::filesystem::exists(folder / "libqwayland-generic.so", ignored);
}

// Once Qt is loaded through this module, the module stays: Qt keeps
// callbacks into it until the process ends, so unloading it would leave
// them dangling.
void PinModule() {
    Dl_info info{};
    // RTLD_NOLOAD finds the copy already in memory and loads no second one; RTLD_NODELETE then
    // keeps it there whatever is closed later.
    if (dladdr(reinterpret_cast<void*>(&PinModule), &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

bool DisplayAvailable() {
    const std::string_view platform = Env("QT_QPA_PLATFORM");
    // Only the start is compared, because Qt allows options after the platform's name, separated
    // by a colon.
    if (platform.starts_with("offscreen") || platform.starts_with("minimal") || platform.starts_with("vnc"))
        return true;
    if (platform.starts_with("xcb"))
        return XServerAnswers();
    if (platform.starts_with("wayland"))
        return WaylandSocketThere();
    if (!platform.empty())
        return true; // a platform of the user's choice: theirs to get right
    return XServerAnswers() || (WaylandSocketThere() && WaylandPluginThere());
}

GuiState EnsureGuiApplication(std::string* why) {
    if (QCoreApplication::instance() != nullptr) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            *why = "the application runs Qt without widgets";
            return GuiState::WrongThread;
        }
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            *why = "the application's windows live on another thread";
            return GuiState::WrongThread;
        }
        qx::ui::installUiLayer();
        return GuiState::Ready;
    }
    if (!DisplayAvailable()) {
        *why = "no display to show the window on (DISPLAY and WAYLAND_DISPLAY name none that answers)";
        return GuiState::NoDisplay;
    }
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals.
    static int argc = 1;
    static char name[] = "qxt72-ds";
    static char platformOption[] = "-platform";
    static char wayland[] = "wayland";
    static char* argv[] = {name, nullptr, nullptr, nullptr};
    // DisplayAvailable has passed, so with no platform named and no X server answering, Wayland is
    // what it found. Qt is told so by argc 3 and the arguments name, -platform, wayland.
    if (Env("QT_QPA_PLATFORM").empty() && !XServerAnswers()) {
        argv[1] = platformOption;
        argv[2] = wayland;
        argc = 3;
    }
    PinModule();
    // Never deleted: the host may keep widgets of ours until it ends.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    sOwnApplication = true;
    qx::ui::installUiLayer();
    return GuiState::Ready;
}

bool OwnsGuiApplication() {
    return sOwnApplication && QCoreApplication::instance() != nullptr;
}

} // namespace qxds::ui
