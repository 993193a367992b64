// What a data source loaded into an application asks of that application.
// The host registers its own answers; until it does, the defaults describe a
// plain foreground application.  Shared by the host and the modules it loads.
#pragma once

#include <cstdint>

namespace qx::foundation {

// A high-level event that the application receives (on the other platform
// an Apple event): its class and id as four-character codes.
struct HostEvent {
    uint32_t eventClass = 0;
    uint32_t eventId = 0;
};

// Sees an event before the application does: 0 when it has handled the
// event (the application then drops it), else a code that lets the
// application's own handling go on.
using HostEventHandler = int32_t (*)(const HostEvent& event, void* refCon);

class IHostApplication {
public:
    virtual ~IHostApplication() = default;

    // The application runs without a user interface of its own (it is a
    // background-only program), so a loaded module must not rely on windows.
    virtual bool isBackgroundOnly() const { return false; }

    // Enables or disables one of the application's menu commands, named by
    // its four-character code ('quit', 'pref'); a command the application
    // does not have is ignored.
    virtual void setMenuCommandEnabled(uint32_t /*command*/, bool /*enabled*/) {}
    // Puts a handler in front of the application's events of one class and
    // kind; a reference for removeEventHandler, or null when the
    // application has no such events (a Linux application has none).
    virtual void* installEventHandler(uint32_t /*eventClass*/, uint32_t /*eventKind*/,
                                      HostEventHandler /*handler*/, void* /*refCon*/) {
        return nullptr;
    }
    virtual void removeEventHandler(void* /*reference*/) {}
};

// The registered host, or the defaults.
IHostApplication& HostApplication();
// Registers the host (not owned; null restores the defaults).
void SetHostApplication(IHostApplication* host);

} // namespace qx::foundation
