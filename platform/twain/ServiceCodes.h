// The scanner's own additions to TWAIN that its application uses: the
// four-character pass-through service codes (held as 32-bit numbers in host
// order behind TW_PASSTHRU.pCommand, CommandBytes 4) and the custom device
// events.
//
// Shading data crosses as a memory handle of TwainHandle.h, never as a
// pointer in a 32-bit slot: 'GtSd' writes a new handle into the TW_HANDLE
// slot at pData (DataBytes sizeof(TW_HANDLE)) and the receiver owns it and
// disposes of it; 'StSd' passes the handle itself as pData (null: nothing
// happens) and the source copies what it needs, leaving ownership alone.
#pragma once

#include "twain/Twain.h"

constexpr TW_UINT32 FourCharCode(const char (&code)[5]) {
    return (TW_UINT32(uint8_t(code[0])) << 24) | (TW_UINT32(uint8_t(code[1])) << 16) |
           (TW_UINT32(uint8_t(code[2])) << 8) | TW_UINT32(uint8_t(code[3]));
}

constexpr TW_UINT32 kPassThruAbortRequest = FourCharCode("AbRq");
constexpr TW_UINT32 kPassThruGetButtonStatus = FourCharCode("GtBS");
constexpr TW_UINT32 kPassThruGetDeviceInfo = FourCharCode("GtDI");
constexpr TW_UINT32 kPassThruGetShadingData = FourCharCode("GtSd");
constexpr TW_UINT32 kPassThruSetShadingData = FourCharCode("StSd");
constexpr TW_UINT32 kPassThruResetRollerCount = FourCharCode("RtRC");
constexpr TW_UINT32 kPassThruResetPadCount = FourCharCode("RtPC");
constexpr TW_UINT32 kPassThruGetMaxScanLength = FourCharCode("GtXL");
constexpr TW_UINT32 kPassThruSetMaxScanLength = FourCharCode("StXL");
constexpr TW_UINT32 kPassThruSetSerialNumber = FourCharCode("StSN");
constexpr TW_UINT32 kPassThruSetScanCounter = FourCharCode("StSC");

static_assert(kPassThruAbortRequest == 0x41625271);
static_assert(kPassThruGetShadingData == 0x47745364);
static_assert(kPassThruGetDeviceInfo == 0x47744449);

// Button status bit: a document is in the feeder.
constexpr TW_UINT32 kButtonStatusDocumentReady = 0x10000;

// Custom device events (TW_DEVICEEVENT.Event).
constexpr TW_UINT32 DeviceEventNone = 0x8001;
constexpr TW_UINT32 DeviceEventScanReady = 0x8002;
constexpr TW_UINT32 DeviceEventScanStart = 0x8003;
// Only while the source waits and calls back, and only for the maker's own
// application; the abort request is accepted only then.
constexpr TW_UINT32 DeviceEventIdle = 0x8004;
