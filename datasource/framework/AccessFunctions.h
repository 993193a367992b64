// Plain-C functions, exported by name, through which the data source's
// window and the scanner's data source read and change single values of a
// capability pool directly (no state rules, read-only flags or handlers),
// convert units and build tone tables.
#pragma once

#include "CapPool.h"
#include "DSExport.h"
#include "FixedPoint.h"

#include <cstdint>

extern "C" {

// Reads give 0 (or leave the buffer) when the pool lacks the id.
QXDS_EXPORT uint32_t GetCapUIntValue(qxds::CCapPool* pool, uint16_t id);
QXDS_EXPORT int32_t GetCapSIntValue(qxds::CCapPool* pool, uint16_t id);
QXDS_EXPORT float GetCapFloatValue(qxds::CCapPool* pool, uint16_t id);
// The step size of a range; the current value of other kinds.
QXDS_EXPORT float GetCapStepSize(qxds::CCapPool* pool, uint16_t id);
// String items only: copies the whole current item (34 to 256 bytes).
QXDS_EXPORT uint8_t* GetCapStrValue(qxds::CCapPool* pool, uint16_t id, uint8_t* buffer);

QXDS_EXPORT bool SetCapUIntValue(qxds::CCapPool* pool, uint16_t id, uint32_t value);
QXDS_EXPORT bool SetCapSIntValue(qxds::CCapPool* pool, uint16_t id, int32_t value);
QXDS_EXPORT bool SetCapFloatValue(qxds::CCapPool* pool, uint16_t id, float value);
// String items only: takes one whole item (a Pascal string) from the buffer.
QXDS_EXPORT void SetCapStrValue(qxds::CCapPool* pool, uint16_t id, const uint8_t* buffer);
QXDS_EXPORT void ResetCapValue(qxds::CCapPool* pool, uint16_t id);

// The pool's stored record (a handle the caller disposes) and its version,
// or null without a flattening hook.
QXDS_EXPORT TW_HANDLE FlatteningCaps(qxds::CCapPool* pool, int32_t* version);
QXDS_EXPORT void UnflatteningCaps(qxds::CCapPool* pool, TW_HANDLE data, int32_t version);

// Lengths to pixels truncate toward zero and saturate to 0 .. 0xFFFFFFFF;
// a resolution of 0 gives 0.
QXDS_EXPORT uint32_t InchToPixel(TW_FIX32 inches, uint32_t resolution);
QXDS_EXPORT uint32_t CmToPixel(TW_FIX32 centimetres, uint32_t resolution);
QXDS_EXPORT TW_FIX32 PixelToInch(uint32_t pixels, uint32_t resolution);
QXDS_EXPORT TW_FIX32 PixelToCm(uint32_t pixels, uint32_t resolution);

// table[i] = 255 * (i / 255)^(1 / gamma); a gamma that is not positive gives
// the linear table.
QXDS_EXPORT void MakeGammaTable(float gamma, uint8_t* table);
QXDS_EXPORT void MakeLinearTable(uint8_t* table);
}
