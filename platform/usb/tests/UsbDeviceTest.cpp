#include "UsbDevice.h"
#include "UsbResult.h"

#include <gtest/gtest.h>

namespace {

// Runs on the real libusb back end.  Where the machine has no USB file system libusb
// cannot start, which must come back as a libusb error, not as a crash or a found device.
TEST(UsbDevice, UnusedIdsFindNothing) {
    std::vector<qxusb::UsbDevice> found;
    int32_t result = qxusb::findDevices(0xFFFE, 0xFFFE, found);
    EXPECT_TRUE(result == qxusb::kUsbSuccess || result < 0) << qxusb::usbResultName(result);
    EXPECT_TRUE(found.empty());
}

} // namespace
