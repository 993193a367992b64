#include "ExclusiveLockObject.h"

#include "foundation/Clock.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using qx::foundation::ManualClock;

namespace {

using Segment = std::array<uint8_t, 12>;

// Child process that runs `body` and reports back through pipes; the parent
// steps it along with go().
class Child {
public:
    using Body = std::function<int(Child&)>;

    explicit Child(Body body) {
        if (pipe(toChild_) != 0 || pipe(toParent_) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild_[1]);
            close(toParent_[0]);
            _exit(body(*this));
        }
        close(toChild_[0]);
        close(toParent_[1]);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            join();
        }
        close(toChild_[1]);
        close(toParent_[0]);
    }

    pid_t pid() const { return pid_; }

    // In the child: report a value / wait for the parent (false when it went away).
    void report(uint32_t v) { (void)!write(toParent_[1], &v, sizeof v); }
    bool awaitGo() {
        char c;
        return read(toChild_[0], &c, 1) == 1;
    }

    // In the parent.
    uint32_t next() {
        uint32_t v = 0xDEAD;
        return read(toParent_[0], &v, sizeof v) == sizeof v ? v : 0xDEAD;
    }
    void go() { (void)!write(toChild_[1], "g", 1); }
    int join() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return -1;
    }
    void killNow() {
        kill(pid_, SIGKILL);
        join(); // reaped: a zombie would still answer the liveness probe
    }

private:
    pid_t pid_ = -1;
    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
};

constexpr uint32_t kLocked = 1;

class ExclusiveLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        name = "qx_t72_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        path = "/tmp/" + name;
        key = qxds::ExclusiveLockKey(name);
        qxds::ExclusiveLockSettings s;
        s.nameOverride = "";
        s.semaphoreWait = std::chrono::milliseconds(50);
        s.clock = &clock;
        qxds::SetExclusiveLockSettings(s);
    }
    void TearDown() override {
        own_.reset();
        qxds::SetExclusiveLockSettings({});
        qxds::RemoveExclusiveLockSystemObjects(name.c_str());
    }

    ExclusiveLockObject* create() { return CreateExclusiveLockObject(name.c_str()); }
    // An object of this test's lock, destroyed at the end of the scope.
    using LockPtr = std::unique_ptr<ExclusiveLockObject, decltype(&DestroyExclusiveLockObject)>;
    LockPtr open() { return LockPtr(create(), &DestroyExclusiveLockObject); }
    // The test's own lock object, made on first use and destroyed with the test.
    ExclusiveLockObject* ownLock() {
        if (!own_) {
            own_ = open();
        }
        return own_.get();
    }

    // The segment's bytes as another process sees them, read without the lock's code.
    int segmentId() const { return shmget(key, 0, 0); }
    int semaphoreSet() const { return semget(key, 0, 0); }
    Segment readSegment() const {
        Segment bytes{};
        int id = segmentId();
        void* p = id == -1 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, SHM_RDONLY);
        if (p != reinterpret_cast<void*>(-1)) {
            std::memcpy(bytes.data(), p, bytes.size());
            shmdt(p);
        }
        return bytes;
    }
    // A foreign writer of the segment (any local user may write it).
    void plant(uint8_t flag, int32_t owner, uint32_t delay) const {
        int id = segmentId();
        ASSERT_NE(id, -1);
        auto* p = static_cast<uint8_t*>(shmat(id, nullptr, 0));
        ASSERT_NE(p, reinterpret_cast<uint8_t*>(-1));
        const Segment bytes = expected(flag, static_cast<uint32_t>(owner), delay);
        std::memcpy(p, bytes.data(), bytes.size());
        shmdt(p);
    }
    static uint32_t le32(const Segment& s, int at) {
        return s[at] | s[at + 1] << 8 | s[at + 2] << 16 | uint32_t(s[at + 3]) << 24;
    }
    static Segment expected(uint8_t flag, uint32_t owner, uint32_t delay) {
        Segment s{};
        s[0] = flag;
        for (int i = 0; i < 4; ++i) {
            s[4 + i] = uint8_t(owner >> (8 * i));
            s[8 + i] = uint8_t(delay >> (8 * i));
        }
        return s;
    }

    // A child that has taken the lock through its own object; on go() it
    // unlocks and reports how long the unlock slept in ms.
    std::unique_ptr<Child> lockedByChild() {
        auto child = std::make_unique<Child>([this](Child& self) {
            ExclusiveLockObject* lock = create();
            self.report(lock && LockObject(lock, true, 0) ? kLocked : 0);
            if (!self.awaitGo()) {
                return 1;
            }
            double before = clock.now();
            UnlockObject(lock);
            self.report(static_cast<uint32_t>((clock.now() - before) * 1000.0 + 0.5));
            DestroyExclusiveLockObject(lock);
            return 0;
        });
        EXPECT_EQ(child->next(), kLocked);
        return child;
    }

    ManualClock clock;
    std::string name;
    std::string path;
    key_t key = 0;

