/*
 * Builds the byte pages the scanner reports, two from the SimConfig passed in and two from the
 * constants below. Each function starts from a zeroed array and writes its fields at fixed
 * offsets, numbers in big-endian order, so a byte not written is sent as zero. The functions share
 * no state, and the command planner builds both inquiry answers anew for each request.
 */
#include "SimDeviceData.h"

#include <algorithm>
#include <cstring>

#include "SimWire.h"

namespace qxsim {
namespace {

// Front and back sensor lines lie this far apart along the feed.
constexpr int32_t kSensorOffsetUm = -8500;
constexpr uint32_t kFactoryTotalCount = 1234;
constexpr uint32_t kFactoryRollerBase = 1000;
constexpr uint32_t kFactoryPadBase = 1100;
constexpr char kFactorySerial[] = "SIM0000000000001";
// 34 inch, the longest page the feeder takes, in micrometres.
constexpr uint32_t kMaxScanLengthUm = 863600;
constexpr uint16_t kUnitVerticalScaling = 0x8000; // 1.0 x 32768

// Longer text is cut and no terminating zero is written: "ABC" in four bytes becomes "ABC" and one
// space.
void putPadded(uint8_t* dst, size_t width, const std::string& text) {
    std::memset(dst, ' ', width);
    std::memcpy(dst, text.data(), std::min(width, text.size()));
}

} // namespace

std::string SimConfig::defaultVendor() {
#ifdef QXT72_INQUIRY_VENDOR
    return QXT72_INQUIRY_VENDOR;
#else
    return "KELVAR";
#endif
}

std::array<uint8_t, kInquirySize> inquiryData(const SimConfig& config) {
    std::array<uint8_t, kInquirySize> d{};
    d[0] = config.deviceType & 0x1F;
    d[2] = 2; // version
    d[3] = 2; // response data format
    // Counts the bytes that follow this one: 64 - 5 = 59.
    d[4] = kInquirySize - 5;
    putPadded(d.data() + 8, 8, config.vendor);
    putPadded(d.data() + 16, 16, config.product);
    putPadded(d.data() + 32, 4, config.revision);
    return d;
}

std::array<uint8_t, kCapabilityPageSize> capabilityPage(const SimConfig& config) {
    std::array<uint8_t, kCapabilityPageSize> d{};
    d[0] = config.deviceType & 0x1F;
    d[1] = kCapabilityPage;
    d[3] = kCapabilityPageSize - 4;
    wire::putBe16(d.data() + 5, config.baseXResolution);
    wire::putBe16(d.data() + 7, config.baseYResolution);
    d[9] = 0x11; // one sensor line per side, one lamp
    wire::putBe32(d.data() + 20, config.maxWidthPixels);
    wire::putBe32(d.data() + 24, config.maxLengthPixels);
    const uint32_t options = config.ultrasonicSensor ? kUltrasonicFlag : 0;
    // Three bytes from 29 on, so the ultrasonic flag ends up as 0x40 in byte 31.
    wire::putBe24(d.data() + 29, options);
    return d;
}

std::array<uint8_t, kServicePageSize> factoryServicePage() {
    std::array<uint8_t, kServicePageSize> d{};
    // The cast keeps the sign as two's complement: -8500 is stored as FF FF DE CC.
    wire::putBe32(d.data(), uint32_t(kSensorOffsetUm));
    wire::putBe32(d.data() + 4, kFactoryTotalCount);
    wire::putBe32(d.data() + 68, kFactoryRollerBase);
    wire::putBe32(d.data() + 76, kFactoryPadBase);
    std::memcpy(d.data() + 108, kFactorySerial, 16);
    return d;
}

std::array<uint8_t, kServicePageSize> factoryLimitsPage() {
    std::array<uint8_t, kServicePageSize> d{};
    wire::putBe32(d.data() + 16, kMaxScanLengthUm);
    wire::putBe16(d.data() + 44, kUnitVerticalScaling);
    return d;
}

} // namespace qxsim
