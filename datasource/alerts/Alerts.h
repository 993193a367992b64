// The alerts of the scanner's data source: device error codes turned into
// texts, buttons and TWAIN return codes; the continue alert of continuous
// scanning; and the timer that lets the scanner's own buttons answer it.
#pragma once

#include "DSWindow.h"
#include "foundation/Timer.h"
#include "twain/Twain.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qxds {

// One device error that has its own alert: the name X of the keys
// "X Message" and "X Info", and whether a "Cancel" button follows "OK".
struct SErrorAlertRow {
    uint32_t code;
    const char* name;
    bool withCancel;
};
inline constexpr SErrorAlertRow kErrorAlertRows[] = {
    {0x100, "Device Not Found", false},
    {0x2, "Memory Error", false},
    {0x10000, "Not Ready", false},
    {0x20000, "Medium Not Present", false},
    {0x30000, "Paper Jam", false},
    {0x40000, "Cover Open", false},
    {0x50000, "Double Feed Detect", false},
    {0x60000, "Lamp Error", false},
    {0x70000, "Hardware Error", false},
    {0x80000, "Illegal Request", false},
    {0xA0000, "Time out Error", false},
    {0xB0000, "Command Sequence Error", false},
    {0xC0000, "System Resource Failure", false},
    {0xD0000, "Skew Detect", false},
    {0xF0000, "Unknown DeviceError", false},
    {0x800000, "No Page", true},
};
// Every other code.
inline constexpr const char* kUnknownErrorName = "Unknown Error";

// The continue alert's message key of the errors that have one, and whether
// the scanner's button may answer it (only for a held double-fed page).
struct SContinueAlertRow {
    uint32_t code;
    const char* key;
    bool buttonMayAnswer;
};
inline constexpr SContinueAlertRow kContinueAlertRows[] = {
    {0x20000, "Medium Not Present Message", false}, {0x30000, "Paper Jam Message", false},
    {0x40000, "Cover Open Message", false},         {0xD0000, "Skew Detect Message", false},
    {0x50000, "Double Feed Detect Message", false}, {0x90000000, "Double Feed Detect Message", true},
};

// The order in which the text check shows every error alert once.
inline constexpr uint32_t kCheckErrorOrder[] = {
    0x100,   0x40000, 0x50000, 0x30000,  0x20000, 0x60000, 0x10000, 0x70000,   0xB0000,
    0xC0000, 0xA0000, 0x80000, 0x800000, 0xD0000, 0xF0000, 0x2,     0x8000001,
};

// Device codes that end without an alert.
inline constexpr uint32_t kSilentSuccessCode = 0;
inline constexpr uint32_t kFeederEmptyEndCode = 0x40000000;
inline constexpr uint32_t kUserCancelCode = 0x400000;
inline constexpr uint32_t kNoPageCode = 0x800000;
inline constexpr uint32_t kHeldDoubleFeedCode = 0x90000000;

// What the window's continue alert answers with.
inline constexpr int32_t kContinueTagStart = 1;
inline constexpr int32_t kContinueTagStop = 2;
inline constexpr int32_t kContinueTagKeep = 3;
inline constexpr int32_t kModalAbortedByButton = -1001;

// The number that "Unknown Error Message" shows: the code without bit 27,
// so that a device code without its own alert (busy, I/O error) is named.
uint32_t UnknownErrorNumber(uint32_t code);
// The texts and buttons of the error alert of code (looked up in the
// shipped string table).
SAlertText MakeErrorAlert(uint32_t code);
// The continue alert's message of code.
std::string ContinueAlertMessage(uint32_t code);
bool ContinueAlertButtonMayAnswer(uint32_t code);

// Where an error alert goes and how it looks.
struct SAlertPresentation {
    IDSWindow* window = nullptr; // null: nothing can be shown
    bool backgroundOnly = false; // a system notice instead of a modal alert
    bool makersStyle = false;    // the maker's own client
};

// The error alert of code through the window: TWRC_SUCCESS for 0 and
// 0x40000000 and TWRC_CANCEL for 0x400000, both without an alert; after an
// alert TWRC_CHECKSTATUS when it was "No Page" answered with "OK" (look for
// paper again), else TWRC_CANCEL.  Without a window TWRC_SUCCESS.
TW_UINT16 RunErrorAlert(const SAlertPresentation& presentation, uint32_t code);

// --- the scanner-button timer -----------------------------------------------
// Reads the operation panel's key bits ("OperationpanelEZKeyStatus"); a
// device error code.
using KeyStatusReader = std::function<uint32_t(uint32_t* keys)>;

// Polls of a key still held from before that the timer waits through at
// most; a key that never lets go must not hang the host.
inline constexpr int kMaxKeyReleasePolls = 100;
inline constexpr double kButtonTimerFirstFire = 0.2;
inline constexpr double kButtonTimerInterval = 0.5;

// The answer a scanner button gave to a modal alert: 3 for the key bit
// 0x4000, 2 for 0x8000, 1 for any other; -1 when none has.
int32_t ScannerButtonResult();
void SetScannerButtonResult(int32_t result);

// Waits for the keys to be released, then polls them in the modal-panel mode
// of the current run loop; a pressed key ends the window's modal alert.
qx::foundation::TimerRef installScannerButtonModalTimer(IDSWindow& window, KeyStatusReader readKeys);
void removeScannerButtonModalTimer(qx::foundation::TimerRef timer);

// The continue alert through the window, with the scanner-button timer while
// the button may answer; the tag of the button chosen (1 start, 2 stop,
// 3 keep), the scanner button's answer when it ended the alert.
int32_t RunContinueAlert(IDSWindow& window, uint32_t code, const KeyStatusReader& readKeys);

} // namespace qxds
