// The GUI thread: widgets are created, changed and painted only there.
#pragma once

namespace qx::ui {

// True when a Qt application object exists and the caller runs on its thread.
bool isGuiThread();

} // namespace qx::ui
