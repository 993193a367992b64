// Cross-process lock "qx_t72" that keeps the data source and the resident
// agent's button poll from talking to the scanner at once: a key file in /tmp,
// a 12-byte System V segment with the lock state and a named semaphore
// guarding it. The four C functions are exported by plain name.
#pragma once

#include "DSExport.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace qx::foundation {
class Clock;
}

struct ExclusiveLockObject;

extern "C" {
// A new lock object for `name`, or null when a piece of it cannot be had.
QXDS_EXPORT ExclusiveLockObject* CreateExclusiveLockObject(const char* name);
// True when this process now holds the lock. When another live process holds
// it, leaves `delayMs` as a request that the holder stay away after releasing.
QXDS_EXPORT bool LockObject(ExclusiveLockObject* lock, bool wait, uint32_t delayMs);
// Gives the lock back if this process holds it, then honours a delay request.
QXDS_EXPORT void UnlockObject(ExclusiveLockObject* lock);
// Closes everything and frees the object; does not give the lock back.
QXDS_EXPORT void DestroyExclusiveLockObject(ExclusiveLockObject* lock);
}

namespace qxds {

// Name the system uses for its lock.
inline constexpr const char* kExclusiveLockName = "qx_t72";

// A holder keeps the semaphore for a few field writes; a longer wait means it
// died holding it, so the attempt fails instead of hanging the caller.
inline constexpr std::chrono::milliseconds kLockSemaphoreWait{5000};
// The only non-zero delay the system asks for; a larger value read back from
// the shared segment comes from a foreign writer and is cut to this.
inline constexpr uint32_t kMaxRequestedLockDelayMs = 1500;

// OpenDS: three tries, each asking the holder for 1500 ms, with a 1.5 s pause
// after every failed try (also the last).
inline constexpr int kOpenLockTries = 3;
inline constexpr uint32_t kOpenLockDelayMs = 1500;
inline constexpr double kOpenLockPauseSeconds = 1.5;

// Process-wide settings of the lock; tests change them, production keeps the defaults.
struct ExclusiveLockSettings {
    // Replaces every name given to CreateExclusiveLockObject (empty: keep it).
    // Defaults to the environment variable QXT72_LOCK_NAME when that is a valid name.
    std::string nameOverride;
    std::chrono::milliseconds semaphoreWait = kLockSemaphoreWait;
    // Clock that the delay after unlocking and the pauses of AcquireExclusiveLock
    // sleep on; null: the real clock.
    qx::foundation::Clock* clock = nullptr;
};

ExclusiveLockSettings GetExclusiveLockSettings();
void SetExclusiveLockSettings(const ExclusiveLockSettings& settings);

// The name the lock object for `name` uses after the override, or empty when
// the result is not a usable name (empty, too long, a slash, "." or "..").
std::string EffectiveExclusiveLockName(const char* name);

// Takes the lock as OpenDS does: `tries` calls LockObject(lock, true, delayMs),
// sleeping `pauseSeconds` on the settings' clock after each failure.
bool AcquireExclusiveLock(ExclusiveLockObject* lock, int tries = kOpenLockTries,
                          uint32_t delayMs = kOpenLockDelayMs, double pauseSeconds = kOpenLockPauseSeconds);

// Sleeps on the settings' clock (the real clock unless a test set another).
void SleepForExclusiveLock(double seconds);

// The shared state, as laid out in the segment (little-endian):
// byte 0 locked flag, bytes 1-3 unused, bytes 4-7 owner pid, 8-11 requested delay in ms.
struct ExclusiveLockState {
    bool locked = false;
    int32_t owner = 0;
    uint32_t delayMs = 0;
};
inline constexpr size_t kExclusiveLockStateSize = 12;

ExclusiveLockState DecodeExclusiveLockState(const uint8_t* bytes);
void EncodeExclusiveLockState(const ExclusiveLockState& state, uint8_t* bytes);

} // namespace qxds
