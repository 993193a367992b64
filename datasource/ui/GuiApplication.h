// The Qt application the source's windows need.  Inside a Qt program the
// source uses the program's own; in a host without one it makes one, once,
// on the thread that calls it, after checking that a display answers: Qt
// ends the process when its platform cannot start, and a host must never
// end because its scanner's window could not open.
#pragma once

#include <string>

namespace qxds::ui {

enum class GuiState {
    Ready,       // an application exists and the caller is on its thread
    NoDisplay,   // no display to show windows on
    WrongThread, // the host's application runs on another thread
};

// Makes the application when there is none; `why` says what is missing.
GuiState EnsureGuiApplication(std::string* why);

// True when the application is the source's own: nobody else runs its
// events, so the source does while its window is up.
bool OwnsGuiApplication();

// Whether Qt's platform would find a display: an offscreen or minimal
// platform always does, an X11 one when its server accepts a connection, a
// Wayland one when its socket is there.
bool DisplayAvailable();

} // namespace qxds::ui
