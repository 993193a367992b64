/*
 * Checks the layer between the device class and USB: finding scanners, opening and closing
 * sessions, moving bytes, and the rule that turns a failed command into a final code. Most tests
 * run on a fake USB device that plays back scripted replies and results and records what was
 * opened, written and cleared, so that the exact traffic can be compared. Replies are used up in
 * order and must be scripted before the call that reads them. The list tests use the simulator
 * instead, switched on and off through the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "DeviceError.h"
#include "FakeUSBDevice.h"
#include "SimDeviceInterface.h"
#include "UsbResult.h"

namespace {

// Starts from the standard request and adds the device. The pointer is moved in, so a caller that
// wants to inspect the fake must keep its own reference.
SScannerDesc DescFor(std::shared_ptr<USBDeviceInterface> device) {
    SScannerDesc desc = MakeScannerRequest();
    desc.deviceInterface = std::move(device);
    return desc;
}

TEST(ScannerList, NonUsbRequestOrNoMatchGivesNoList) {
    // A variable left in the environment would put the simulator in the list, and the checks for
    // an empty result would fail.
    unsetenv("QXT72_SIMULATOR");
    SScannerDesc request = MakeScannerRequest();
    request.busType = 0x69534353;
    EXPECT_EQ(CDocUSBScanner::CreateScannerList(request), nullptr);
    request = MakeScannerRequest();
    // A pair of ids that no attached scanner should have, so the result does not depend on the
    // machine running the test.
    request.vendorId = 0xFFFE;
    request.productId = 0xFFFE;
    EXPECT_EQ(CDocUSBScanner::CreateScannerList(request), nullptr);
    // Releasing no list is allowed, which lets callers pass on a failed result without a check.
    CDocUSBScanner::ReleaseScannerList(nullptr);
}

TEST(ScannerList, SimulatorIsOfferedFirstForThisScannersIds) {
    setenv("QXT72_SIMULATOR", "1", 1);
    std::unique_ptr<ScannerList> list = CDocUSBScanner::CreateScannerList(MakeScannerRequest());
    ASSERT_NE(list, nullptr);
    // A reference into the list, valid only until the list is released below; the scanner is
    // therefore built from it first.
    const SScannerDesc& first = list->front();
    EXPECT_EQ(first.busType, kBusTypeUSB);
    EXPECT_EQ(first.vendorId, QXT72_USB_VENDOR_ID);
    EXPECT_EQ(first.productId, QXT72_USB_PRODUCT_ID);
    ASSERT_NE(first.deviceInterface, nullptr);

    CKelvQX scanner(first);
    CDocUSBScanner::ReleaseScannerList(std::move(list)); // the device keeps its own reference
    ASSERT_EQ(scanner.OpenSession(), 0u);
    EXPECT_EQ(scanner.GetLocationID(), SimulatedScannerFromEnvironment()->locationId());
    EXPECT_EQ(scanner.ExecTestUnitReady(), 0u);

    // Other ids are never answered by the simulated scanner.
    SScannerDesc other = MakeScannerRequest();
    // Flipping one bit gives an id that differs from the real one, whatever that is.
    other.productId ^= 1;
    EXPECT_EQ(CDocUSBScanner::CreateScannerList(other), nullptr);
    unsetenv("QXT72_SIMULATOR");
}

TEST(Transport, DescriptorWithoutDeviceOpensWithoutLocationAndCannotMoveBytes) {
    // With no device at all the session still opens. The missing device shows as location 0 and as
    // kNotFound from the first command.
    CKelvQX scanner(MakeScannerRequest());
    EXPECT_EQ(scanner.OpenSession(), 0u);
    EXPECT_EQ(scanner.GetState(), kScannerOpen);
    EXPECT_EQ(scanner.GetLocationID(), 0u);
    EXPECT_EQ(scanner.ExecTestUnitReady(), DeviceError::kNotFound);
}

TEST(Transport, DeviceWithoutInterfaceOpensButAnswersNotFound) {
    auto device = std::make_shared<FakeUSBDevice>();
    device->hasInterface = false;
    CKelvQX scanner(DescFor(device));
    ASSERT_EQ(scanner.OpenSession(), 0u);
    EXPECT_EQ(scanner.GetState(), kScannerOpen);
    EXPECT_EQ(scanner.GetLocationID(), 0u);
    uint8_t buffer[8];
    // Goes in as the room in the buffer and must come back as 0, so a caller that looks only at
    // the size finds no data.
    uint32_t size = sizeof buffer;
    EXPECT_EQ(scanner.ReadData(buffer, size, kCommandTimeoutMs, kCommandTimeoutMs), DeviceError::kNotFound);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(scanner.WriteData(buffer, 8, kCommandTimeoutMs, kCommandTimeoutMs), DeviceError::kNotFound);
    EXPECT_EQ(scanner.ClearIO(), DeviceError::kNotFound);
    EXPECT_EQ(scanner.ExecInquiry(nullptr, nullptr, nullptr, nullptr), DeviceError::kNotFound);
}

TEST(Transport, ScanOperationsOfTheBaseAnswerNotSupported) {
    // The transport alone cannot scan: a device class that does not scan
    // must not report a scan, or lines, that never happened.
    CDocUSBScanner scanner(DescFor(std::make_shared<FakeUSBDevice>()));
    ASSERT_EQ(scanner.OpenSession(), 0u);
    // Calls go through the base type, as a caller would make them that knows only the general
    // scanner.
    CDocScanner& base = scanner;
    EXPECT_EQ(base.StartScan(nullptr), DeviceError::kNotSupported);
    EXPECT_EQ(base.ScanPage(nullptr), DeviceError::kNotSupported);
    uint8_t rows[16] = {};
    // Asks for four lines and must be told 0; a count left at 4 would pass the untouched rows off
    // as image data.
    uint32_t lines = 4;
    EXPECT_EQ(base.ReadLines(rows, 4, lines), DeviceError::kNotSupported);
    EXPECT_EQ(lines, 0u);
    EXPECT_EQ(base.AbortScan(), DeviceError::kNotSupported);
    // Naming the class bypasses the virtual call and reaches the base's own body, not the override
    // used by the transport.
    EXPECT_EQ(base.CDocScanner::ClearIO(), DeviceError::kNotSupported);
    EXPECT_EQ(scanner.GetState(), kScannerOpen) << "a refused scan starts none";
}

TEST(Transport, OpenCloseAndReopen) {
    auto device = std::make_shared<FakeUSBDevice>();
    CKelvQX scanner(DescFor(device));
    EXPECT_EQ(scanner.GetState(), kScannerClosed);
    ASSERT_EQ(scanner.OpenSession(), 0u);
    EXPECT_EQ(scanner.GetLocationID(), device->location);
    EXPECT_EQ(device->interfacesOpen, 1);
    EXPECT_EQ(scanner.CloseSession(), 0u);
    // A second close succeeds and does nothing: closes stays at 1, so the interface is not given
    // back twice.
    EXPECT_EQ(scanner.CloseSession(), 0u);
    EXPECT_EQ(scanner.GetState(), kScannerClosed);
    EXPECT_EQ(device->interfacesOpen, 0);
    EXPECT_EQ(device->closes, 1);
    ASSERT_EQ(scanner.OpenSession(), 0u);
    // The fake counts opens over its whole life, so two here means one for each session.
    EXPECT_EQ(device->opens, 2);
    EXPECT_EQ(device->interfacesOpen, 1);
}

TEST(Transport, FailedOpenIsDecodedAndLeavesTheDeviceClosed) {
    // Pairs of USB result and device code. The access error has no code of its own and comes out
    // as kUnknown.
    const std::pair<int32_t, uint32_t> cases[] = {
        {qxusb::kUsbErrorNoDevice, DeviceError::kNotFound},
        {qxusb::kUsbErrorBusy, DeviceError::kBusy},
        {qxusb::kUsbErrorAccess, DeviceError::kUnknown},
    };
    for (auto [result, code] : cases) {
        auto device = std::make_shared<FakeUSBDevice>();
        device->openResult = result;
        CKelvQX scanner(DescFor(device));
        EXPECT_EQ(scanner.OpenSession(), code);
        // A failed open must not leave a half-open state behind, neither in the scanner nor on the
        // device.
        EXPECT_EQ(scanner.GetState(), kScannerClosed);
        EXPECT_EQ(device->interfacesOpen, 0);
    }
}

TEST(Transport, DestructionClosesAnOpenSession) {
    auto device = std::make_shared<FakeUSBDevice>();
    {
        CKelvQX scanner(DescFor(device));
        // No CloseSession follows on purpose: the end of the block must close the interface
        // exactly once.
        scanner.OpenSession();
    }
    EXPECT_EQ(device->interfacesOpen, 0);
    EXPECT_EQ(device->closes, 1);
    // Only this test's own pointer remains. A higher count would mean that something still held
    // the device after the scanner was gone.
    EXPECT_EQ(device.use_count(), 1) << "the device reference is released";
}

TEST(Transport, ClearIOClearsInThenOutAndStopsAtAFailure) {
    auto device = std::make_shared<FakeUSBDevice>();
    auto scanner = OpenKelvQX(device);
    EXPECT_EQ(scanner->ClearIO(), 0u);
    EXPECT_EQ(device->clearedPipes, (std::vector<uint8_t>{1, 2}));
    // The fake adds to this record, so it is emptied before the second call is checked.
    device->clearedPipes.clear();
    // The first clear fails, so the second pipe must not be tried: the record holds 1 and no 2.
    device->clearResults = {qxusb::kUsbErrorNoDevice};
    EXPECT_EQ(scanner->ClearIO(), DeviceError::kNotFound);
    EXPECT_EQ(device->clearedPipes, (std::vector<uint8_t>{1}));
}

TEST(Transport, WriteThatEndsEarlyIsAnIOError) {
    auto device = std::make_shared<FakeUSBDevice>();
    auto scanner = OpenKelvQX(device);
    // The write itself reports no error but takes only 10 bytes. The command block starts at byte
    // 12, so not even the opcode gets across, and the short count must be treated as a failure.
    device->writeLimits = {10};
    EXPECT_EQ(scanner->ExecTestUnitReady(), DeviceError::kIOError);
}

TEST(Transport, ReadReportsBytesReceived) {
    auto device = std::make_shared<FakeUSBDevice>();
    auto scanner = OpenKelvQX(device);
    device->replyBytes({1, 2, 3});
    uint8_t buffer[16];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(scanner->ReadData(buffer, size, kCommandTimeoutMs, kCommandTimeoutMs), 0u);
    EXPECT_EQ(size, 3u);
    // Nothing scripted: the fake answers a time-out at once.
    size = sizeof buffer;
    // With no bytes received the size must drop from 16 to 0 even though the call fails.
    EXPECT_EQ(scanner->ReadData(buffer, size, kCommandTimeoutMs, kCommandTimeoutMs), DeviceError::kTimeout);
    EXPECT_EQ(size, 0u);
}

// --- the recovery rule ---------------------------------------------------

Bytes SenseData(uint8_t key, uint8_t asc, uint8_t ascq) {
    // Fixed-format SCSI sense data: the key in byte 2 and the two additional codes in bytes 12 and
    // 13, so 14 bytes is the least that holds them all.
    Bytes data(14, 0);
    data[0] = 0x70;
    data[2] = key;
    data[12] = asc;
    data[13] = ascq;
    return data;
}

class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { scanner = OpenKelvQX(device); }
    // Scripts a whole sense request in the order the host reads it: the response announcing 14
    // bytes, the data, then the closing response. Call it before ApplyRecovery, or the fake has
    // nothing to answer with.
    void scriptSense(uint8_t key, uint8_t asc, uint8_t ascq) {
        device->respond(0, 14);
        device->replyBytes(SenseData(key, asc, ascq));
        device->respond();
    }
    // The block of the last command sent.
    uint8_t lastOpcode() const { return device->written.back()[12]; }

    std::shared_ptr<FakeUSBDevice> device = std::make_shared<FakeUSBDevice>();
    std::unique_ptr<CKelvQX> scanner;
};

TEST_F(RecoveryTest, StallIsClearedAndSenseKeyZeroMakesItASuccess) {
    // Used up by the test unit ready below, so the sense scripted after it is free for the
    // recovery.
    device->replyError(qxusb::kUsbErrorPipe);
    uint32_t code = scanner->ExecTestUnitReady();
    ASSERT_EQ(code, DeviceError::kPipeStalled);
    scriptSense(0, 0, 0);
    EXPECT_EQ(scanner->ApplyRecovery(code), 0u);
    // Both pipes are cleared before the sense is read, since the request has to travel over the
    // same pipes that stalled.
    EXPECT_EQ(device->clearedPipes, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(lastOpcode(), 0x03);
}

TEST_F(RecoveryTest, CheckConditionReadsAndDecodesTheSense) {
    // This sense stands for an open cover. The check condition itself says only that something is
    // wrong.
    scriptSense(3, 0x80, 0x01);
    EXPECT_EQ(scanner->ApplyRecovery(DeviceError::kCheckCondition), DeviceError::kCoverOpen);
    EXPECT_TRUE(device->clearedPipes.empty()) << "only a stall is cleared";
    EXPECT_EQ(lastOpcode(), 0x03);
}

TEST_F(RecoveryTest, FailedSenseRequestGivesItsOwnCode) {
    // Here the sense request itself stalls. Its code is returned as it is, with no second round of
    // recovery that could go on without end.
    device->replyError(qxusb::kUsbErrorPipe);
    EXPECT_EQ(scanner->ApplyRecovery(DeviceError::kCheckCondition), DeviceError::kPipeStalled);
    device->respond(0, 14);
    // The response announced 14 bytes and 6 arrive. Decoding them would miss bytes 12 and 13, so
    // the answer is an I/O error.
    device->replyBytes(Bytes(6, 0)); // short sense data
    device->respond();
    EXPECT_EQ(scanner->ApplyRecovery(DeviceError::kPipeStalled), DeviceError::kIOError);
}

TEST_F(RecoveryTest, OtherCodesPassUnchangedWithoutTraffic) {
    // These codes are final already: a success has nothing to explain, and for the others no sense
    // is requested, so the rule must not touch the device.
    for (uint32_t code : {0u, DeviceError::kNotFound, DeviceError::kTimeout, DeviceError::kIOError,
                          DeviceError::kBusy, DeviceError::kUnknown}) {
        EXPECT_EQ(scanner->ApplyRecovery(code), code);
    }
    EXPECT_TRUE(device->written.empty());
    EXPECT_TRUE(device->clearedPipes.empty());
}

} // namespace