private:
    LockPtr own_{nullptr, &DestroyExclusiveLockObject};
};

double elapsedMs(const ManualClock& clock, double since) {
    return (clock.now() - since) * 1000.0;
}

} // namespace

TEST_F(ExclusiveLockTest, HoldsStateInTheTwelveByteSegment) {
    ExclusiveLockObject* lock = ownLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(readSegment(), Segment{}); // a new segment is free
    struct shmid_ds info {};
    ASSERT_EQ(shmctl(segmentId(), IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_segsz, 12u);

    ASSERT_TRUE(LockObject(lock, true, 0));
    EXPECT_EQ(readSegment(), expected(1, getpid(), 0));

    // Not re-entrant, through the same or a second object of this process;
    // a failed try leaves its delay request.
    EXPECT_FALSE(LockObject(lock, false, 0));
    LockPtr second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(LockObject(second.get(), true, 700));
    EXPECT_EQ(readSegment(), expected(1, getpid(), 700));

    // Unlocking consumes the request: the flag and delay clear, the owner id stays,
    // and the unlock sleeps what was asked.
    double before = clock.now();
    UnlockObject(lock);
    EXPECT_DOUBLE_EQ(elapsedMs(clock, before), 700.0);
    EXPECT_EQ(readSegment(), expected(0, getpid(), 0));
}

TEST_F(ExclusiveLockTest, AnotherProcessHoldingTheLockIsRefusedAndAsked) {
    ExclusiveLockObject* lock = ownLock();
    ASSERT_NE(lock, nullptr);
    auto child = lockedByChild();

    EXPECT_FALSE(LockObject(lock, true, 1500));
    const Segment held = expected(1, child->pid(), 1500);
    EXPECT_EQ(readSegment(), held);
    UnlockObject(lock); // not the owner: changes nothing
    EXPECT_EQ(readSegment(), held);

    child->go();
    EXPECT_EQ(child->next(), 1500u); // the owner stayed away as asked
    EXPECT_EQ(child->join(), 0);
    EXPECT_TRUE(LockObject(lock, true, 0));
    EXPECT_EQ(readSegment(), expected(1, getpid(), 0));
    UnlockObject(lock);
}

TEST_F(ExclusiveLockTest, OpenGivesUpAfterThreeTriesAndPauses) {
    ExclusiveLockObject* lock = ownLock();
    ASSERT_NE(lock, nullptr);
    auto child = lockedByChild();

    double before = clock.now();
    EXPECT_FALSE(qxds::AcquireExclusiveLock(lock));
    EXPECT_DOUBLE_EQ(elapsedMs(clock, before), 4500.0);
    EXPECT_EQ(le32(readSegment(), 8), 1500u);

    child->go();
    EXPECT_EQ(child->next(), 1500u);
    before = clock.now();
    EXPECT_TRUE(qxds::AcquireExclusiveLock(lock));
    EXPECT_DOUBLE_EQ(elapsedMs(clock, before), 0.0);
    UnlockObject(lock);
}

TEST_F(ExclusiveLockTest, KilledOwnerIsRecovered) {
    ExclusiveLockObject* lock = ownLock();
    ASSERT_NE(lock, nullptr);
    auto child = lockedByChild();
    EXPECT_FALSE(LockObject(lock, true, 1500));

    child->killNow();
    EXPECT_TRUE(LockObject(lock, true, 0));
    EXPECT_EQ(readSegment(), expected(1, getpid(), 0)); // the dead owner's request is gone
    UnlockObject(lock);
}

// The segment only describes the lock: states left there by others neither
// shut a free lock nor open a held one.
TEST_F(ExclusiveLockTest, StatesPlantedInTheSegmentDecideNothing) {
    ExclusiveLockObject* lock = ownLock();
    ASSERT_NE(lock, nullptr);
    plant(1, 1, 0); // "held by init"
    EXPECT_TRUE(LockObject(lock, true, 0));
    UnlockObject(lock);

    auto child = lockedByChild();
    plant(0, 0, 0); // "free"
    EXPECT_FALSE(LockObject(lock, true, 0));
    EXPECT_EQ(readSegment(), expected(1, child->pid(), 0)); // the refusal tells the real holder
    child->go();
    EXPECT_EQ(child->next(), 0u);
}

// A live owner that the prober may not signal (another user's process) keeps
// the lock. Needs root to run the prober as another user.
TEST_F(ExclusiveLockTest, OwnerOfAnotherUserIsNotTakenForGone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to another user";
    }
    const mode_t old = umask(022);
    LockPtr lock = open();
    umask(old);
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(LockObject(lock.get(), true, 0));

    constexpr uid_t kNobody = 65534;
    Child other([this](Child&) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || kill(getppid(), 0) == 0 || errno != EPERM) {
            return 3;
        }
        ExclusiveLockObject* mine = create();
        if (mine == nullptr) {
            return 2;
        }
        return LockObject(mine, true, 0) ? 1 : 0;
    });
    EXPECT_EQ(other.join(), 0);
    EXPECT_EQ(readSegment()[0], 1);
    UnlockObject(lock.get());
}

