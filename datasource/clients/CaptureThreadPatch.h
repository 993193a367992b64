// The capture-thread patch of one client: that application's capture
// threads (its class "ICThread") are made to run one at a time, from start
// to deallocation, by replacing three of the class's methods while the data
// source's window is up.  On Linux the host run time has no classes, so the
// patch finds nothing and does nothing; its logic runs against any run time
// that has the class.
#pragma once

#include <cstdint>

namespace qxds {

inline constexpr const char* kCaptureThreadClass = "ICThread";
inline constexpr const char* kCaptureInitSelector = "initWithTarget:selector:argument:didEndSelector:";
inline constexpr const char* kCaptureStartSelector = "startThread:";
inline constexpr const char* kCaptureDeallocSelector = "dealloc";

// The real signatures of the three methods (receiver and selector first).
using CaptureInitMethod = void* (*)(void* self, const char* cmd, void* target, const char* selector,
                                    void* argument, const char* didEndSelector);
using CaptureStartMethod = void (*)(void* self, const char* cmd, void* argument);
using CaptureDeallocMethod = void (*)(void* self, const char* cmd);

// Replaces the three methods when the class has them all; false only when
// the lock that orders the threads cannot be made.
bool InstallICFixPatch();
// Puts the methods back and drops the lock; nothing when not installed.
void UninstallICFixPatch();
bool ICFixPatchInstalled();

} // namespace qxds
