// Stands in for a data source loaded into a host: it reaches the host's
// notification centre and main run loop through the shared library.
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

using namespace qx::foundation;

extern "C" __attribute__((visibility("default"))) void moduleAnnounce() {
    NotificationCenter::defaultCenter().post("ShowQXWindowNotification");
    static int target;
    RunLoop::main().performAfterDelay(
        &target, 0.5, [] { NotificationCenter::defaultCenter().post("HideQXWindowNotification"); });
}
