/*
 * Converts between libplist's node trees and the application's Value, and moves such trees in and
 * out of files. Bytes pass the limit check, become a tree owned by the PropertyList, and are
 * copied out as values on request, so nothing returned points into the tree. Changes go the other
 * way: a value is first built into a detached subtree, then handed to the root dictionary. Entries
 * that are not touched stay as libplist nodes, which is how kinds that Value cannot hold survive a
 * read, a change and a write.
 */
#include "foundation/PropertyList.h"

#include "foundation/AtomicFile.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qx::foundation {

namespace {

plist_t Node(void* node) {
    return static_cast<plist_t>(node);
}

// Copies a node and everything below it. The depth test lets a container at kMaxDepth through but
// turns its children into none, which bounds the recursion. A null node, such as a failed lookup,
// also reads as none.
Value ToValue(plist_t node, int depth) {
    if (node == nullptr || depth > PropertyList::kMaxDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // The library keeps negative integers in two's complement.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0.0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return Value(text != nullptr ? std::string(text, length) : std::string());
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* first = reinterpret_cast<const uint8_t*>(bytes);
        return Value::data(bytes != nullptr ? Bytes(first, first + length) : Bytes());
    }
    case PLIST_ARRAY: {
        ArrayRef array = makeArray();
        const uint32_t count = plist_array_get_size(node);
        array->reserve(count);
        // An item that cannot be converted still takes its slot, so indexes match the source: 1, a
        // date and 3 give three values with none in the middle.
        for (uint32_t i = 0; i < count; ++i)
            array->push_back(ToValue(plist_array_get_item(node, i), depth + 1));
        return Value(array);
    }
    case PLIST_DICT: {
        DictionaryRef dict = makeDictionary();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            // The key is an allocated copy that this loop must free; the item still belongs to the
            // tree and must not be freed. A null key marks the end.
            plist_dict_next_item(node, it, &key, &item);
            if (key == nullptr)
                break;
            dict->insert_or_assign(std::string(key), ToValue(item, depth + 1));
            std::free(key);
        }
        std::free(it);
        return Value(dict);
    }
    default:
        return {};
    }
}

// Frees a node with its whole subtree, so an early return while a container is half built releases
// what was attached so far.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(Node(node)); }
};
using NodeOwner = std::unique_ptr<void, NodeDeleter>;

