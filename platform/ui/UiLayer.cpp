/*
 * Installs the run-loop bridge, the frame-change notifier and the shield guard, in that order.
 */
#include "ui/UiLayer.h"

#include "ui/FrameChangeNotifier.h"
#include "ui/RunLoopBridge.h"
#include "ui/WindowShield.h"

namespace qx::ui {

void installUiLayer() {
    RunLoopBridge::install();
    FrameChangeNotifier::install();
    WindowShield::installGuard();
}

} // namespace qx::ui
