// The quit filter of one client: while the data source's window is up, the
// application's Quit and Preferences commands are off and a quit request
// sent to the application as an event is dropped, so the application
// cannot end under the window.  On Linux no application offers these
// commands or events, so installing it changes nothing; the filter's
// decision runs wherever a host offers them.
#pragma once

#include "foundation/HostApplication.h"

#include <cstdint>

namespace qxds {

constexpr uint32_t FourCharCode(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

inline constexpr uint32_t kQuitCommand = FourCharCode("quit");
inline constexpr uint32_t kPreferencesCommand = FourCharCode("pref");
// The high-level events the filter sees, and the answer that lets the
// application go on with an event.
inline constexpr uint32_t kHighLevelEventClass = FourCharCode("eppc");
inline constexpr uint32_t kHighLevelEventKind = 1;
inline constexpr uint32_t kCoreEventClass = FourCharCode("aevt");
inline constexpr uint32_t kQuitEventId = FourCharCode("quit");
inline constexpr int32_t kEventNotHandledErr = -9874;

// 0 (handled, so dropped) for the quit event, event-not-handled otherwise.
int32_t NSFix_AppleEventHandler(const qx::foundation::HostEvent& event, void* refCon);

// The filter while it is installed.
struct SQuitFilter {
    void* eventHandlerRef = nullptr;
    qx::foundation::HostEventHandler eventHandlerUPP = nullptr;
    bool installed = false;
};

// Disables the two commands and puts the handler in front of the events.
void InstallQuitFilter(SQuitFilter* filter);
// Enables the commands again and removes the handler; nothing when the
// filter is not installed.
void RemoveQuitFilter(SQuitFilter* filter);

} // namespace qxds
