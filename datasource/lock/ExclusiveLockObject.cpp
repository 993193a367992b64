#include "ExclusiveLockObject.h"

#include "EntryGuard.h"

#include "foundation/ByteOrder.h"
#include "foundation/Clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

// One per user of the lock; each handle is marked absent until obtained.
struct ExclusiveLockObject {
    int32_t shmId = -1;
    int semaphores = -1;
    void* segment = reinterpret_cast<void*>(-1);

    ExclusiveLockObject() = default;
    ExclusiveLockObject(const ExclusiveLockObject&) = delete;
    ExclusiveLockObject& operator=(const ExclusiveLockObject&) = delete;
    ~ExclusiveLockObject();

    uint8_t* state() const { return static_cast<uint8_t*>(segment); }
};

namespace qxds {

namespace {

// Longest name kept, as before the objects were keyed by name alone.
constexpr size_t kMaxLockNameLength = 200;
constexpr int kSharedMode = 0666; // every user's processes share the scanner
// The two semaphores of the set; both are free at 0, which is how the system
// makes them, so a new set needs no initialising step that could race.
constexpr unsigned short kGuard = 0;
constexpr unsigned short kHeld = 1;
constexpr int kSemaphoreCount = 2;
// Creation starts again when the semaphores it found were removed meanwhile.
constexpr int kCreateTries = 10;

bool isUsableName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxLockNameLength && name.find('/') == std::string::npos &&
           name != "." && name != "..";
}

std::string nameFromEnvironment() {
    const char* env = std::getenv("QXT72_LOCK_NAME");
    std::string name = env ? env : "";
    return isUsableName(name) ? name : std::string();
}

std::mutex settingsMutex;

ExclusiveLockSettings& settings() {
    static ExclusiveLockSettings s{nameFromEnvironment()};
    return s;
}

qx::foundation::Clock& sleepClock() {
    std::lock_guard lock(settingsMutex);
    return settings().clock ? *settings().clock : qx::foundation::Clock::steady();
}

std::chrono::milliseconds guardWait() {
    std::lock_guard lock(settingsMutex);
    return settings().semaphoreWait;
}

// Takes a free semaphore of the set (waits for 0, then 1) with undo, waiting
// at most `wait`; an interrupted wait goes on for what is left of it.
bool takeSemaphore(int set, unsigned short which, std::chrono::milliseconds wait) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + wait;
    for (;;) {
        const auto left = duration_cast<nanoseconds>(deadline - steady_clock::now()).count();
        const bool waiting = left > 0;
        const short flags = waiting ? 0 : IPC_NOWAIT;
        sembuf ops[2] = {{which, 0, flags}, {which, 1, static_cast<short>(SEM_UNDO | flags)}};
        const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        const int rc = waiting ? semtimedop(set, ops, 2, &timeout) : semop(set, ops, 2);
        if (rc == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

void giveSemaphore(int set, unsigned short which) {
    sembuf op{which, -1, SEM_UNDO | IPC_NOWAIT};
    (void)semop(set, &op, 1);
}

// The process that took a semaphore of the set, which the system knows: the
// last one to change it while it stands taken; 0 when free, -1 when taken by
// a process this one cannot see.
int32_t takenBy(int set, unsigned short which) {
    if (semctl(set, which, GETVAL) == 0) {
        return 0;
    }
    const int pid = semctl(set, which, GETPID);
    return pid > 0 ? pid : -1;
}

// Only "no such process" means the taker is gone: a live process of another
// user answers EPERM.
bool takerGone(int32_t pid) {
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// Our own takers use undo, so the system frees what they held when they die;
// a semaphore still taken by a process that is gone was taken without (by a
// foreign program) and is freed here.
bool freeIfTakerGone(int set, unsigned short which) {
    if (!takerGone(takenBy(set, which))) {
        return false;
    }
    union {
        int val;
        semid_ds* buf;
        unsigned short* array;
    } value{};
    return semctl(set, which, SETVAL, value) == 0;
}

bool takeGuard(const ExclusiveLockObject* lock, bool wait) {
    const std::chrono::milliseconds limit = wait ? guardWait() : std::chrono::milliseconds(0);
    if (takeSemaphore(lock->semaphores, kGuard, limit)) {
        return true;
    }
    return freeIfTakerGone(lock->semaphores, kGuard) &&
           takeSemaphore(lock->semaphores, kGuard, std::chrono::milliseconds(0));
}

int32_t holder(const ExclusiveLockObject* lock) {
    return takenBy(lock->semaphores, kHeld);
}

} // namespace

ExclusiveLockSettings GetExclusiveLockSettings() {
    std::lock_guard lock(settingsMutex);
    return settings();
}

void SetExclusiveLockSettings(const ExclusiveLockSettings& s) {
    std::lock_guard lock(settingsMutex);
    settings() = s;
}

std::string EffectiveExclusiveLockName(const char* name) {
    std::string effective;
    {
        std::lock_guard lock(settingsMutex);
        effective = settings().nameOverride;
    }
    if (effective.empty() && name != nullptr) {
        effective = name;
    }
    return isUsableName(effective) ? effective : std::string();
}

ExclusiveLockState DecodeExclusiveLockState(const uint8_t* bytes) {
    ExclusiveLockState s;
    s.locked = bytes[0] != 0;
    s.owner = static_cast<int32_t>(qx::bytes::getLe32(bytes + 4));
    s.delayMs = qx::bytes::getLe32(bytes + 8);
    return s;
}

void EncodeExclusiveLockState(const ExclusiveLockState& s, uint8_t* bytes) {
    bytes[0] = s.locked ? 1 : 0;
    qx::bytes::putLe32(bytes + 4, static_cast<uint32_t>(s.owner));
    qx::bytes::putLe32(bytes + 8, s.delayMs);
}

void SleepForExclusiveLock(double seconds) {
    sleepClock().sleepFor(seconds);
}

bool AcquireExclusiveLock(ExclusiveLockObject* lock, int tries, uint32_t delayMs, double pauseSeconds) {
    for (int i = 0; i < tries; ++i) {
        if (LockObject(lock, true, delayMs)) {
            return true;
        }
        SleepForExclusiveLock(pauseSeconds);
    }
    return false;
}

int32_t ExclusiveLockKey(const std::string& effectiveName) {
    // FNV-1a: fixed for every build, so that every program finds the same objects.
    uint32_t hash = 2166136261u;
    for (const char c : effectiveName) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    const auto key = static_cast<int32_t>(hash);
    return key == IPC_PRIVATE ? 1 : key;
}

void RemoveExclusiveLockSystemObjects(const char* name) {
    const std::string lockName = EffectiveExclusiveLockName(name);
    if (lockName.empty()) {
        return;
    }
    const key_t key = ExclusiveLockKey(lockName);
    if (const int id = shmget(key, 0, 0); id != -1) {
        shmctl(id, IPC_RMID, nullptr);
    }
    if (const int id = semget(key, 0, 0); id != -1) {
        semctl(id, 0, IPC_RMID);
    }
}

} // namespace qxds

ExclusiveLockObject::~ExclusiveLockObject() {
    if (segment == reinterpret_cast<void*>(-1)) {
        return; // never attached: others may be using the semaphores
    }
    // Under the guard, so that no other object attaches between the count and
    // the removal; without the guard everything just stays. The last object
    // of the system removes the segment, and the semaphores too unless the
    // lock is still held (by a process that destroyed its object holding it).
    const bool guarded = qxds::takeGuard(this, true);
    shmdt(segment);
    struct shmid_ds info {};
    if (!guarded || shmctl(shmId, IPC_STAT, &info) != 0 || info.shm_nattch != 0) {
        if (guarded) {
            qxds::giveSemaphore(semaphores, qxds::kGuard);
        }
        return;
    }
    shmctl(shmId, IPC_RMID, nullptr);
    if (semctl(semaphores, qxds::kHeld, GETVAL) == 0) {
        semctl(semaphores, 0, IPC_RMID); // gives the guard back with it
    } else {
        qxds::giveSemaphore(semaphores, qxds::kGuard);
    }
}

namespace qxds {
namespace {

ExclusiveLockObject* createLockObject(const char* name) {
    const std::string lockName = EffectiveExclusiveLockName(name);
    if (lockName.empty()) {
        return nullptr;
    }
    std::unique_ptr<ExclusiveLockObject> lock(new (std::nothrow) ExclusiveLockObject);
    if (!lock) {
        return nullptr;
    }
    // The mode of System V objects is not narrowed by the umask.
    const key_t key = ExclusiveLockKey(lockName);
    for (int attempt = 0;; ++attempt) {
        lock->semaphores = semget(key, kSemaphoreCount, IPC_CREAT | kSharedMode);
        if (lock->semaphores == -1) {
            return nullptr;
        }
        if (takeGuard(lock.get(), true)) {
            break;
        }
        // The last object of another process removed the set meanwhile: a
        // new one is made. Anything else is a failure.
        const bool removed = semctl(lock->semaphores, 0, GETVAL) == -1 && (errno == EIDRM || errno == EINVAL);
        lock->semaphores = -1;
        if (!removed || attempt + 1 >= kCreateTries) {
            return nullptr;
        }
    }
    // The segment is found or made and attached while no destroy can remove it.
    lock->shmId = shmget(key, kExclusiveLockStateSize, IPC_CREAT | kSharedMode);
    if (lock->shmId != -1) {
        lock->segment = shmat(lock->shmId, nullptr, 0);
    }
    giveSemaphore(lock->semaphores, kGuard);
    if (lock->segment == reinterpret_cast<void*>(-1)) {
        return nullptr;
    }
    return lock.release();
}

bool lockObject(ExclusiveLockObject* lock, bool wait, uint32_t delayMs) {
    if (lock == nullptr || !takeGuard(lock, wait)) {
        return false;
    }
    ExclusiveLockState s = DecodeExclusiveLockState(lock->state());
    // The lock semaphore alone decides: the system gave it back if its holder died.
    auto take = [lock] { return takeSemaphore(lock->semaphores, kHeld, std::chrono::milliseconds(0)); };
    const bool taken = take() || (freeIfTakerGone(lock->semaphores, kHeld) && take());
    if (taken) {
        s = {true, static_cast<int32_t>(getpid()), 0};
    } else if (const int32_t owner = holder(lock); owner > 0) {
        // Held by a live process, possibly this one: the lock is not re-entrant.
        s = {true, owner, delayMs};
    }
    EncodeExclusiveLockState(s, lock->state());
    giveSemaphore(lock->semaphores, kGuard);
    return taken;
}

void unlockObject(ExclusiveLockObject* lock) {
    if (lock == nullptr || !takeGuard(lock, true)) {
        return;
    }
    ExclusiveLockState s = DecodeExclusiveLockState(lock->state());
    uint32_t delayMs = 0;
    if (holder(lock) == static_cast<int32_t>(getpid())) {
        delayMs = std::min(s.delayMs, kMaxRequestedLockDelayMs);
        giveSemaphore(lock->semaphores, kHeld);
        s = {false, static_cast<int32_t>(getpid()), 0};
        EncodeExclusiveLockState(s, lock->state());
    }
    giveSemaphore(lock->semaphores, kGuard);
    if (delayMs > 0) {
        // Lets the process that asked take the lock before this one tries again.
        SleepForExclusiveLock(delayMs / 1000.0);
    }
}

} // namespace
} // namespace qxds

extern "C" {

ExclusiveLockObject* CreateExclusiveLockObject(const char* name) {
    // No memory for the names is "cannot be created", not an exception.
    return qxds::NoThrow<ExclusiveLockObject*>(nullptr, [&] { return qxds::createLockObject(name); });
}

bool LockObject(ExclusiveLockObject* lock, bool wait, uint32_t delayMs) {
    return qxds::NoThrow(false, [&] { return qxds::lockObject(lock, wait, delayMs); });
}

void UnlockObject(ExclusiveLockObject* lock) {
    qxds::NoThrow([&] { qxds::unlockObject(lock); });
}

void DestroyExclusiveLockObject(ExclusiveLockObject* lock) {
    delete lock;
}

} // extern "C"
