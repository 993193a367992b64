// Property lists (XML or binary) through libplist.  A parsed list keeps the
// parser's tree, so that a program which changes a few keys of a settings
// file writes every other key back exactly as it found it, whatever its kind.
// Everything read from a file is untrusted: values come out as Value copies
// and the caller checks their kinds.
#pragma once

#include "foundation/Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qx::foundation {

class PropertyList {
public:
    // An empty dictionary.
    PropertyList();
    ~PropertyList();
    PropertyList(PropertyList&& other) noexcept;
    PropertyList& operator=(PropertyList&& other) noexcept;
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    // XML or binary; nothing when the bytes are not a property list.
    static std::optional<PropertyList> Parse(const void* bytes, size_t size);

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

enum class PropertyListFileStatus {
    Ok,
    Missing,    // no file of that name
    Unreadable, // the file exists but cannot be read, or is too large
    Malformed,  // the file was read but is not a property list
};

struct PropertyListFile {
    PropertyListFileStatus status = PropertyListFileStatus::Missing;
    std::optional<PropertyList> list; // set when status is Ok
};

// Files larger than maxBytes are not read.
PropertyListFile ReadPropertyListFile(const std::string& path, size_t maxBytes);

// Writes the XML form atomically; false with the reason in error.
bool WritePropertyListFile(const std::string& path, const PropertyList& list, std::string* error);

} // namespace qx::foundation
