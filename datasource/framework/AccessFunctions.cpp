/*
 * Gives C callers single-value access to a capability pool, plus length conversion and 256-entry
 * tone tables. The numeric getters and setters go through two templates that look the id up with
 * Find; the string pair uses FindString, which also checks the item type. Pool access runs inside
 * NoThrow, so an exception does not cross the C boundary. The conversions and tables need no pool
 * and keep no state.
 */
#include "AccessFunctions.h"

#include "EntryGuard.h"
#include "ItemValue.h"

#include <cmath>

using qxds::CCapability;
using qxds::CCapPool;
using qxds::NoThrow;

namespace {

CCapability* Find(CCapPool* pool, uint16_t id) {
    return pool != nullptr ? pool->GetCapability(id) : nullptr;
}

template <class T>
T ReadCurrent(CCapPool* pool, uint16_t id, qxds::ECapProperty property = qxds::kCapCurrent) {
    return NoThrow(T{}, [&] {
        // Zeroed first, so a null pool or an unknown id yields 0.
        T value{};
        if (CCapability* cap = Find(pool, id))
            cap->ReadValue(&value, property);
        return value;
    });
}

// T follows from the argument, so each setter hands WriteValue its own numeric type; a null pool
// or unknown id gives false.
template <class T> bool WriteCurrent(CCapPool* pool, uint16_t id, T value) {
    return NoThrow(false, [&] {
        CCapability* cap = Find(pool, id);
        return cap != nullptr && cap->WriteValue(value, qxds::kCapCurrent);
    });
}

// A numeric capability gives null here, so the string functions never treat its item as
// characters.
CCapability* FindString(CCapPool* pool, uint16_t id) {
    CCapability* cap = Find(pool, id);
    return cap != nullptr && qxds::IsStringType(cap->GetItemType()) ? cap : nullptr;
}

// Converting a double outside the range of uint32_t is undefined in C++, so both ends and NaN are
// settled before the cast: -3.0 gives 0, 2550.9 gives 2550, 5e9 gives 0xffffffff.
uint32_t SaturatedPixels(double pixels) {
    if (std::isnan(pixels) || pixels <= 0.0)
        return 0;
    if (pixels >= 4294967295.0)
        return 0xffffffffu;
    return static_cast<uint32_t>(pixels);
}

} // namespace

extern "C" {

uint32_t GetCapUIntValue(CCapPool* pool, uint16_t id) {
    return ReadCurrent<uint32_t>(pool, id);
}
int32_t GetCapSIntValue(CCapPool* pool, uint16_t id) {
    return ReadCurrent<int32_t>(pool, id);
}
float GetCapFloatValue(CCapPool* pool, uint16_t id) {
    return ReadCurrent<float>(pool, id);
}
float GetCapStepSize(CCapPool* pool, uint16_t id) {
    return ReadCurrent<float>(pool, id, qxds::kCapStepSize);
}

uint8_t* GetCapStrValue(CCapPool* pool, uint16_t id, uint8_t* buffer) {
    NoThrow([&] {
        if (CCapability* cap = FindString(pool, id); cap != nullptr && buffer != nullptr)
            cap->GetValue(buffer, qxds::kCapCurrent);
    });
    return buffer;
}

bool SetCapUIntValue(CCapPool* pool, uint16_t id, uint32_t value) {
    return WriteCurrent(pool, id, value);
}
bool SetCapSIntValue(CCapPool* pool, uint16_t id, int32_t value) {
    return WriteCurrent(pool, id, value);
}
bool SetCapFloatValue(CCapPool* pool, uint16_t id, float value) {
    return WriteCurrent(pool, id, value);
}

void SetCapStrValue(CCapPool* pool, uint16_t id, const uint8_t* buffer) {
    NoThrow([&] {
        if (CCapability* cap = FindString(pool, id); cap != nullptr && buffer != nullptr)
            cap->SetValue(buffer, qxds::kCapCurrent);
    });
}

void ResetCapValue(CCapPool* pool, uint16_t id) {
    NoThrow([&] {
        if (CCapability* cap = Find(pool, id))
            cap->Reset();
    });
}

TW_HANDLE FlatteningCaps(CCapPool* pool, int32_t* version) {
    return NoThrow<TW_HANDLE>(nullptr, [&] { return pool != nullptr ? pool->Flatten(version) : nullptr; });
}

void UnflatteningCaps(CCapPool* pool, TW_HANDLE data, int32_t version) {
    NoThrow([&] {
        if (pool != nullptr)
            pool->Unflatten(data, version);
    });
}

uint32_t InchToPixel(TW_FIX32 inches, uint32_t resolution) {
    return SaturatedPixels(Fix32ToFloat(inches) * static_cast<float>(resolution));
}

uint32_t CmToPixel(TW_FIX32 centimetres, uint32_t resolution) {
    // Centimetres become inches first: 10 cm at 300 per inch is 3.937 * 300 = 1181.1, hence 1181.
    return SaturatedPixels(static_cast<double>(Fix32ToFloat(centimetres)) / 2.54 * resolution);
}

TW_FIX32 PixelToInch(uint32_t pixels, uint32_t resolution) {
    // Without a resolution there is no length to compute; zero is returned in place of a division
    // by zero.
    if (resolution == 0)
        return TW_FIX32{0, 0};
    return FloatToFix32(static_cast<float>(pixels) / static_cast<float>(resolution));
}

TW_FIX32 PixelToCm(uint32_t pixels, uint32_t resolution) {
    if (resolution == 0)
        return TW_FIX32{0, 0};
    const float inches = static_cast<float>(pixels) / static_cast<float>(resolution);
    return FloatToFix32(static_cast<float>(static_cast<double>(inches) * 2.54));
}

void MakeGammaTable(float gamma, uint8_t* table) {
    if (table == nullptr)
        return;
    // Written as a negated comparison so that NaN, which fails every comparison, also takes the
    // linear table.
    if (!(gamma > 0.0f)) {
        MakeLinearTable(table);
        return;
    }
    const float exponent = 1.0f / gamma;
    for (int i = 0; i < 256; ++i) {
        // With gamma 2 the exponent is 0.5, so entry 64 is 255 * sqrt(64 / 255) = 127.7, stored as
        // 127; entries 0 and 255 keep their values.
        const float v = 255.0f * std::pow(static_cast<float>(i) / 255.0f, exponent);
        table[i] = static_cast<uint8_t>(std::fmin(std::fmax(v, 0.0f), 255.0f));
    }
}

void MakeLinearTable(uint8_t* table) {
    if (table == nullptr)
        return;
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
}
}
