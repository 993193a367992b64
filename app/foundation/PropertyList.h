// Property lists as bytes, through libplist: XML for files people may read
// (the user defaults, presets, backups), binary for archived values.
// Decoding treats its input as untrusted: only property-list types come out,
// and size, nesting depth and node count are bounded before anything is built.
#pragma once

#include "app/foundation/Value.h"

#include <cstddef>
#include <optional>

namespace pgw {

struct PlistLimits {
    size_t maxBytes = 32u << 20;
    int maxDepth = 64;         // containers inside containers; settings need about six
    size_t maxNodes = 500'000; // values built, counting a shared binary object once per use
};

enum class PlistFormat { Xml, Binary };

class PropertyList {
public:
    // The encoded value; nullopt for a none value.  None entries inside
    // arrays and dictionaries have no property-list form and are left out.
    static std::optional<Bytes> encode(const Value& value, PlistFormat format);

    // The decoded value of XML or binary (bplist00) data; nullopt when the
    // data is not a property list or exceeds the limits.
    static std::optional<Value> decode(const uint8_t* data, size_t size, const PlistLimits& limits = {});
    static std::optional<Value> decode(const Bytes& data, const PlistLimits& limits = {}) {
        return decode(data.data(), data.size(), limits);
    }
};

// Structure checks made before libplist parses untrusted bytes: its parsers
// recurse without bound and expand shared binary objects once per reference.
namespace plistguard {
bool xmlWithinLimits(const uint8_t* data, size_t size, const PlistLimits& limits);
bool binaryWithinLimits(const uint8_t* data, size_t size, const PlistLimits& limits);
} // namespace plistguard

} // namespace pgw
