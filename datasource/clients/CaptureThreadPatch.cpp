#include "CaptureThreadPatch.h"

#include "foundation/Clock.h"
#include "foundation/HostRuntime.h"
#include "foundation/RunLoop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <semaphore>
#include <set>

namespace qxds {

namespace {

using qx::foundation::HostMethod;
using qx::foundation::HostRuntime;

// While the lock is busy, a new capture thread waits this long between tries
// and keeps its own thread's run loop going meanwhile.
constexpr double kRetryPause = 1.0;
constexpr double kRunLoopSlice = 0.1;

// The lock passes from a thread's start to its deallocation, which may run
// on another thread, so it is a semaphore; holders records which objects
// hold it, so a thread deallocated without having started gives back
// nothing.
struct SICFixLock {
    std::binary_semaphore turn{1};
    std::mutex holdersMutex;
    std::set<void*> holders;
    // Set when the patch is taken out: the lock no longer orders anything,
    // and a thread still waiting to start goes on.
    bool retired = false;
};

void* sICThreadClass = nullptr;
CaptureInitMethod sICThread_initWithTarget_selector_argument_didEndSelector = nullptr;
CaptureStartMethod sICThread_startThread = nullptr;
CaptureDeallocMethod sICThread_dealloc = nullptr;
// Shared, so that a thread still waiting in a replacement keeps the lock
// alive when the patch is taken out meanwhile.
std::atomic<std::shared_ptr<SICFixLock>> sICFixMutex;
// The remembered methods stay readable after the patch is out: a
// replacement that began before still calls on with them.
std::atomic<CaptureInitMethod> sSavedInit{nullptr};
std::atomic<CaptureStartMethod> sSavedStart{nullptr};
std::atomic<CaptureDeallocMethod> sSavedDealloc{nullptr};

void* PatchedInit(void* self, const char* cmd, void* target, const char* selector, void* argument,
                  const char* didEndSelector) {
    const CaptureInitMethod original = sSavedInit.load();
    for (std::shared_ptr<SICFixLock> lock = sICFixMutex.load(); lock != nullptr; lock = sICFixMutex.load()) {
        if (lock->turn.try_acquire()) {
            lock->turn.release();
            break;
        }
        lock.reset();
        qx::foundation::Clock::steady().sleepFor(kRetryPause);
        qx::foundation::RunLoop::current().runFor(kRunLoopSlice);
    }
    return original(self, cmd, target, selector, argument, didEndSelector);
}

void PatchedStart(void* self, const char* cmd, void* argument) {
    const CaptureStartMethod original = sSavedStart.load();
    if (const std::shared_ptr<SICFixLock> lock = sICFixMutex.load()) {
        lock->turn.acquire();
        const std::lock_guard<std::mutex> guard(lock->holdersMutex);
        if (lock->retired)
            lock->turn.release();
        else
            lock->holders.insert(self);
    }
    original(self, cmd, argument);
}

void PatchedDealloc(void* self, const char* cmd) {
    const CaptureDeallocMethod original = sSavedDealloc.load();
    original(self, cmd);
    if (const std::shared_ptr<SICFixLock> lock = sICFixMutex.load()) {
        const std::lock_guard<std::mutex> guard(lock->holdersMutex);
        if (lock->holders.erase(self) != 0)
            lock->turn.release();
    }
}

template <typename F> F As(HostMethod m) {
    return reinterpret_cast<F>(m);
}

template <typename F> HostMethod AsHost(F f) {
    return reinterpret_cast<HostMethod>(f);
}

} // namespace

bool InstallICFixPatch() {
    if (sICFixMutex.load() != nullptr)
        return true;
    auto& runtime = HostRuntime();
    void* cls = runtime.findClass(kCaptureThreadClass);
    if (cls == nullptr)
        return true;
    HostMethod init = runtime.instanceMethod(cls, kCaptureInitSelector);
    HostMethod start = runtime.instanceMethod(cls, kCaptureStartSelector);
    HostMethod dealloc = runtime.instanceMethod(cls, kCaptureDeallocSelector);
    if (init == nullptr || start == nullptr || dealloc == nullptr)
        return true;
    std::shared_ptr<SICFixLock> lock(new (std::nothrow) SICFixLock);
    if (lock == nullptr)
        return false;
    sICThreadClass = cls;
    sICThread_initWithTarget_selector_argument_didEndSelector = As<CaptureInitMethod>(init);
    sICThread_startThread = As<CaptureStartMethod>(start);
    sICThread_dealloc = As<CaptureDeallocMethod>(dealloc);
    sSavedInit = sICThread_initWithTarget_selector_argument_didEndSelector;
    sSavedStart = sICThread_startThread;
    sSavedDealloc = sICThread_dealloc;
    sICFixMutex.store(std::move(lock));
    runtime.setInstanceMethod(cls, kCaptureInitSelector, AsHost(&PatchedInit));
    runtime.setInstanceMethod(cls, kCaptureStartSelector, AsHost(&PatchedStart));
    runtime.setInstanceMethod(cls, kCaptureDeallocSelector, AsHost(&PatchedDealloc));
    return true;
}

void UninstallICFixPatch() {
    const std::shared_ptr<SICFixLock> lock = sICFixMutex.load();
    if (lock == nullptr)
        return;
    {
        // Threads started under the patch are deallocated unpatched and
        // would never give the lock back.
        const std::lock_guard<std::mutex> guard(lock->holdersMutex);
        lock->retired = true;
        if (!lock->holders.empty()) {
            lock->holders.clear();
            lock->turn.release();
        }
    }
    auto& runtime = HostRuntime();
    runtime.setInstanceMethod(sICThreadClass, kCaptureInitSelector,
                              AsHost(sICThread_initWithTarget_selector_argument_didEndSelector));
    runtime.setInstanceMethod(sICThreadClass, kCaptureStartSelector, AsHost(sICThread_startThread));
    runtime.setInstanceMethod(sICThreadClass, kCaptureDeallocSelector, AsHost(sICThread_dealloc));
    sICThreadClass = nullptr;
    sICThread_initWithTarget_selector_argument_didEndSelector = nullptr;
    sICThread_startThread = nullptr;
    sICThread_dealloc = nullptr;
    sICFixMutex.store(nullptr);
}

bool ICFixPatchInstalled() {
    return sICFixMutex.load() != nullptr;
}

} // namespace qxds
