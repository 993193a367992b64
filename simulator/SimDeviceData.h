#pragma once
// The fixed pages the simulated scanner reports: standard inquiry data, the
// vital product data page 0xF0, and the factory state of the service-data and
// scan-limits pages it keeps.

#include <array>
#include <cstdint>

#include "SimScanner.h"

namespace qxsim {

inline constexpr size_t kInquirySize = 64;
inline constexpr size_t kCapabilityPageSize = 48;
inline constexpr size_t kServicePageSize = 128;
inline constexpr uint8_t kCapabilityPage = 0xF0;
// Option-flag bit of page 0xF0 for the ultrasonic double-feed sensor.
inline constexpr uint32_t kUltrasonicFlag = 1u << 6;

std::array<uint8_t, kInquirySize> inquiryData(const SimConfig& config);
std::array<uint8_t, kCapabilityPageSize> capabilityPage(const SimConfig& config);
std::array<uint8_t, kServicePageSize> factoryServicePage();
std::array<uint8_t, kServicePageSize> factoryLimitsPage();

} // namespace qxsim
