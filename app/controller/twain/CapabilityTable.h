// The capabilities an input panel travels as, in the order they are pushed,
// and which of the per-model custom capabilities this build's scanner line
// takes part in.
#pragma once

#include "app/foundation/InputModel.h"
#include "twain/CustomCapabilities.h"

#include <cstdint>
#include <span>

namespace pgw {

// The custom capabilities by name (one home: platform/twain).
using namespace qx::twain::custom;

enum class CapRowKind : uint8_t {
    Field,      // the model's field of the row
    Indicators, // CAP_INDICATORS FALSE, always sent
    FrontSide,  // side selector 1
    BackSide,   // side selector -1
};

struct CapRow {
    uint16_t id;
    uint16_t itemType;
    CapRowKind kind;
    InputMember member; // for Field rows
    bool gated;         // sent only when isSupportedCAP allows it
};

// Rows 1 to 95 in push order.
std::span<const CapRow> capabilityPushTable();

// The scanner line of the build: 0 to 4, 5 while unknown.
int32_t curDeviceType();
bool isSupportedCAP(uint16_t capability);

} // namespace pgw
