/*
 * Turns a packed sense value into a device error code by walking a table from the top. Rows with
 * an exact code must stand before the catch-all row of the same key, or they would never be
 * reached.
 */
#include "DecodeSense.h"

#include "DeviceError.h"

namespace {

// Cannot collide with a real code, since those are masked to 0 to 0xFFFF.
constexpr int32_t kAnyCode = -1;

struct SenseRule {
    uint8_t key;
    int32_t ascAscq; // kAnyCode: every code of the key not matched by an earlier row
    uint32_t code;
};

// First matching row wins.
constexpr SenseRule kSenseRules[] = {
    {0, kAnyCode, DeviceError::kNone},           {2, kAnyCode, DeviceError::kNotReady},
    {3, 0x8000, DeviceError::kPaperJam},         {3, 0x8001, DeviceError::kCoverOpen},
    {3, 0x8101, DeviceError::kDoubleFeed},       {3, 0x8102, DeviceError::kSkew},
    {3, 0x3A00, DeviceError::kMediumNotPresent}, {3, 0x6000, DeviceError::kLampError},
    {3, kAnyCode, DeviceError::kUnknown},        {4, kAnyCode, DeviceError::kHardwareError},
    {5, 0x3A00, DeviceError::kMediumNotPresent}, {5, 0x5500, DeviceError::kSystemResource},
    {5, 0x2C00, DeviceError::kCommandSequence},  {5, kAnyCode, DeviceError::kIllegalRequest},
    {6, 0x2900, DeviceError::kNotReady},         {6, kAnyCode, DeviceError::kUnknown},
    {11, 0x8000, DeviceError::kTimeout},         {11, kAnyCode, DeviceError::kUnknown},
};

} // namespace

uint32_t DecodeSense(uint32_t senseValue) {
    const uint8_t key = (senseValue >> 16) & 0x0F;
    const int32_t ascAscq = static_cast<int32_t>(senseValue & 0xFFFF);
    // 0x038101 has key 3 and code 0x8101, so it gives kDoubleFeed; 0x038103 has no row of its own
    // and falls to key 3's catch-all, kUnknown.
    for (const SenseRule& rule : kSenseRules) {
        if (rule.key == key && (rule.ascAscq == kAnyCode || rule.ascAscq == ascAscq)) {
            return rule.code;
        }
    }
    return DeviceError::kUnknown;
}
