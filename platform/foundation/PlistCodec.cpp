/*
 * Converts values to and from property-list bytes through libplist, by way of a node tree that is
 * freed when the call ends. Encoding builds the tree recursively, then serialises it as XML or
 * binary. Decoding first runs PlistWithinLimits on the raw bytes, so that the library parses only
 * what has passed the limits, then copies the tree while counting nodes and depth again. Failure
 * in either direction is nullopt, and a decoded value keeps no pointer into the tree.
 */
#include "foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace qx::foundation {

// The conversions work on the values' own types: inside plist, not beside
// the foundation's Value.
namespace plist {
namespace {

// plist_free releases a node with everything below it, so only the root is held in a PlistPtr.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// libplist has no null; none entries are left out of containers.
plist_t toPlist(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::None:
        return nullptr;
    case Value::Kind::Bool:
        return plist_new_bool(*v.boolean() ? 1 : 0);
    case Value::Kind::Integer:
        // libplist keeps integers as 64-bit words; negative numbers round-trip.
        return plist_new_uint(static_cast<uint64_t>(*v.integer()));
    case Value::Kind::Real:
        return plist_new_real(*v.real());
    case Value::Kind::String:
        return plist_new_string(v.string()->c_str());
    case Value::Kind::Data:
        return plist_new_data(reinterpret_cast<const char*>(v.data()->data()), v.data()->size());
    case Value::Kind::Date: {
        // libplist keeps 32-bit seconds: dates beyond 2069 are pinned to its range.
        double s = std::clamp(v.date()->seconds, -2147483648.0, 2147483647.0);
        // Rounding down keeps the microseconds from going negative: -1.25 becomes -2 seconds and
        // 750000 microseconds.
        double whole = std::floor(s);
        return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((s - whole) * 1e6));
    }
    case Value::Kind::Array: {
        plist_t a = plist_new_array();
        for (const Value& item : *v.array()) {
            if (plist_t p = toPlist(item)) {
                // The container takes over the child, which must not be freed separately.
                plist_array_append_item(a, p);
            }
        }
        return a;
    }
    case Value::Kind::Dict: {
        plist_t d = plist_new_dict();
        for (const auto& [key, item] : *v.dict()) {
            if (plist_t p = toPlist(item)) {
                plist_dict_set_item(d, key.c_str(), p);
            }
        }
        return d;
    }
    }
    return nullptr;
}

// Copies one node and its children depth first. The whole recursion shares nodes and ok: the first
// breach clears ok, which stops the loops of every caller up the stack, and the partial value is
// then thrown away by DecodePlist. The root has depth 0, so a maxDepth of 1 allows items in the
// root container but none in a container inside it.
Value fromPlist(plist_t p, int depth, size_t& nodes, const PlistLimits& limits, bool& ok) {
    if (!ok || ++nodes > limits.maxNodes || depth > limits.maxDepth) {
        ok = false;
        return {};
    }
    switch (plist_get_node_type(p)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(p, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t n = 0;
        plist_get_uint_val(p, &n);
        // Undoes the cast made in toPlist: the word with all 64 bits set comes back as -1.
        return Value(static_cast<int64_t>(n));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(p, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        // The text still belongs to the node, so it is copied, by length rather than up to a
        // terminator.
        const char* s = plist_get_string_ptr(p, &len);
        return Value(std::string(s ? s : "", s ? len : 0));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* d = plist_get_data_ptr(p, &len);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(d);
        return Value(d ? Bytes(b, b + len) : Bytes{});
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(p, &sec, &usec);
        return Value(Date{sec + usec / 1e6});
    }
    case PLIST_ARRAY: {
        Array a;
        uint32_t n = plist_array_get_size(p);
        a.reserve(n);
        for (uint32_t i = 0; i < n && ok; ++i) {
            a.push_back(fromPlist(plist_array_get_item(p, i), depth + 1, nodes, limits, ok));
        }
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dict d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(p, &it);
        while (ok) {
            char* key = nullptr;
            plist_t item = nullptr;
            // Each key is a fresh allocation that this loop must free; a null item marks the end
            // of the dictionary.
            plist_dict_next_item(p, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            Value v = fromPlist(item, depth + 1, nodes, limits, ok);
            // If a key comes up twice, the later value replaces the earlier one.
            d.insert_or_assign(std::string(key ? key : ""), std::move(v));
            std::free(key);
        }
        std::free(it);
        return Value(std::move(d));
    }
    default:
        // Keyed-archive identifiers and anything else are no plain property-list value.
        ok = false;
        return {};
    }
}

} // namespace
} // namespace plist

std::optional<plist::Bytes> EncodePlist(const plist::Value& value, PlistFormat format) {
    // A None value at the top gives no tree, so it cannot be encoded, whereas inside a container
    // it is just left out.
    plist::PlistPtr root(plist::toPlist(value));
    if (!root) {
        return std::nullopt;
    }
    char* out = nullptr;
    uint32_t len = 0;
    if (format == PlistFormat::Xml) {
        plist_to_xml(root.get(), &out, &len);
    } else {
        plist_to_bin(root.get(), &out, &len);
    }
    if (!out) {
        return std::nullopt;
    }
    plist::Bytes bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + len);
    // The library allocated the buffer, so it goes back through the matching library call once its
    // bytes are copied.
    if (format == PlistFormat::Xml) {
        plist_to_xml_free(out);
    } else {
        plist_to_bin_free(out);
    }
    return bytes;
}

std::optional<plist::Value> DecodePlist(const uint8_t* data, size_t size, const PlistLimits& limits) {
    // Has to come before the parse. It also refuses sizes above 32 bits, so the cast below loses
    // nothing.
    if (!PlistWithinLimits(data, size, limits)) {
        return std::nullopt;
    }
    plist_t parsed = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), &parsed);
    plist::PlistPtr root(parsed);
    if (!root) {
        return std::nullopt;
    }
    size_t nodes = 0;
    bool ok = true;
    plist::Value v = plist::fromPlist(root.get(), 0, nodes, limits, ok);
    if (!ok) {
        return std::nullopt;
    }
    return v;
}

} // namespace qx::foundation