TEST_F(ExclusiveLockTest, ForeignDelayRequestIsCutToTheLargestTheSystemAsks) {
    ExclusiveLockObject* lock = ownLock();
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(LockObject(lock, true, 0));
    plant(1, getpid(), 0xFFFFFFFFu);
    double before = clock.now();
    UnlockObject(lock);
    EXPECT_DOUBLE_EQ(elapsedMs(clock, before), 1500.0);
}

// A process that ends, or is killed, holding the guard or the lock itself
// leaves nothing taken: ours take both with undo, and what a foreign program
// took without undo is freed once its taker is gone.
TEST_F(ExclusiveLockTest, WhatADeadProcessHeldIsFreed) {
    ExclusiveLockObject* lock = ownLock();
    ASSERT_NE(lock, nullptr);
    struct Case {
        const char* what;
        unsigned short semaphore; // 0 the guard, 1 the lock
        short undo;
        bool killed;
    };
    const Case cases[] = {
        {"guard, ends", 0, SEM_UNDO, false},       {"guard, killed", 0, SEM_UNDO, true},
        {"guard without undo, ends", 0, 0, false}, {"lock, killed", 1, SEM_UNDO, true},
        {"lock without undo, ends", 1, 0, false},
    };
    for (const Case& c : cases) {
        Child taker([&](Child& self) {
            sembuf ops[2] = {{c.semaphore, 0, IPC_NOWAIT},
                             {c.semaphore, 1, static_cast<short>(c.undo | IPC_NOWAIT)}};
            self.report(semop(semaphoreSet(), ops, 2) == 0 ? kLocked : 0);
            self.awaitGo();
            return 0;
        });
        ASSERT_EQ(taker.next(), kLocked) << c.what;
        EXPECT_FALSE(LockObject(lock, true, 0)) << c.what; // while the taker lives
        if (c.killed) {
            taker.killNow();
        } else {
            taker.go();
            taker.join();
        }
        EXPECT_TRUE(LockObject(lock, true, 0)) << c.what;
        EXPECT_EQ(readSegment(), expected(1, getpid(), 0)) << c.what;
        UnlockObject(lock);
    }
}

// A holder killed while holding: the next process takes the lock at once.
TEST_F(ExclusiveLockTest, HolderKilledWithoutUnlockingLeavesTheLockFree) {
    auto child = lockedByChild();
    child->killNow();
    Child next([this](Child&) {
        ExclusiveLockObject* lock = create();
        return lock != nullptr && LockObject(lock, false, 0) ? 0 : 1;
    });
    EXPECT_EQ(next.join(), 0);
}

// Many processes creating, locking and destroying at once: every object is
// made, and never do two processes hold the lock together.
TEST_F(ExclusiveLockTest, ConcurrentCreateLockAndDestroyStayExclusive) {
    auto s = qxds::GetExclusiveLockSettings();
    s.semaphoreWait = std::chrono::milliseconds(10000); // sanitizers slow the guard's holders
    qxds::SetExclusiveLockSettings(s);
    struct Shared {
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> failedCreates{0};
        std::atomic<int> locks{0};
    };
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;

    constexpr int kProcesses = 16;
    constexpr int kRounds = 40;
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(std::make_unique<Child>([&](Child&) {
            for (int round = 0; round < kRounds; ++round) {
                ExclusiveLockObject* lock = create();
                if (lock == nullptr) {
                    ++shared->failedCreates;
                    continue;
                }
                if (LockObject(lock, true, 0)) {
                    if (shared->inside.fetch_add(1) != 0) {
                        ++shared->overlaps;
                    }
                    ++shared->locks;
                    usleep(200);
                    --shared->inside;
                    UnlockObject(lock);
                }
                DestroyExclusiveLockObject(lock);
            }
            return 0;
        }));
    }
    for (auto& child : children) {
        EXPECT_EQ(child->join(), 0);
    }
    EXPECT_EQ(shared->failedCreates.load(), 0);
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_GT(shared->locks.load(), 0);
    EXPECT_EQ(segmentId(), -1); // the last destroy removed everything
    EXPECT_EQ(semaphoreSet(), -1);
    munmap(memory, sizeof(Shared));
}

