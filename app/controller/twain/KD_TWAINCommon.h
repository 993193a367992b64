// Class operations around the TWAIN records: recognising the scanner's data
// source, collecting the first failure of a run of requests, fixed-point
// numbers, and the TWAIN string fields as the input panel keeps them.
#pragma once

#include "app/foundation/Value.h"
#include "twain/Twain.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pgw {

class KD_TWAINCommon {
public:
    // True when the identity names the scanner's source: Manufacturer,
    // ProductFamily and ProductName all non-empty and exactly the values of
    // the information keys "KDDSManufacturer", "KDDSProductFamily" and
    // "KDDSProductName".
    static bool isKDDS_Identity(const TW_IDENTITY& identity);

    // Returns `result`; the first non-zero one clears the success flag and,
    // when the code is still 0, is kept in it.
    static int32_t setResult(int32_t result, uint16_t* pResult, bool* pIsSuccess);

    static float fix32ToFloat(TW_FIX32 value);
    static void floatToFix32(TW_FIX32* out, float value);

    // The halftone's characters (at most 33) behind a length byte.
    static void str32FromNSData(TW_STR32& out, const std::optional<Bytes>& data);
    // A 66-byte block copied as it stands (cut or zero-padded).
    static void str64FromNSData(TW_STR64& out, const std::optional<Bytes>& data);
    // A count byte of UTF-16 units (at most 32), then the units, little-endian.
    static void str64FromNSStr(TW_STR64& out, const std::string& utf8);
    // A 256-byte block copied as it stands; the identity curve when absent.
    static void str255FromNSData(TW_STR255& out, const std::optional<Bytes>& data);

    // None when the length byte is 0.
    static std::optional<Bytes> nsDataFromStr32(const TW_STR32& field);
    static std::optional<std::string> nsStrFromStr64(const TW_STR64& field);
    static Bytes nsDataFromStr64(const TW_STR64& field);
    static Bytes nsDataFromStr255(const TW_STR255& field);
};

} // namespace pgw
