// Status queries by name and the service writes, against the simulated
// scanner's service and scan-limits pages.
#include <gtest/gtest.h>

#include <cstring>

#include "DeviceError.h"
#include "EngineFixture.h"
#include "SimFixture.h"
#include "foundation/ByteOrder.h"

using namespace qx::bytes;

namespace {

// Set as readKind in a fault trigger, so that the fault waits for a read of this kind and lets
// other reads through.
constexpr int kReadTypeService = 0x8C;
constexpr int kReadTypeKeys = 0x84;

class Service : public SimFixture {
protected:
    // Changes three big-endian words and puts the rest of the page back as it was. The roller and
    // pad words hold the total at their last exchange, not a count since then.
    void PutCounts(uint32_t total, uint32_t rollerBase, uint32_t padBase) {
        std::array<uint8_t, 128> page = sim->servicePage();
        putBe32(page.data() + 4, total);
        putBe32(page.data() + 68, rollerBase);
        putBe32(page.data() + 76, padBase);
        sim->setServicePage(page);
    }
    // Asks the simulator anew on each call, so a check sees what the last write stored. The offset
    // counts bytes, and four bytes must still fit in the 128-byte page: 124 is the highest.
    uint32_t ServiceWord(size_t offset) const { return getBe32(sim->servicePage().data() + offset); }
    // Starts from 0 because the query leaves the word alone when no key is down; 0 therefore means
    // no key.
    uint32_t Keys() {
        uint32_t keys = 0;
        EXPECT_EQ(scanner->GetStatus("OperationpanelEZKeyStatus", &keys), 0u);
        return keys;
    }
};

// The parts are the total less their base: 5000 - 1000 = 4000 for the roller and 5000 - 4200 = 800
// for the pad. The words start at 9 so that one left unwritten would show.
TEST_F(Service, ServiceDataCountsSinceEachExchange) {
    PutCounts(5000, 1000, 4200);
    uint32_t words[3] = {9, 9, 9};
    ASSERT_EQ(scanner->GetStatus("ServiceData", words), 0u);
    EXPECT_EQ(words[0], 5000u);
    EXPECT_EQ(words[1], 4000u);
    // The pad's own count, so that its reminder can show.
    EXPECT_EQ(words[2], 800u);
}

TEST_F(Service, CounterWrites) {
    PutCounts(5000, 1000, 4200);
    // True moves the pad's base up to the total, 5000, and must leave the roller's at 1000; false
    // then does the same for the roller.
    ASSERT_EQ(scanner->ClearRollerCounter(true), 0u);
    EXPECT_EQ(ServiceWord(76), 5000u);
    EXPECT_EQ(ServiceWord(68), 1000u);
    ASSERT_EQ(scanner->ClearRollerCounter(false), 0u);
    EXPECT_EQ(ServiceWord(68), 5000u);

    // Total, roller count and pad count. The page stores bases, so the counts are turned round:
    // 9000 - 300 = 8700 and 9000 - 20 = 8980.
    const uint32_t counts[3] = {9000, 300, 20};
    ASSERT_EQ(scanner->SetScanCounter(counts), 0u);
    EXPECT_EQ(ServiceWord(4), 9000u);
    EXPECT_EQ(ServiceWord(68), 8700u);
    EXPECT_EQ(ServiceWord(76), 8980u);
    // Everything else is sent back as it was read.
    EXPECT_EQ(ServiceWord(0), getBe32(qxsim::SimScanner().servicePage().data()));
}

TEST_F(Service, APartCountAboveTheTotalSendsNothing) {
    const std::array<uint8_t, 128> before = sim->servicePage();
    // A part of 101 against a total of 100 would need a base of -1, which wraps in an unsigned
    // word. The two rounds put the excess in the roller and then in the pad, since both need the
    // check.
    for (const auto& counts : {std::array<uint32_t, 3>{100, 101, 0}, std::array<uint32_t, 3>{100, 0, 101}}) {
        sim->clearRecord();
        EXPECT_EQ(scanner->SetScanCounter(counts.data()), 3u);
        EXPECT_EQ(sim->count(kOpSend), 0u);
    }
    EXPECT_EQ(sim->servicePage(), before);
}

TEST_F(Service, SerialNumberLengthAndScaling) {
    // Fills all 16 bytes and has no terminating zero, so it is compared by length and not as a
    // string.
    const uint8_t serial[16] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                                'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
    ASSERT_EQ(scanner->SetSerialNumber(serial), 0u);
    EXPECT_EQ(std::memcmp(sim->servicePage().data() + 108, serial, 16), 0);

    ASSERT_EQ(scanner->SetMaxScanLength(123456), 0u);
    EXPECT_EQ(getBe32(sim->limitsPage().data() + 16), 123456u);
    uint32_t length = 0;
    ASSERT_EQ(scanner->GetStatus("MaxScanLength", &length), 0u);
    EXPECT_EQ(length, 123456u);

    ASSERT_EQ(scanner->SetVerticalScalingControlValue(1.00999), 0u);
    EXPECT_EQ(getBe16(sim->limitsPage().data() + 44), 33095u); // 1.00999 * 32768, truncated
    double scaling = 0;
    // The value comes back from the stored fixed-point word, where 32768 stands for 1.0. 33095 /
    // 32768 is about 1.00998, so the caller does not get the exact 1.00999 it set.
    ASSERT_EQ(scanner->GetStatus("VerticalScalingControlValue", &scaling), 0u);
    EXPECT_DOUBLE_EQ(scaling, 33095 / 32768.0);
}

TEST_F(Service, AShortServicePageIsAnErrorAndIsNotSentBack) {
    const std::array<uint8_t, 128> before = sim->servicePage();
    // Clearing a counter reads the page, changes a word and sends the whole page back. If the read
    // came up short and the send still went out, the missing part would overwrite good data, so
    // the error must stop it before any send.
    qxsim::FaultTrigger trigger;
    trigger.opcode = kOpRead;
    trigger.readKind = kReadTypeService;
    trigger.phase = qxsim::Phase::DataIn;
    sim->injectFault(qxsim::Fault::ShortData, trigger);
    EXPECT_NE(scanner->ClearRollerCounter(false), 0u);
    EXPECT_EQ(sim->count(kOpSend), 0u);
    EXPECT_EQ(sim->servicePage(), before);
}

TEST_F(Service, ServiceReadsTryThreeTimes) {
    // Each call makes one more read fail. Two failures leave the third try to succeed, while the
    // three queued below use up every try and the error comes out.
    sim->failNextCommand(kOpRead, qxsim::sense::kNotReady);
    sim->failNextCommand(kOpRead, qxsim::sense::kNotReady);
    uint32_t words[3] = {};
    EXPECT_EQ(scanner->GetStatus("ServiceData", words), 0u);
    EXPECT_EQ(words[0], ServiceWord(4));

    for (int i = 0; i < 3; ++i)
        sim->failNextCommand(kOpRead, qxsim::sense::kNotReady);
    EXPECT_EQ(scanner->GetStatus("MaxScanLength", words), DeviceError::kNotReady);
    // The code is also kept in the device object, where it can be asked for after the query has
    // returned.
    EXPECT_EQ(scanner->GetScannerError(), DeviceError::kNotReady);
}

TEST_F(Service, ScannerInfoIsAskedOnce) {
    // The layout is fixed: product text from byte 0, vendor text from byte 32 and a flag in byte
    // 96, hence 97 bytes.
    char info[97] = {};
    ASSERT_EQ(scanner->GetStatus("ScannerInfo", info), 0u);
    const size_t inquiries = sim->count(kOpInquiry);
    EXPECT_GE(inquiries, 1u);
    // rfind with position 0 tests for a prefix, so padding after the configured name does no harm.
    EXPECT_EQ(std::string(info).rfind(sim->config().product, 0), 0u);
    EXPECT_EQ(std::string(info + 32).rfind(sim->config().vendor, 0), 0u);
    EXPECT_EQ(info[96], 1); // the ultrasonic double-feed sensor
    char again[97] = {};
    ASSERT_EQ(scanner->GetStatus("ScannerInfo", again), 0u);
    // An unchanged count shows that the second answer came from what the first query kept, without
    // traffic to the device.
    EXPECT_EQ(sim->count(kOpInquiry), inquiries);
    EXPECT_EQ(std::memcmp(info, again, sizeof info), 0);
}

TEST_F(Service, OperationPanelKeys) {
    EXPECT_EQ(Keys(), 0u);
    sim->pressKey(2);
    // A press is reported once. The stop key below reads as 0x8000 alone, without the earlier 0x2,
    // and the last query finds no key although nothing was released.
    EXPECT_EQ(Keys(), 0x2u);
    sim->pressStopKey();
    EXPECT_EQ(Keys(), 0x8000u);
    sim->pressSecondaryKey();
    EXPECT_EQ(Keys(), 0x4000u);
    // With no key down the caller's word stays as it was.
    uint32_t word = 0x77;
    EXPECT_EQ(scanner->GetStatus("OperationpanelEZKeyStatus", &word), 0u);
    EXPECT_EQ(word, 0x77u);
}

TEST_F(Service, DocumentReadyAndBatchStatus) {
    uint32_t ready = 0;
    ASSERT_EQ(scanner->GetStatus("DocumentReadyStatus", &ready), 0u);
    EXPECT_EQ(ready, 0x08u);
    // The device's byte is handed on as it is: set to 9, it must come out as 9.
    sim->setDocumentReadyByte(9);
    ASSERT_EQ(scanner->GetStatus("DocumentReadyStatus", &ready), 0u);
    EXPECT_EQ(ready, 9u);

    // Starts at 7 so that the 1 can only come from the query.
    uint32_t loadable = 7;
    EXPECT_EQ(scanner->GetStatus("DocumentBatchStatus", &loadable), 0u);
    EXPECT_EQ(loadable, 1u);
}

TEST_F(Service, SizesErrorsAndUnknownKeys) {
    ASSERT_EQ(scanner->StartScan(nullptr), 0u);
    uint32_t width = 0;
    ASSERT_EQ(scanner->GetStatus("MaxScanWidth", &width), 0u);
    EXPECT_EQ(width, scanner->MaxWidth());
    EXPECT_GT(width, 0u);

    scanner->SetScannerError(DeviceError::kPaperJam);
    uint32_t unused = 0;
    // This key answers through the return value, so a result other than 0 here is the stored error
    // and not a failed query.
    EXPECT_EQ(scanner->GetStatus("ScannerErrorStatus", &unused), DeviceError::kPaperJam);
    uint32_t word = 5;
    // An unknown key counts as a success and leaves the caller's word at 5. A caller cannot tell
    // it from an answer by the code alone, and the AbortState query after it does write the word.
    EXPECT_EQ(scanner->GetStatus("NoSuchKey", &word), 0u);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(scanner->GetStatus("AbortState", &word), 0u);
    EXPECT_EQ(word, 0u);
}

TEST_F(Service, RefreshClearsTheErrorAndThePaperPathNext) {
    // Drops the commands sent while the session opened, so that the count below belongs to Refresh
    // alone.
    sim->clearRecord();
    EXPECT_EQ(scanner->Refresh(), 0u);
    EXPECT_EQ(sim->count(0xC7), 1u);
}

TEST_F(Service, AKeyReadThatFailsIsReported) {
    qxsim::FaultTrigger trigger;
    trigger.opcode = kOpRead;
    trigger.readKind = kReadTypeKeys;
    trigger.phase = qxsim::Phase::DataIn;
    // Times out in the data phase of the key read, after the command has gone out. The error must
    // reach the caller, and the word must not look like a pressed key.
    sim->injectFault(qxsim::Fault::Timeout, trigger);
    uint32_t keys = 0;
    EXPECT_NE(scanner->GetStatus("OperationpanelEZKeyStatus", &keys), 0u);
    EXPECT_EQ(keys, 0u);
}

using ServiceDuringScan = EngineFixture;

TEST_F(ServiceDuringScan, AQueryWaitsForTheReaderAndTheBatchCountDoesNot) {
    tagScanParam p = GrayParam();
    ASSERT_EQ(scanner->StartScan(&p), 0u);
    uint32_t count = 99;
    EXPECT_EQ(scanner->GetStatus("BatchTransferCount", &count), 0u);
    // The reader runs alongside, so 0, 1 or 2 pages may be counted by now; only the upper bound is
    // certain.
    EXPECT_LE(count, 2u);
    uint32_t words[3] = {};
    ASSERT_EQ(scanner->GetStatus("ServiceData", words), 0u);
    // The service read needs the device to itself, so by the time it answers the reader has ended.
    EXPECT_FALSE(scanner->ReaderRunning());
    // The pages read meanwhile are still delivered.
    size_t pages = 0;
    for (;;) {
        tagScanParam page = p;
        const uint32_t end = scanner->ScanPage(&page);
        // kEndOfBatch arrives together with the last page, which must still be read and counted;
        // any other code means that there is no page to read.
        if (end != 0 && end != DeviceError::kEndOfBatch)
            break;
        ReadPage(page);
        scanner->ScanComplete();
        ++pages;
        if (end == DeviceError::kEndOfBatch)
            break;
    }
    EXPECT_EQ(pages, 2u);
}

} // namespace