TEST_F(ExclusiveLockTest, DestroyKeepsTheLockAndTheLastOneRemovesTheSegment) {
    ExclusiveLockObject* a = create();
    ExclusiveLockObject* b = create();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(LockObject(a, true, 0));
    DestroyExclusiveLockObject(a);
    EXPECT_FALSE(LockObject(b, true, 0)); // still held by this live process
    EXPECT_EQ(readSegment()[0], 1);

    DestroyExclusiveLockObject(b);
    EXPECT_EQ(segmentId(), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(semaphoreSet(), -1) << "the lock is still held: its semaphores stay";

    // Given back through a new object, the last destroy leaves nothing behind.
    ExclusiveLockObject* c = create();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(LockObject(c, false, 0));
    UnlockObject(c);
    DestroyExclusiveLockObject(c);
    EXPECT_EQ(segmentId(), -1);
    EXPECT_EQ(semaphoreSet(), -1);
}

// Made under a narrowing umask, the semaphores and the segment still open for every user.
TEST_F(ExclusiveLockTest, NewLockObjectsAreSharedWithEveryUser) {
    mode_t old = umask(022);
    LockPtr lock = open();
    umask(old);
    ASSERT_NE(lock, nullptr);
    struct semid_ds sems {};
    ASSERT_EQ(semctl(semaphoreSet(), 0, IPC_STAT, &sems), 0);
    EXPECT_EQ(sems.sem_perm.mode & 0777, 0666u);
    EXPECT_EQ(sems.sem_nsems, 2u);
    struct shmid_ds segment {};
    ASSERT_EQ(shmctl(segmentId(), IPC_STAT, &segment), 0);
    EXPECT_EQ(segment.shm_perm.mode & 0777, 0666u);
}

// The lock hangs on no file: whatever is made, planted or removed at the
// path in /tmp that once gave it its key, a held lock stays held and no file
// is touched.
TEST_F(ExclusiveLockTest, FilesAtTheKeyPathNeitherOpenNorBreakTheLock) {
    const std::string victim = path + "_victim";
    std::ofstream(victim) << "precious";
    auto child = lockedByChild();
    const std::function<void()> plants[] = {
        [&] { unlink(path.c_str()); },
        [&] { std::ofstream(path) << "keep"; },
        [&] { (void)!symlink(victim.c_str(), path.c_str()); },
        [&] { mkfifo(path.c_str(), 0600); },
        [&] { mkdir(path.c_str(), 0700); },
    };
    for (size_t i = 0; i < std::size(plants); ++i) {
        plants[i]();
        LockPtr lock = open();
        ASSERT_NE(lock, nullptr) << i;
        EXPECT_FALSE(LockObject(lock.get(), false, 0)) << i;
        unlink(path.c_str());
        rmdir(path.c_str());
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "precious");
    unlink(victim.c_str());
    struct stat none {};
    EXPECT_EQ(stat(path.c_str(), &none), -1); // the lock made no file
    child->go();
    EXPECT_EQ(child->next(), 0u);
}

TEST_F(ExclusiveLockTest, BadNamesAndNullObjectsAreRefused) {
    const std::string tooLong(201, 'q');
    for (const char* bad : {static_cast<const char*>(nullptr), "", "a/b", ".", "..", tooLong.c_str()}) {
        EXPECT_EQ(CreateExclusiveLockObject(bad), nullptr) << (bad ? bad : "null");
    }
    EXPECT_FALSE(LockObject(nullptr, true, 0));
    UnlockObject(nullptr);
    DestroyExclusiveLockObject(nullptr);
}

// Tests of the data source open the system's lock by its name; the override
// gives them a private one.
TEST_F(ExclusiveLockTest, NameOverrideReplacesTheSystemName) {
    auto s = qxds::GetExclusiveLockSettings();
    s.nameOverride = name;
    qxds::SetExclusiveLockSettings(s);
    EXPECT_EQ(qxds::EffectiveExclusiveLockName(qxds::kExclusiveLockName), name);
    LockPtr lock(CreateExclusiveLockObject(qxds::kExclusiveLockName), &DestroyExclusiveLockObject);
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(LockObject(lock.get(), true, 0));
    EXPECT_EQ(readSegment()[0], 1);
    UnlockObject(lock.get());
}
