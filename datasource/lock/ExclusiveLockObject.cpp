#include "ExclusiveLockObject.h"

#include "EntryGuard.h"

#include "foundation/ByteOrder.h"
#include "foundation/Clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <semaphore.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

// One per user of the lock; each handle is marked absent until obtained.
struct ExclusiveLockObject {
    int32_t shmId = -1;
    sem_t* semaphore = SEM_FAILED;
    void* segment = reinterpret_cast<void*>(-1);
    int file = -1;

    ExclusiveLockObject() = default;
    ExclusiveLockObject(const ExclusiveLockObject&) = delete;
    ExclusiveLockObject& operator=(const ExclusiveLockObject&) = delete;
    ~ExclusiveLockObject();

    uint8_t* state() const { return static_cast<uint8_t*>(segment); }
};

namespace qxds {

namespace {

// Longest name kept: the key file's name in /tmp and the semaphore's name in /dev/shm.
constexpr size_t kMaxLockNameLength = 200;
constexpr mode_t kSharedMode = 0666; // every user's processes share the scanner
constexpr int kSegmentKeyId = 1;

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

// The key file is never written; it only gives the segment its key. A file
// planted at the path (a link, a FIFO, another kind) is refused, and an
// existing file is neither emptied nor has its mode changed.
int openKeyFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kSharedMode);
    bool created = fd >= 0;
    if (!created && errno == EEXIST) {
        // Non-blocking, so a FIFO at the path cannot stall the open.
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    if (created) {
        // The umask narrowed the creation mode; widen it on the descriptor only.
        (void)fchmod(fd, kSharedMode);
    }
    return fd;
}

// Where glibc keeps a named semaphore.
std::string semaphoreFile(const std::string& name) {
    return "/dev/shm/sem." + name;
}

// Opens the semaphore, creating it free when missing. The umask narrowed the
// mode of one this process created; widen it through a descriptor of the file
// we own, so other users' processes can open it too.
sem_t* openSemaphore(const std::string& name) {
    sem_t* sem = sem_open(name.c_str(), O_CREAT | O_EXCL, kSharedMode, 1);
    if (sem == SEM_FAILED) {
        return errno == EEXIST ? sem_open(name.c_str(), 0) : SEM_FAILED;
    }
    int fd = open(semaphoreFile(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
            (void)fchmod(fd, kSharedMode);
        }
        close(fd);
    }
    return sem;
}

timespec monotonicDeadline(std::chrono::milliseconds wait) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto ms = wait.count() < 0 ? 0 : wait.count();
    ts.tv_sec += static_cast<time_t>(ms / 1000);
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// Repeats a semaphore call that a signal interrupted.
template <class Call> int retryInterrupted(Call call) {
    int rc;
    do {
        rc = call();
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Waits at most the settings' limit, so a holder that died with the semaphore
// makes the attempt fail instead of hanging the caller.
bool takeSemaphore(sem_t* sem, bool wait) {
    if (!wait) {
        return retryInterrupted([sem] { return sem_trywait(sem); }) == 0;
    }
    std::chrono::milliseconds limit;
    {
        std::lock_guard lock(settingsMutex);
        limit = settings().semaphoreWait;
    }
    const timespec deadline = monotonicDeadline(limit);
    return retryInterrupted([&] { return sem_clockwait(sem, CLOCK_MONOTONIC, &deadline); }) == 0;
}

// Only "no such process" means the owner is gone: a live process of another
// user answers EPERM. Owner ids below 1 cannot be a holder (and would make the
// probe address a process group), so they count as gone.
bool ownerAlive(int32_t pid) {
    if (pid <= 0) {
        return false;
    }
    return kill(pid, 0) == 0 || errno != ESRCH;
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

} // namespace qxds

ExclusiveLockObject::~ExclusiveLockObject() {
    if (semaphore != SEM_FAILED) {
        sem_close(semaphore); // stays in the system for the other users
    }
    if (segment != reinterpret_cast<void*>(-1)) {
        shmdt(segment);
    }
    if (shmId != -1) {
        struct shmid_ds info {};
        if (shmctl(shmId, IPC_STAT, &info) == 0 && info.shm_nattch == 0) {
            shmctl(shmId, IPC_RMID, nullptr);
        }
    }
    if (file >= 0) {
        close(file); // the file stays in /tmp
    }
}

namespace qxds {
namespace {

ExclusiveLockObject* createLockObject(const char* name) {
    const std::string lockName = EffectiveExclusiveLockName(name);
    if (lockName.empty()) {
        return nullptr;
    }
    const std::string path = "/tmp/" + lockName;
    std::unique_ptr<ExclusiveLockObject> lock(new (std::nothrow) ExclusiveLockObject);
    if (!lock) {
        return nullptr;
    }
    lock->file = openKeyFile(path);
    if (lock->file < 0) {
        return nullptr;
    }
    const key_t key = ftok(path.c_str(), kSegmentKeyId);
    if (key != -1) {
        lock->shmId = shmget(key, kExclusiveLockStateSize, IPC_CREAT | kSharedMode);
    }
    if (lock->shmId != -1) {
        lock->segment = shmat(lock->shmId, nullptr, 0);
    }
    if (lock->segment != reinterpret_cast<void*>(-1)) {
        lock->semaphore = openSemaphore(lockName);
    }
    if (lock->semaphore == SEM_FAILED) {
        return nullptr;
    }
    return lock.release();
}

bool lockObject(ExclusiveLockObject* lock, bool wait, uint32_t delayMs) {
    if (lock == nullptr || !takeSemaphore(lock->semaphore, wait)) {
        return false;
    }
    ExclusiveLockState s = DecodeExclusiveLockState(lock->state());
    if (s.locked && !ownerAlive(s.owner)) {
        s.locked = false;
    }
    bool taken = false;
    if (s.locked) {
        // Held by a live process, possibly this one: the lock is not re-entrant.
        s.delayMs = delayMs;
    } else {
        s = {true, static_cast<int32_t>(getpid()), 0};
        taken = true;
    }
    EncodeExclusiveLockState(s, lock->state());
    sem_post(lock->semaphore);
    return taken;
}

void unlockObject(ExclusiveLockObject* lock) {
    if (lock == nullptr || !takeSemaphore(lock->semaphore, true)) {
        return;
    }
    ExclusiveLockState s = DecodeExclusiveLockState(lock->state());
    uint32_t delayMs = 0;
    if (s.locked && s.owner == static_cast<int32_t>(getpid())) {
        delayMs = std::min(s.delayMs, kMaxRequestedLockDelayMs);
        s.locked = false;
        s.delayMs = 0;
        EncodeExclusiveLockState(s, lock->state());
    }
    sem_post(lock->semaphore);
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
