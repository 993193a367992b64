// Property lists (XML or binary) through libplist, with the one guard that
// every read passes before libplist sees the bytes: libplist recurses without
// bound, expands a shared binary object once per reference and aborts on some
// key strings, so size, nesting depth, node count (shared objects counted per
// use) and dictionary keys are checked first.
//
// Two ways to read, each for its callers:
// - PropertyList keeps libplist's tree, so that a program which changes a few
//   keys of a settings file writes every other key back exactly as it found
//   it, whatever its kind (the data source's preferences).
// - EncodePlist/DecodePlist turn bytes into plain plist::Value data and back
//   (the application's user defaults, presets, backups, archives).
// Whatever a file holds comes out as copies whose kinds the caller checks.
#pragma once

#include "foundation/PlistValue.h"
#include "foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::foundation {

struct PlistLimits {
    size_t maxBytes = 32u << 20;
    int maxDepth = 64;         // containers inside containers; settings need about six
    size_t maxNodes = 500'000; // values built, counting a shared binary object once per use
};

enum class PlistFormat { Xml, Binary };

// The guard: true when bytes of XML or binary (bplist00) form stay within
// limits and every dictionary key is a string without a zero character.
bool PlistWithinLimits(const void* bytes, size_t size, const PlistLimits& limits);

class PropertyList {
public:
    // An empty dictionary.
    PropertyList();
    ~PropertyList();
    PropertyList(PropertyList&& other) noexcept;
    PropertyList& operator=(PropertyList&& other) noexcept;
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    // XML or binary; nothing when the bytes are not a property list or exceed
    // the limits.
    static std::optional<PropertyList> Parse(const void* bytes, size_t size, const PlistLimits& limits = {});

    bool IsDictionary() const;
    // The whole list as values; kinds a Value cannot hold (dates, uids) and
    // nesting deeper than kMaxDepth read as null.
    Value Root() const;
    // An entry of the root dictionary; null when it is missing or the root is
    // not a dictionary.
    Value Get(std::string_view key) const;
    // Stores a copy of value under key (the root must be a dictionary); false
    // for values a property list cannot hold (null, pointers) and for keys
    // with a zero byte.
    bool Set(std::string_view key, const Value& value);
    void Remove(std::string_view key);

    // The XML form; empty when the list cannot be written.
    std::string ToXml() const;

    static constexpr int kMaxDepth = 64;

private:
    explicit PropertyList(void* node) : mNode(node) {}
    void* mNode; // plist_t, owned
};

// The encoded value; nullopt for a none value.  None entries inside arrays
// and dictionaries have no property-list form and are left out.
std::optional<plist::Bytes> EncodePlist(const plist::Value& value, PlistFormat format);

// The decoded value of XML or binary data; nullopt when the data is not a
// property list, holds kinds a plist::Value cannot (uids), or exceeds limits.
std::optional<plist::Value> DecodePlist(const uint8_t* data, size_t size, const PlistLimits& limits = {});
inline std::optional<plist::Value> DecodePlist(const plist::Bytes& data, const PlistLimits& limits = {}) {
    return DecodePlist(data.data(), data.size(), limits);
}

enum class PropertyListFileStatus {
    Ok,
    Missing,    // no file of that name
    Unreadable, // the file exists but cannot be read, is no regular file, or is too large
    Malformed,  // the file was read but is not a property list within the limits
};

struct PropertyListFile {
    PropertyListFileStatus status = PropertyListFileStatus::Missing;
    std::optional<PropertyList> list; // set when status is Ok
};

// Files larger than limits.maxBytes are not read.
PropertyListFile ReadPropertyListFile(const std::string& path, const PlistLimits& limits = {});

// Writes the XML form atomically; false with the reason in error.
bool WritePropertyListFile(const std::string& path, const PropertyList& list, std::string* error);

} // namespace qx::foundation