// Builds a detached tree for the value, or returns null if any part of it has no node form. One
// bad item fails the whole: an array of 1 and none gives null, not a shorter array.
NodeOwner FromValue(const Value& value, int depth) {
    if (depth > PropertyList::kMaxDepth)
        return nullptr;
    if (value.isBool())
        return NodeOwner(plist_new_bool(value.boolValue() ? 1 : 0));
    if (value.isInteger())
        return NodeOwner(plist_new_uint(static_cast<uint64_t>(value.intValue())));
    if (value.isReal())
        return NodeOwner(plist_new_real(value.doubleValue()));
    if (const std::string* text = value.string()) {
        // libplist takes a C string here, so text with an inner zero byte would be cut short at
        // that byte; it is refused instead.
        if (text->find('\0') != std::string::npos)
            return nullptr;
        return NodeOwner(plist_new_string(text->c_str()));
    }
    if (const Bytes* bytes = value.bytes())
        return NodeOwner(plist_new_data(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (ArrayRef array = value.array()) {
        NodeOwner node(plist_new_array());
        for (const Value& item : *array) {
            NodeOwner child = FromValue(item, depth + 1);
            if (!child)
                return nullptr;
            // Appending passes ownership to the parent, hence release(); keeping the child in its
            // owner as well would free it twice.
            plist_array_append_item(Node(node.get()), Node(child.release()));
        }
        return node;
    }
    if (DictionaryRef dict = value.dictionary()) {
        NodeOwner node(plist_new_dict());
        for (const auto& [key, item] : *dict) {
            NodeOwner child = FromValue(item, depth + 1);
            if (!child || key.find('\0') != std::string::npos)
                return nullptr;
            plist_dict_set_item(Node(node.get()), key.c_str(), Node(child.release()));
        }
        return node;
    }
    return nullptr;
}

} // namespace

PropertyList::PropertyList() : mNode(plist_new_dict()) {}

PropertyList::~PropertyList() {
    plist_free(Node(mNode));
}

// The source is left with a null node: it then counts as no dictionary, reads as none and gives
// empty XML.
PropertyList::PropertyList(PropertyList&& other) noexcept : mNode(other.mNode) {
    other.mNode = nullptr;
}

PropertyList& PropertyList::operator=(PropertyList&& other) noexcept {
    if (this != &other) {
        plist_free(Node(mNode));
        mNode = other.mNode;
        other.mNode = nullptr;
    }
    return *this;
}

std::optional<PropertyList> PropertyList::Parse(const void* bytes, size_t size, const PlistLimits& limits) {
    // Must come before plist_from_memory, which has no such bounds of its own.
    if (!PlistWithinLimits(bytes, size, limits))
        return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(static_cast<const char*>(bytes), static_cast<uint32_t>(size), &node);
    // Failure is recognised by the node still being null, not by the call's return value.
    if (node == nullptr)
        return std::nullopt;
    return PropertyList(node);
}

bool PropertyList::IsDictionary() const {
    return mNode != nullptr && plist_get_node_type(Node(mNode)) == PLIST_DICT;
}

Value PropertyList::Root() const {
    return ToValue(Node(mNode), 0);
}

Value PropertyList::Get(std::string_view key) const {
    if (!IsDictionary())
        return {};
    const std::string k(key);
    // Starts at depth 1, since the entry lies one level below the root; nesting is thus cut at the
    // same level as in Root().
    return ToValue(plist_dict_get_item(Node(mNode), k.c_str()), 1);
}

bool PropertyList::Set(std::string_view key, const Value& value) {
    if (!IsDictionary() || key.find('\0') != std::string_view::npos)
        return false;
    // The conversion is finished before the tree is touched, so a refused value leaves the old
    // entry in place.
    NodeOwner node = FromValue(value, 1);
    if (!node)
        return false;
    const std::string k(key);
    // The dictionary takes over the node and drops an earlier one under the same key.
    plist_dict_set_item(Node(mNode), k.c_str(), Node(node.release()));
    return true;
}

void PropertyList::Remove(std::string_view key) {
    if (!IsDictionary())
        return;
    const std::string k(key);
    if (plist_dict_get_item(Node(mNode), k.c_str()) != nullptr)
        plist_dict_remove_item(Node(mNode), k.c_str());
}

std::string PropertyList::ToXml() const {
    if (mNode == nullptr)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(Node(mNode), &xml, &length);
    if (xml == nullptr)
        return {};
    // Copied by length before the library's buffer is released with its own function.
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

PropertyListFile ReadPropertyListFile(const std::string& path, const PlistLimits& limits) {
    PropertyListFile result;
    std::vector<uint8_t> bytes;
    switch (ReadWholeFile(path, bytes, limits.maxBytes)) {
    case FileReadStatus::Ok:
        break;
    case FileReadStatus::Missing:
        result.status = PropertyListFileStatus::Missing;
        return result;
    case FileReadStatus::Unreadable:
    case FileReadStatus::TooLarge:
        result.status = PropertyListFileStatus::Unreadable;
        return result;
    }
    // The same limits apply again to the bytes read, now including depth and node count; the
    // status is Ok exactly when a list came out.
    result.list = PropertyList::Parse(bytes.data(), bytes.size(), limits);
    result.status = result.list ? PropertyListFileStatus::Ok : PropertyListFileStatus::Malformed;
    return result;
}

bool WritePropertyListFile(const std::string& path, const PropertyList& list, std::string* error) {
    const std::string xml = list.ToXml();
    // Checked before the file is opened for writing, so a list without XML form, such as a
    // moved-from one, leaves an existing file alone.
    if (xml.empty()) {
        if (error != nullptr)
            *error = "the property list cannot be written";
        return false;
    }
    return WriteFileAtomically(path, xml, error);
}

} // namespace qx::foundation
