// The one place where the application turns failures and questions into
// modal alerts, one at a time, always on the main thread.  Error panels that
// arrive while another panel is up wait and follow when it closes.
#pragma once

#include "app/foundation/ErrorKey.h"
#include "app/foundation/Guarded.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace pgw {

// The arguments of one panel; also the request a worker hands to the main thread.
struct PanelArgs {
    OptString title;            // string-table key of the headline
    OptString message;          // string-table key of the informative text
    OptString localizedMessage; // ready text shown instead of the message key's
    OptString button1;          // keys of the first (default), second and third button
    OptString button2;
    OptString button3;
    int32_t style = 2;         // 1 informational, 2 critical
    int32_t defaultButton = 0; // 0 first, 1 second, 2 third
    bool useKdAlert = true;    // the UI kit's skinned alert, else the plain one
};

class KD_Message {
public:
    static constexpr int32_t kStyleInformational = 1;
    static constexpr int32_t kStyleCritical = 2;

    // What the panels ask of the application controller, which installs it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual bool isVisibleSettingWindow() const = 0;
        // The state and information texts of the processing window.
        virtual void setStateInfoStrForProcWinForPfm(const std::string& state, const std::string& info) = 0;
    };
    static void setHost(std::shared_ptr<Host> host);

    // YES exactly for the 40 error keys.
    static bool isPGWErr(std::string_view name);

    // Shows the error panel of a caught exception (main thread); true only
    // for an out-of-memory exception.  Silent names show nothing; a name that
    // is no error key shows "Err_UnknownError".
    static bool showErrorPanel(const std::exception& e);
    static bool showErrorPanel(const std::exception_ptr& e);
    // For worker threads: shows the panel on the main thread and waits.
    static void showErrorPanelOnMainThread(const std::exception_ptr& e);

    // Runs one modal alert (main thread): 1 first button, 0 second, -1 third;
    // -2 when another panel is up or no alert could be made.
    static int32_t showPanel(const PanelArgs& args);
    // Shows a panel request, dropping the answer (for requests from other threads).
    static void performShowPanel(const PanelArgs& args) { showPanel(args); }
    static void performShowPanelOnMainThread(const PanelArgs& args, bool wait);

    // The object of the run-modal notification of plain alerts.
    static const void* notificationObject();
};

} // namespace pgw
