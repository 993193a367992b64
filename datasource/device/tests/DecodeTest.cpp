/*
 * Table tests for the two translations into device codes that the scan engine reports. Sense
 * values are built with MakeSenseValue and read back by DecodeSense, and libusb results go through
 * DecodeIOResult of a CDocUSBScanner made from an empty descriptor, with no session opened. The
 * packing has a test of its own, so a wrong layout can be told apart from a wrong table entry.
 */
#include <gtest/gtest.h>

#include "CDocUSBScanner.h"
#include "DecodeSense.h"
#include "DeviceError.h"
#include "UsbResult.h"

namespace {

struct SenseCase {
    uint8_t key;
    uint16_t ascAscq;
    uint32_t code;
};

TEST(DecodeSense, SenseKeyAndCodesGiveTheDeviceCode) {
    // The key takes part in the choice as well as the codes: 0x8000 gives 0 under key 0, 0x30000
    // under key 3 and 0xA0000 under key 11.
    const SenseCase cases[] = {
        {0, 0x0000, 0},        {0, 0x8000, 0},        {2, 0x0400, 0x10000},  {2, 0x0000, 0x10000},
        {3, 0x8000, 0x30000},  {3, 0x8001, 0x40000},  {3, 0x8101, 0x50000},  {3, 0x8102, 0xD0000},
        {3, 0x3A00, 0x20000},  {3, 0x6000, 0x60000},  {3, 0x8002, 0xF0000},  {3, 0x0000, 0xF0000},
        {4, 0x4400, 0x70000},  {4, 0x0000, 0x70000},  {5, 0x3A00, 0x20000},  {5, 0x5500, 0xC0000},
        {5, 0x2C00, 0xB0000},  {5, 0x2400, 0x80000},  {6, 0x2900, 0x10000},  {6, 0x2A00, 0xF0000},
        {11, 0x8000, 0xA0000}, {11, 0x8001, 0xF0000}, {1, 0x0000, 0xF0000},  {7, 0x8000, 0xF0000},
        {8, 0x0000, 0xF0000},  {9, 0x3A00, 0xF0000},  {10, 0x0000, 0xF0000}, {12, 0x8000, 0xF0000},
        {15, 0x0000, 0xF0000},
    };
    for (const SenseCase& c : cases) {
        // The high byte is the code and the low byte its qualifier, so key 3 with 0x8102 packs to
        // 0x038102 and must decode to 0xD0000.
        uint32_t sense = MakeSenseValue(c.key, c.ascAscq >> 8, c.ascAscq & 0xFF);
        EXPECT_EQ(DecodeSense(sense), c.code)
            << std::hex << "key " << int(c.key) << " asc/ascq " << c.ascAscq;
    }
}

TEST(DecodeSense, SenseValuePacksKeyCodeAndQualifier) {
    EXPECT_EQ(MakeSenseValue(0x03, 0x81, 0x02), 0x038102u);
    // Only the low nibble of the sense byte is the key; the flags above it are not.
    EXPECT_EQ(MakeSenseValue(0x63, 0x80, 0x00), 0x038000u);
}

struct IOCase {
    int32_t result;
    uint32_t usbCode;
};

TEST(DecodeIOResult, LibusbResultsMapToDeviceCodes) {
    const IOCase cases[] = {
        {qxusb::kUsbSuccess, 0},
        {qxusb::kUsbErrorNoDevice, 0x100},
        {qxusb::kUsbErrorNotFound, 0x100},
        {qxusb::kUsbErrorIo, 0x300},
        {qxusb::kUsbErrorBusy, 0x200},
        {qxusb::kUsbErrorPipe, 0x1000},
        {qxusb::kUsbErrorTimeout, 0xA0000},
        {qxusb::kUsbErrorInvalidParam, 0xF0000},
        {qxusb::kUsbErrorAccess, 0xF0000},
        {qxusb::kUsbErrorOverflow, 0xF0000},
        {qxusb::kUsbErrorInterrupted, 0xF0000},
        {qxusb::kUsbErrorNoMem, 0xF0000},
        {qxusb::kUsbErrorNotSupported, 0xF0000},
        {qxusb::kUsbErrorOther, 0xF0000},
        {-1000, 0xF0000},
        {1, 0xF0000},
    };
    CDocUSBScanner usb(SScannerDesc{});
    // The qualified call through this reference bypasses virtual dispatch, so both versions run on
    // the same object.
    CDocScanner& base = usb;
    for (const IOCase& c : cases) {
        EXPECT_EQ(usb.DecodeIOResult(c.result), c.usbCode) << "libusb result " << c.result;
        // The abstract device knows no platform codes: every failure is unknown.
        EXPECT_EQ(base.CDocScanner::DecodeIOResult(c.result), c.result == 0 ? 0u : DeviceError::kUnknown);
    }
}

} // namespace
