/*
 * Translates between the fixed-size TWAIN records and the types the rest of the application works
 * with, and keeps no state of its own. Writers turn an optional block or a UTF-8 text into a
 * string field, leaning on TwainBlocks for the block layouts, and readers go back the other way.
 * The identity check matches a source's three names against the information dictionary, while
 * setResult folds a run of return codes into one flag and one code.
 */
#include "app/controller/twain/KD_TWAINCommon.h"

#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/TwainBlocks.h"
#include "twain/Fix32.h"
#include "twain/PascalString.h"

#include <algorithm>
#include <cstring>

namespace pgw {

namespace {

constexpr size_t kMaxStr64Units = 32;

// The field's text compared with an information key's value, exactly.
bool fieldEquals(const TW_STR32& field, const char* key) {
    // An empty field never matches, so a key with an empty value cannot make an unnamed source
    // pass.
    if (field[0] == 0)
        return false;
    const std::optional<Value> expected = PgwUtilsMethod::objectFromInfoDict(key);
    // A missing key, or a value without a string, ends as a null pointer and so as no match.
    const std::string* text = expected ? expected->string() : nullptr;
    return text != nullptr && qx::twain::GetPascalString(field) == *text;
}

} // namespace

bool KD_TWAINCommon::isKDDS_Identity(const TW_IDENTITY& identity) {
    return fieldEquals(identity.Manufacturer, "KDDSManufacturer") &&
           fieldEquals(identity.ProductFamily, "KDDSProductFamily") &&
           fieldEquals(identity.ProductName, "KDDSProductName");
}

int32_t KD_TWAINCommon::setResult(int32_t result, uint16_t* pResult, bool* pIsSuccess) {
    // The flag has to start true and the code 0. Once the flag is false, later failures change
    // nothing, so results 0, 5, 7 leave 5 in the code. Only pResult may be null.
    if (result != 0 && *pIsSuccess) {
        *pIsSuccess = false;
        if (pResult != nullptr && *pResult == 0)
            *pResult = static_cast<uint16_t>(result);
    }
    return result;
}

float KD_TWAINCommon::fix32ToFloat(TW_FIX32 value) {
    return qx::twain::FromFix32(value);
}

void KD_TWAINCommon::floatToFix32(TW_FIX32* out, float value) {
    *out = qx::twain::ToFix32(value);
}

void KD_TWAINCommon::str32FromNSData(TW_STR32& out, const std::optional<Bytes>& data) {
    const TwainBlocks::Str32 s = TwainBlocks::str32FromData(data);
    std::memcpy(out, s.data(), sizeof out);
}

void KD_TWAINCommon::str64FromNSData(TW_STR64& out, const std::optional<Bytes>& data) {
    const TwainBlocks::Str64 s = TwainBlocks::nameBlock(data);
    std::memcpy(out, s.data(), sizeof out);
}

void KD_TWAINCommon::str64FromNSStr(TW_STR64& out, const std::string& utf8) {
    std::memset(out, 0, sizeof out);
    // UTF-8 to UTF-16 units; a malformed byte is taken as U+FFFD.
    std::vector<uint16_t> units;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        // These values stand when no branch fits, so a stray or cut-off byte still moves the loop
        // on by one: E2 82 at the end of the text gives two U+FFFD.
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
            cp = ((c & 0x1Fu) << 6) | (uint8_t(utf8[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((uint8_t(utf8[i + 1]) & 0x3Fu) << 6) | (uint8_t(utf8[i + 2]) & 0x3Fu);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
            cp = ((c & 0x07u) << 18) | ((uint8_t(utf8[i + 1]) & 0x3Fu) << 12) |
                 ((uint8_t(utf8[i + 2]) & 0x3Fu) << 6) | (uint8_t(utf8[i + 3]) & 0x3Fu);
            n = 4;
        }
        i += n;
        // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, giving 0xD83D
        // and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
    }
    // Counted in units, not characters: 32 units take 64 bytes after the count byte, which leaves
    // the last of the 66 bytes at zero.
    const size_t count = std::min(units.size(), kMaxStr64Units);
    out[0] = static_cast<uint8_t>(count);
    for (size_t k = 0; k < count; ++k) {
        out[1 + 2 * k] = static_cast<uint8_t>(units[k] & 0xFF);
        out[2 + 2 * k] = static_cast<uint8_t>(units[k] >> 8);
    }
}

void KD_TWAINCommon::str255FromNSData(TW_STR255& out, const std::optional<Bytes>& data) {
    const TwainBlocks::Str255 s = TwainBlocks::curveBlock(data);
    std::memcpy(out, s.data(), sizeof out);
}

std::optional<Bytes> KD_TWAINCommon::nsDataFromStr32(const TW_STR32& field) {
    TwainBlocks::Str32 s{};
    std::memcpy(s.data(), field, sizeof field);
    return TwainBlocks::dataFromStr32(s);
}

std::optional<std::string> KD_TWAINCommon::nsStrFromStr64(const TW_STR64& field) {
    if (field[0] == 0)
        return std::nullopt;
    const Bytes block(field, field + sizeof field);
    return TwainBlocks::nameOfBlock(block);
}

Bytes KD_TWAINCommon::nsDataFromStr64(const TW_STR64& field) {
    return Bytes(field, field + sizeof field);
}

Bytes KD_TWAINCommon::nsDataFromStr255(const TW_STR255& field) {
    return Bytes(field, field + sizeof field);
}

} // namespace pgw
