// What the data source asks of its own window.  The window is created by
// name from a registry (the window's library registers itself); a missing
// entry means the data source has no window.  Every call comes on the host
// application's main thread.
#pragma once

#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kdi::Rasto {
class CImg;
}

namespace qxds {

// The name under which the window controller is registered.
inline constexpr std::string_view kDSWindowClassName = "ComKelvarDevicesQxT72QXUIController";

// Raised by setupMainUIWithParam when the window cannot be built; the data
// source fails the enable request with TWCC_LOWMEMORY.
class DSWindowSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by setupMainUIWithParam when this process cannot show windows at
// all (no display): a scan that only wanted the progress window goes on
// without one.
class DSWindowUnavailable : public DSWindowSetupError {
public:
    using DSWindowSetupError::DSWindowSetupError;
};

// One alert as the user sees it: a message, an informative text and up to
// three button titles, default first.
struct SAlertText {
    std::string message;
    std::string info;
    std::vector<std::string> buttons;
    // The maker's own client asked for: the window may draw its skinned alert.
    bool makersStyle = false;
};

class IDSWindow {
public:
    using ModalSession = intptr_t;

    virtual ~IDSWindow() = default;

    // Stops the requests the window scheduled for later (the close request).
    virtual void cancelDelayedRequests() = 0;
    // params: "CapabiltyObject" (pointer to the CCapPool) and the scanner's
    // entries; fromScan is true when the window opens for a scan with ShowUI.
    virtual void setupMainUIWithParam(const qx::foundation::DictionaryRef& params, bool fromScan) = 0;
    virtual void showMainWindow() = 0;
    virtual void hideMainWindow() = 0;
    virtual bool isMainWindowVisible() const = 0;
    virtual void setShield(bool on) = 0;

    virtual void showProgressWindow() = 0;
    virtual void hideProgressWindow() = 0;
    virtual void suspendProgressWindow() = 0;
    virtual void resumeProgressWindow() = 0;
    // Handles one pending event (waiting at most 0.1 s); true when cancel was pressed.
    virtual bool idleProgress() = 0;

    virtual void showScanPanel() = 0;
    virtual void hideScanPanel() = 0;
    // Bit 0 start button, bit 1 stop button, 0x10000 the scanning text.
    virtual void updateScanPanel(uint32_t flags) = 0;
    // 1 start pressed, 2 stop pressed, else 0.
    virtual int32_t scanPanelStatus() const = 0;
    virtual bool isScanPanelVisible() const = 0;
    virtual void idleScanPanel() = 0;
    virtual ModalSession beginScanPanelModalSession() = 0;
    virtual void endScanPanelModalSession(ModalSession session) = 0;
    virtual void setScanPanelOrigin() = 0;
    // 0 means the caller runs no modal session for the panel.
    virtual float isScanPanelAlphaValue() const = 0;
    virtual void setScanPanelWorksWhenModal(bool works) = 0;

    // The window copies what it needs; the caller keeps the image.
    virtual void setScanImage(const Kdi::Rasto::CImg& image, int32_t xResolution, bool purePrescan) = 0;
    virtual void updateColorModeControls() = 0;
    // Posts "CloseRequestNotification" with the flag after 0.1 s.
    virtual void closeRequest(bool save) = 0;
    // 1 start, 2 stop, 3 keep the double-fed pages, -1001 aborted by the scanner button.
    virtual int32_t runModalContinueModeAlert(int32_t buttonMayAnswer, const std::string& message) = 0;
    virtual void runModalRollerExchangeAlert(bool isPad, bool isBackgroundOnly) = 0;

    // The critical alert of a device error, run modally: 1 for the first
    // (default) button, 2 for the second, 3 for the third.
    virtual int32_t runCriticalAlert(const SAlertText& alert) = 0;
    // The same as a system notice for a background-only host (caution style,
    // no time-out); a notice that cannot be shown answers 1.
    virtual int32_t runUserNotification(const SAlertText& alert) = 0;
    // What the scanner-button timer needs: a modal alert is up and visible in
    // an application that is not hidden; and ending it, the window ordered out
    // and its modal run answering -1001.
    virtual bool isModalAlertVisible() const = 0;
    virtual void abortModalAlert() = 0;
};

using DSWindowFactory = std::unique_ptr<IDSWindow> (*)();

// Registers (or, with null, removes) the window class of that name.
void RegisterDSWindowClass(std::string_view name, DSWindowFactory factory);
// The factory registered under name, or null.
DSWindowFactory LookupDSWindowClass(std::string_view name);

} // namespace qxds
