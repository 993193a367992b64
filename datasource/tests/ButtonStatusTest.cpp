// The exported button status against the process's simulated scanner, with
// the cross-process lock of a name of this test process.
#include "ButtonStatus.h"
#include "ForkedLockHolder.h"
#include "PrivateLock.h"
#include "device/SimDeviceInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qxds {
namespace {

// The simulated scanner belongs to the process, not to a test, so faults and the document byte are
// put back both before and after each test; otherwise one test's state would show up in the next.
class ButtonStatusExport : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QXT72_SIMULATOR", "1", 1);
        unsetenv("QXT72_SIM_FAULTS");
        // The variable has to be set before this call, and it must stay set while the export is
        // called: the same variable decides whether the export finds a scanner.
        sim = SimulatedScannerFromEnvironment();
        ASSERT_NE(sim, nullptr);
        sim->clearFaults();
        sim->setDocumentReadyByte(std::nullopt);
    }
    void TearDown() override {
        sim->clearFaults();
        sim->setDocumentReadyByte(std::nullopt);
        unsetenv("QXT72_SIMULATOR");
    }
    // Takes the lock through a second lock object and gives it back at once, so asking leaves the
    // lock as it was. A lock object that cannot be created counts as not free, which makes the
    // test fail instead of passing by accident.
    static bool LockIsFree() {
        ExclusiveLockObject* lock = CreateExclusiveLockObject(kExclusiveLockName);
        const bool free = lock != nullptr && LockObject(lock, false, 0);
        if (free)
            UnlockObject(lock);
        DestroyExclusiveLockObject(lock);
        return free;
    }

    // As a member it exists before SetUp runs and lasts until after TearDown, so the lock name is
    // in place for every call a test makes.
    PrivateLock mLock{"qxt72_button_test_"};
    std::shared_ptr<qxsim::SimScanner> sim;
};

TEST_F(ButtonStatusExport, ReadsTheKeysAndTheDocumentInTheFeeder) {
    // The start value 0xFFFF shares no bit with the expected 0x10000, so a call that merely added
    // its bits would be noticed.
    uint32_t status = 0xFFFF, location = 0;
    ASSERT_EQ(GetQXButtonStatus(&status, &location), kButtonStatusOk);
    EXPECT_EQ(status, 0x10000u);
    EXPECT_EQ(location, sim->config().locationId);

    // With this byte set to 9 the 0x10000 bit is gone, and key 1 is reported as bit 0, giving 0x1.
    sim->setDocumentReadyByte(9);
    sim->pressKey(1);
    ASSERT_EQ(GetQXButtonStatus(&status, &location), kButtonStatusOk);
    EXPECT_EQ(status, 0x1u);
    // Without a location only the status is written.
    sim->setDocumentReadyByte(std::nullopt);
    // The key bit is gone too, although nothing released the key: a press is reported by one read
    // and not again by the next.
    ASSERT_EQ(GetQXButtonStatus(&status, nullptr), kButtonStatusOk);
    EXPECT_EQ(status, 0x10000u);
    EXPECT_TRUE(LockIsFree());
}

TEST_F(ButtonStatusExport, NoScanner) {
    unsetenv("QXT72_SIMULATOR");
    // Location starts at 5 to show that the failing call writes 0 there and does not leave the old
    // value.
    uint32_t status = 0, location = 5;
    EXPECT_EQ(GetQXButtonStatus(&status, &location), kButtonStatusNoScanner);
    EXPECT_EQ(location, 0u);
    EXPECT_TRUE(LockIsFree());
}

TEST_F(ButtonStatusExport, AnotherProcessHoldingTheLock) {
    ForkedLockHolder holder([] {
        ExclusiveLockObject* lock = CreateExclusiveLockObject(kExclusiveLockName);
        return lock != nullptr && LockObject(lock, false, 0);
    });
    // Unless the other process really has the lock, the result below would prove nothing.
    ASSERT_TRUE(holder.Holding());
    uint32_t status = 0, location = 5;
    // Emptying the record here makes the last check cover this call alone: a locked scanner is
    // refused before any command is sent to it.
    sim->clearRecord();
    EXPECT_EQ(GetQXButtonStatus(&status, &location), kButtonStatusLocked);
    EXPECT_EQ(location, 0u);
    EXPECT_TRUE(sim->commands().empty());
}

TEST_F(ButtonStatusExport, AScannerThatGoesAwayMidCallLeavesTheLockFree) {
    // The trigger ties the unplugging to one particular read, so the call is already talking to
    // the scanner when the device vanishes.
    qxsim::FaultTrigger trigger;
    trigger.opcode = 0x28;
    trigger.readKind = 0x84; // the key status
    sim->injectFault(qxsim::Fault::Unplug, trigger);
    uint32_t status = 0, location = 0;
    EXPECT_EQ(GetQXButtonStatus(&status, &location), kButtonStatusDeviceFailed);
    EXPECT_TRUE(LockIsFree());
    // Nor does a scanner that is gone from the start.
    EXPECT_EQ(GetQXButtonStatus(&status, &location), kButtonStatusDeviceFailed);
    EXPECT_TRUE(LockIsFree());
    // The last call shows that two failures leave nothing behind in the process that would block a
    // scanner which is plugged in again.
    sim->replug();
    sim->clearFaults();
    EXPECT_EQ(GetQXButtonStatus(&status, &location), kButtonStatusOk);
}

} // namespace
} // namespace qxds
