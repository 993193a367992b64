/*
 * Injects faults into the simulated scanner and checks the code that comes out at two levels: what
 * the command answers, and what ApplyRecovery makes of it. A table drives the single faults, each
 * on a fresh simulator. The tests after it follow a fault over several commands: a stall that must
 * not outlast its recovery, an unplugged scanner that comes back, a device without an interface,
 * and a fault list taken from the environment. The order is the same throughout: open the session,
 * inject, run the command, then recover, because recovery asks the device about the command that
 * has just failed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DeviceError.h"
#include "SimFixture.h"

namespace {

using qxsim::Fault;
using qxsim::FaultTrigger;
using qxsim::Phase;

// Aims a fault at one phase of one command. Without a sense argument the device has nothing to
// report afterwards, so recovery turns such a stall into 0.
FaultTrigger OnPhase(int opcode, Phase phase, qxsim::Sense sense = {}) {
    FaultTrigger t;
    t.opcode = opcode;
    t.phase = phase;
    t.sense = sense;
    return t;
}

// One row of the table. Both callbacks take their objects as arguments because the loop replaces
// the simulator and the scanner for each row, so nothing may be captured when the table is built.
struct SimFaultCase {
    const char* name;
    std::function<void(qxsim::SimScanner&)> inject;
    // Runs the command under test, returning its own code.
    std::function<uint32_t(SimFixture&, CKelvQX&)> run;
    uint32_t raw;       // what the command answers
    uint32_t recovered; // what the recovery rule makes of it
};

using SimFault = SimFixture;

uint32_t TestUnitReady(SimFixture&, CKelvQX& s) {
    return s.ExecTestUnitReady();
}

// Makes a single read of 64 KiB, for faults that strike the first transfer. A set-up that fails
// returns its own code, which then shows up as a wrong raw code.
uint32_t ReadFirstChunk(SimFixture& f, CKelvQX& s) {
    uint32_t code = f.StartPageScan();
    if (code != 0) {
        return code;
    }
    std::vector<uint8_t> buffer(1 << 16);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    return s.ExecRead(length, buffer.data(), kReadImage);
}

// The code the page ends with, before recovery.
uint32_t ReadWholePage(SimFixture& f, CKelvQX& s) {
    uint32_t code = f.StartPageScan();
    std::vector<uint8_t> buffer(2 << 20);
    // The end of a good page also arrives as a code other than 0, so the loop needs no other way
    // out. The length is set anew each round because ExecRead replaces it with the number of bytes
    // received.
    while (code == 0) {
        uint32_t length = static_cast<uint32_t>(buffer.size());
        code = s.ExecRead(length, buffer.data(), kReadImage);
    }
    return code;
}

TEST_F(SimFault, EachFaultGivesItsDeviceCode) {
    const SimFaultCase cases[] = {
        {"stall, then no sense",
         [](qxsim::SimScanner& d) { d.injectFault(Fault::Stall, OnPhase(0x00, Phase::CommandResponse)); },
         TestUnitReady, DeviceError::kPipeStalled, 0},
        {"stall in the data phase, paper jam",
         [](qxsim::SimScanner& d) {
             // The raw code tells only of the stalled pipe. The jam becomes known when recovery
             // clears the stall and reads the sense.
             d.injectFault(Fault::Stall, OnPhase(0x28, Phase::DataIn, qxsim::sense::kPaperJam));
         },
         ReadFirstChunk, DeviceError::kPipeStalled, DeviceError::kPaperJam},
        {"stall on a data container",
         [](qxsim::SimScanner& d) {
             d.injectFault(Fault::Stall, OnPhase(0x24, Phase::DataOut, qxsim::sense::kInvalidParameter));
         },
         [](SimFixture& f, CKelvQX& s) { return s.ExecSetWindow(f.PageWindow()); }, DeviceError::kPipeStalled,
         DeviceError::kIllegalRequest},
        {"time-out on a response",
         [](qxsim::SimScanner& d) { d.injectFault(Fault::Timeout, OnPhase(0x12, Phase::CommandResponse)); },
         [](SimFixture&, CKelvQX& s) { return s.ExecInquiry(nullptr, nullptr, nullptr, nullptr); },
         DeviceError::kTimeout, DeviceError::kTimeout},
        {"time-out on a command",
         [](qxsim::SimScanner& d) { d.injectFault(Fault::Timeout, OnPhase(0x00, Phase::Command)); },
         TestUnitReady, DeviceError::kTimeout, DeviceError::kTimeout},
        {"unplugged mid-transfer",
         [](qxsim::SimScanner& d) {
             // Strikes 4096 bytes into a read of 65536, so the scanner vanishes with the transfer
             // under way. Recovery leaves kNotFound as it is, since there is no device to ask.
             FaultTrigger t = OnPhase(0x28, Phase::DataIn);
             t.afterBytes = 4096;
             d.injectFault(Fault::Unplug, t);
         },
         ReadFirstChunk, DeviceError::kNotFound, DeviceError::kNotFound},
        {"status-only response",
         [](qxsim::SimScanner& d) {
             // A response cut down to its status still says how the command ended, so it passes as
             // a success.
             d.injectFault(Fault::ShortResponse, OnPhase(0x00, Phase::CommandResponse));
         },
         TestUnitReady, 0, 0},
        {"half the inquiry data",
         [](qxsim::SimScanner& d) { d.injectFault(Fault::ShortData, OnPhase(0x12, Phase::DataIn)); },
         [](SimFixture&, CKelvQX& s) { return s.ExecInquiry(nullptr, nullptr, nullptr, nullptr); },
         DeviceError::kIOError, DeviceError::kIOError},
        {"garbage response",
         [](qxsim::SimScanner& d) {
             d.injectFault(Fault::GarbageResponse, OnPhase(0x00, Phase::CommandResponse));
         },
         TestUnitReady, DeviceError::kCheckCondition, 0},
        {"not ready", [](qxsim::SimScanner& d) { d.failNextCommand(0x00, qxsim::sense::kNotReady); },
         TestUnitReady, DeviceError::kCheckCondition, DeviceError::kNotReady},
        {"unit attention after reset",
         [](qxsim::SimScanner& d) { d.failNextCommand(0x00, qxsim::sense::kPowerOnReset); }, TestUnitReady,
         DeviceError::kCheckCondition, DeviceError::kNotReady},
        {"cover open", [](qxsim::SimScanner& d) { d.injectFault(Fault::CoverOpen); }, TestUnitReady,
         DeviceError::kCheckCondition, DeviceError::kCoverOpen},
        {"empty feeder", [](qxsim::SimScanner& d) { d.injectFault(Fault::EmptyFeeder); },
         [](SimFixture&, CKelvQX& s) { return s.ExecObjectPosition(kPositionLoad); },
         DeviceError::kCheckCondition, DeviceError::kMediumNotPresent},
        {"paper jam", [](qxsim::SimScanner& d) { d.injectFault(Fault::PaperJam); }, ReadWholePage,
         DeviceError::kCheckCondition, DeviceError::kPaperJam},
        {"double feed", [](qxsim::SimScanner& d) { d.injectFault(Fault::DoubleFeed); }, ReadWholePage,
         DeviceError::kCheckCondition, DeviceError::kDoubleFeed},
        {"skew", [](qxsim::SimScanner& d) { d.injectFault(Fault::Skew); }, ReadWholePage,
         DeviceError::kCheckCondition, DeviceError::kSkew},
        {"aborted by a time-out",
         [](qxsim::SimScanner& d) { d.failNextCommand(0x28, qxsim::sense::kAbortedTimeout); }, ReadFirstChunk,
         DeviceError::kCheckCondition, DeviceError::kTimeout},
    };
    for (const SimFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator keeps one row's faults and state out of the next. It must be in place
        // before SetUp, which builds the scanner on whatever sim points to.
        sim = std::make_shared<qxsim::SimScanner>();
        SetUp();
        // Injected only after the session is open, so that opening it cannot use up the fault.
        c.inject(*sim);
        const uint32_t raw = c.run(*this, *scanner);
        EXPECT_EQ(raw, c.raw);
        // Must follow the command directly: the sense describes the last failure, and a command in
        // between could replace it.
        EXPECT_EQ(scanner->ApplyRecovery(raw), c.recovered);
    }
}

TEST_F(SimFault, StallIsClearedSoTheNextCommandPasses) {
    // The stall carries the sense for a completed page, so ReadPage recovers to 0 although the
    // transfer broke off.
    sim->injectFault(Fault::Stall, OnPhase(0x28, Phase::DataIn, qxsim::sense::kPageComplete));
    ASSERT_EQ(StartPageScan(), 0u);
    std::vector<uint8_t> page;
    EXPECT_EQ(ReadPage(page), 0u);
    EXPECT_EQ(scanner->ExecTestUnitReady(), 0u);
    // The last command on record is the test itself, which shows that it reached the device and
    // was not answered from the host side.
    EXPECT_EQ(sim->commands().back().opcode, 0x00);
}

TEST_F(SimFault, UnpluggedScannerAnswersNotFoundUntilReplugged) {
    FaultTrigger t = OnPhase(0x28, Phase::DataIn);
    // Lets 100 bytes through, so the page has begun when the scanner goes away.
    t.afterBytes = 100;
    sim->injectFault(Fault::Unplug, t);
    ASSERT_EQ(StartPageScan(), 0u);
    std::vector<uint8_t> page;
    EXPECT_EQ(ReadPage(page), DeviceError::kNotFound);
    EXPECT_EQ(scanner->ExecTestUnitReady(), DeviceError::kNotFound);
    EXPECT_EQ(scanner->ClearIO(), DeviceError::kNotFound);
    scanner->CloseSession();
    // Opening anew does not help while the scanner is unplugged; the same code comes back until
    // replug.
    EXPECT_EQ(scanner->OpenSession(), DeviceError::kNotFound);

    sim->replug();
    ASSERT_EQ(scanner->OpenSession(), 0u);
    // A scanner back from power-on first reports the reset, as unit attention.
    EXPECT_EQ(scanner->ApplyRecovery(scanner->ExecTestUnitReady()), DeviceError::kNotReady);
    // The reset is reported once. Having been read, it no longer stands in the way of the next
    // command.
    EXPECT_EQ(scanner->ExecTestUnitReady(), 0u);
}

TEST_F(SimFault, DeviceWithoutInterfaceOpensButAnswersNotFound) {
    std::string error;
    ASSERT_TRUE(sim->applyFaultList("nointerface", error)) << error;
    // A second device object on the same simulator. The fixture's own scanner opened before the
    // fault was set and would not show it.
    SScannerDesc desc = MakeScannerRequest();
    desc.deviceInterface = std::make_shared<SimDeviceInterface>(sim);
    CKelvQX bare(desc);
    // Removes what the fixture's session sent, so that an empty record below speaks for this
    // device alone.
    sim->clearRecord();
    ASSERT_EQ(bare.OpenSession(), 0u);
    EXPECT_EQ(bare.GetState(), kScannerOpen);
    EXPECT_EQ(bare.GetLocationID(), 0u);
    EXPECT_EQ(bare.ApplyRecovery(bare.ExecTestUnitReady()), DeviceError::kNotFound);
    EXPECT_EQ(bare.ClearIO(), DeviceError::kNotFound);
    EXPECT_TRUE(sim->commands().empty()) << "nothing reaches the device";

    sim->clearFaults();
    // Opens again without closing first. The earlier session had no interface, and this call picks
    // up the one that is now there, along with its location.
    ASSERT_EQ(bare.OpenSession(), 0u);
    EXPECT_EQ(bare.GetLocationID(), sim->config().locationId);
    EXPECT_EQ(bare.ExecTestUnitReady(), 0u);
}

TEST_F(SimFault, FaultListFromTheEnvironmentReachesTheListedScanner) {
    setenv("QXT72_SIMULATOR", "1", 1);
    // Asks that opcode 0x00 fail with the sense 2/0400, which recovery decodes as not ready. It
    // strikes once: the second test unit ready passes.
    setenv("QXT72_SIM_FAULTS", "sense:0x00=2/0400", 1);
    std::unique_ptr<ScannerList> list = CDocUSBScanner::CreateScannerList(MakeScannerRequest());
    ASSERT_NE(list, nullptr);
    CKelvQX listed(list->front());
    ASSERT_EQ(listed.OpenSession(), 0u);
    EXPECT_EQ(listed.ApplyRecovery(listed.ExecTestUnitReady()), DeviceError::kNotReady);
    EXPECT_EQ(listed.ExecTestUnitReady(), 0u);
    // The environment belongs to the whole process, so later tests would otherwise find the
    // simulator and its faults too.
    unsetenv("QXT72_SIM_FAULTS");
    unsetenv("QXT72_SIMULATOR");
}

} // namespace
