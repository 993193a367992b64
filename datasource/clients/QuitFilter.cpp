/*
 * Switches two menu commands off and registers an event handler with the host, then undoes both.
 * The caller's SQuitFilter record carries the state between the two calls, so installing and
 * removing must use the same record.
 */
#include "QuitFilter.h"

namespace qxds {

using qx::foundation::HostApplication;
using qx::foundation::HostEvent;

int32_t NSFix_AppleEventHandler(const HostEvent& event, void*) {
    if (event.eventClass == kCoreEventClass && event.eventId == kQuitEventId)
        return 0;
    return kEventNotHandledErr;
}

void InstallQuitFilter(SQuitFilter* filter) {
    // A second install would overwrite eventHandlerRef, losing the reference needed to remove the
    // first handler.
    if (filter->installed)
        return;
    HostApplication().setMenuCommandEnabled(kQuitCommand, false);
    HostApplication().setMenuCommandEnabled(kPreferencesCommand, false);
    filter->eventHandlerUPP = &NSFix_AppleEventHandler;
    filter->eventHandlerRef = HostApplication().installEventHandler(kHighLevelEventClass, kHighLevelEventKind,
                                                                    filter->eventHandlerUPP, nullptr);
    filter->installed = true;
}

void RemoveQuitFilter(SQuitFilter* filter) {
    if (!filter->installed)
        return;
    HostApplication().setMenuCommandEnabled(kQuitCommand, true);
    HostApplication().setMenuCommandEnabled(kPreferencesCommand, true);
    // The record counts as installed even with a null reference, so the commands come back on
    // regardless.
    if (filter->eventHandlerRef != nullptr)
        HostApplication().removeEventHandler(filter->eventHandlerRef);
    *filter = SQuitFilter{};
}

} // namespace qxds
