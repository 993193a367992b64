// The capabilities an input panel travels as, in the order they are pushed,
// and which of the per-model custom capabilities this build's scanner line
// takes part in.
#pragma once

#include "app/foundation/InputModel.h"

#include <cstdint>
#include <span>

namespace pgw {

// Custom capabilities the push names outside the table rows.
constexpr uint16_t CCAP_KDIM_WINDOW = 0x8034;
constexpr uint16_t CCAP_KDIM_PAPERSIZE = 0x8400;
constexpr uint16_t CCAP_KDIM_CUSTOM_SCANAREA = 0x8407;
constexpr uint16_t CCAP_KDIM_SCANAREA_X = 0xA000;
constexpr uint16_t CCAP_KDIM_SCANAREA_Y = 0xA001;
constexpr uint16_t CCAP_KDIM_SCANAREA_WIDTH = 0xA002;
constexpr uint16_t CCAP_KDIM_SCANAREA_HEIGHT = 0xA003;
constexpr uint16_t CCAP_KDIM_UNIT = 0x8406;
constexpr uint16_t CCAP_KDI_TEXTENHANCE = 0x8029;
constexpr uint16_t CCAP_KDI_DETECTPAGETYPE = 0x806C;
constexpr uint16_t CCAP_KDI_DETECTPAGETYPE_MODE = 0x80CC;
constexpr uint16_t CCAP_KDI_DETECTPAGESIZE = 0x8000;
constexpr uint16_t CCAP_KDI_AUTORESOLUTION = 0x80C8;
constexpr uint16_t CCAP_KDI_BLANKSKIP = 0x8001;
constexpr uint16_t CCAP_KDI_FOLDLARGESIZE = 0x8037;
constexpr uint16_t CCAP_KDI_DESKEW = 0x800D;
constexpr uint16_t CCAP_KDI_SKEWMETHOD = 0x8190;
constexpr uint16_t CCAP_KDI_DATAORIENTATION = 0x8069;
constexpr uint16_t CCAP_KDI_RECOGNIZE_DIRECTION = 0x803B;
constexpr uint16_t CCAP_KDI_PRESCAN = 0x8018;
constexpr uint16_t CCAP_KDIM_MANUALFEED_AUTOBATCH = 0x8420;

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
