#include "UsbDevice.h"
#include "UsbContext.h"
#include "UsbResult.h"

#include <gtest/gtest.h>

namespace {

// Runs on the real libusb back end, which may or may not start here (no USB
// file system in a container): the search answers exactly what its
// contract says for the machine it runs on.
TEST(UsbDevice, UnusedIdsFindNothing) {
    int32_t started = 1; // no libusb result
    const bool libusbStarts = qxusb::UsbContext::create(started) != nullptr;

    std::vector<qxusb::UsbDevice> found;
    const int32_t result = qxusb::findDevices(0xFFFE, 0xFFFE, found);
    if (libusbStarts) {
        EXPECT_EQ(result, qxusb::kUsbSuccess) << qxusb::usbResultName(result);
    } else {
        EXPECT_LT(started, 0) << "a failed start is a libusb error";
        EXPECT_EQ(result, started) << "the start's own result: " << qxusb::usbResultName(result);
    }
    EXPECT_TRUE(found.empty());
}

} // namespace
