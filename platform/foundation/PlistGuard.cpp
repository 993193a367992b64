/*
 * Measures property-list bytes against the limits without building any values, so that it can run
 * ahead of a parser. The leading bytes choose the walk: XML is scanned tag by tag with running
 * counts of depth and nodes, while binary data is opened through its trailer and offset table and
 * walked as a graph of objects. The binary walk also refuses cycles, references out of range and
 * unsuitable dictionary keys. The XML scan only counts tags, so a document that passes may still
 * fail to parse.
 */
#include "foundation/PropertyList.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace qx::foundation {

namespace {

bool IsXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Element names that open a value; everything else (plist, key, the
// prologue) builds no node.
bool OpensValue(std::string_view name) {
    for (std::string_view tag :
         {"array", "dict", "string", "integer", "real", "true", "false", "data", "date"}) {
        // Here name runs on to the end of the document, so the character after the word decides:
        // <data/> counts, <database> does not.
        if (name.starts_with(tag) && name.size() > tag.size()) {
            const char after = name[tag.size()];
            if (after == '>' || after == '/' || IsXmlBlank(after))
                return true;
        }
    }
    return false;
}

bool XmlWithinLimits(std::string_view s, const PlistLimits& limits) {
    int depth = 0;
    size_t nodes = 0;
    size_t pos = 0;
    while ((pos = s.find('<', pos)) != std::string_view::npos) {
        std::string_view rest = s.substr(pos);
        // Text inside comments and character data is no structure.
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[")) {
            // The third character tells the two openings apart. A section that never closes fails
            // the document, as the structure after it cannot be known.
            std::string_view close = rest[2] == '-' ? "-->" : "]]>";
            size_t end = s.find(close, pos);
            if (end == std::string_view::npos)
                return false;
            pos = end + close.size();
            continue;
        }
        const bool closing = rest.starts_with("</");
        const std::string_view name = rest.substr(closing ? 2 : 1);
        const size_t end = s.find('>', pos);
        if (end == std::string_view::npos)
            return false;
        // Only opening value tags reach the increment; with maxNodes at 3 the fourth one fails.
        if (!closing && OpensValue(name) && ++nodes > limits.maxNodes)
            return false;
        // Only arrays and dictionaries add depth; the number is the length of the tag word, and 0
        // means any other tag.
        const size_t nameLen = name.starts_with("array") ? 5 : name.starts_with("dict") ? 4 : 0;
        if (nameLen > 0 && name.size() > nameLen) {
            const char after = name[nameLen];
            const bool isTag = after == '>' || after == '/' || IsXmlBlank(after);
            // <array/> opens and closes at once, so it leaves depth alone:
            // <dict><array><array/></array></dict> peaks at 2.
            const bool selfClosing = s[end - 1] == '/';
            if (isTag && closing)
                --depth;
            else if (isTag && !selfClosing && ++depth > limits.maxDepth)
                return false;
        }
        pos = end + 1;
    }
    return true;
}

// The first byte is the most significant: 01 02 gives 258. Callers keep n at 8 or less, as more
// would shift the top bytes out.
uint64_t ReadBigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The object table of a bplist00 file, every offset checked against the data.
class BinaryObjects {
public:
    // Reads the 32-byte trailer at the end and must succeed before any other method is used, since
    // those index the offset table without checking its extent again.
    bool Open(const uint8_t* data, size_t size) {
        mData = data;
        mSize = size;
        if (size < 8 + 32 || std::memcmp(data, "bplist00", 8) != 0)
            return false;
        const uint8_t* t = data + size - 32;
        mOffsetSize = t[6];
        mRefSize = t[7];
        mCount = ReadBigEndian(t + 8, 8);
        mRoot = ReadBigEndian(t + 16, 8);
        const uint64_t table = ReadBigEndian(t + 24, 8);
        // The table must start before the trailer, or the subtraction would wrap; dividing avoids
        // overflow in count times entry size. In 100 bytes with the table at 60, 8 bytes remain
        // before the trailer: room for eight 1-byte offsets or four 2-byte ones.
        if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8 || mCount == 0 ||
            mRoot >= mCount || table >= size - 32 || mCount > (size - 32 - table) / mOffsetSize)
            return false;
        mTable = data + table;
        return true;
    }

    uint64_t Count() const { return mCount; }
    uint64_t Root() const { return mRoot; }

    // The references a container object holds (keys and values of a
    // dictionary alike, keys first); false when the object lies outside the
    // data or a dictionary key is no string we accept.
    bool Children(uint64_t object, std::vector<uint64_t>& out) const {
        out.clear();
        Object o;
        if (!Header(object, o))
            return false;
        if (o.type != 0xA && o.type != 0xC && o.type != 0xD)
            return true; // a leaf
        const uint64_t refs = o.type == 0xD ? 2 * o.count : o.count;
        // Doubling a huge count can wrap: 2^63 pairs would give 0 references and pass the second
        // test. The first test rejects such a count before refs is used.
        if (o.count > o.room || refs > o.room / mRefSize)
            return false;
        out.reserve(refs);
        for (uint64_t i = 0; i < refs; ++i) {
            const uint64_t ref = ReadBigEndian(o.payload + i * mRefSize, mRefSize);
            // This check lets the walk index its results, and Header the offset table, by
            // reference without testing again.
            if (ref >= mCount)
                return false;
            out.push_back(ref);
        }
        if (o.type == 0xD)
            for (uint64_t i = 0; i < o.count; ++i)
                if (!IsPlainKey(out[i]))
                    return false;
        return true;
    }

private:
    struct Object {
        uint8_t type = 0;
        uint64_t count = 0;               // the length in the marker
        const uint8_t* payload = nullptr; // after the marker and any length
        uint64_t room = 0;                // bytes from payload to the trailer
    };

    bool Header(uint64_t object, Object& o) const {
        // The object number must be below mCount, which Open ensures for the root and Children for
        // references.
        const uint64_t offset = ReadBigEndian(mTable + object * mOffsetSize, mOffsetSize);
        if (offset < 8 || offset >= mSize - 32)
            return false;
        const uint8_t* p = mData + offset;
        const uint8_t* end = mData + mSize - 32;
        // The marker byte holds the type in its high half and a short length in its low half: 0xD2
        // is a dictionary of two pairs.
        o.type = *p >> 4;
        o.count = *p & 0x0F;
        ++p;
        // A low half of 15 means that the length follows as an integer object of its own: DF 10 14
        // is a dictionary of 20 pairs.
        if (o.count == 0x0F && (o.type == 0x4 || o.type == 0x5 || o.type == 0x6 || o.type == 0xA ||
                                o.type == 0xC || o.type == 0xD)) {
            if (p >= end || (*p >> 4) != 0x1)
                return false;
            // The low half is a power of two, so 0 to 3 give 1, 2, 4 or 8 bytes. Wider lengths
            // would not fit count.
            const size_t width = size_t(1) << (*p & 0x0F);
            if (width > 8 || static_cast<size_t>(end - p - 1) < width)
                return false;
            o.count = ReadBigEndian(p + 1, width);
            p += 1 + width;
        }
        o.payload = p;
        o.room = static_cast<uint64_t>(end - p);
        return true;
    }

    // libplist asserts on a key whose text holds a zero character, and
    // takes keys of other kinds for no dictionary at all.
    bool IsPlainKey(uint64_t object) const {
        Object o;
        if (!Header(object, o))
            return false;
        // The length is checked against the room first, so the search for a zero byte stays inside
        // the data.
        if (o.type == 0x5)
            return o.count <= o.room && std::memchr(o.payload, 0, o.count) == nullptr;
        // These keys take two bytes a character, and only a pair of zero bytes is a zero
        // character: 00 41 is accepted.
        if (o.type != 0x6 || o.count > o.room / 2)
            return false;
        for (uint64_t i = 0; i < o.count; ++i)
            if (o.payload[2 * i] == 0 && o.payload[2 * i + 1] == 0)
                return false;
        return true;
    }

    const uint8_t* mData = nullptr;
    size_t mSize = 0;
    const uint8_t* mTable = nullptr;
    size_t mOffsetSize = 0;
    size_t mRefSize = 0;
    uint64_t mCount = 0;
    uint64_t mRoot = 0;
};

// Uses its own stack instead of recursion, so deep nesting cannot exhaust the call stack.
bool BinaryWithinLimits(const uint8_t* data, size_t size, const PlistLimits& limits) {
    BinaryObjects objects;
    if (!objects.Open(data, size))
        return false;
    // Post-order walk from the root with one result per object, so shared
    // objects cost one visit; an object met again on the path is a cycle.
    enum : uint8_t { Unseen, OnPath, Done };
    struct Result {
        uint8_t state = Unseen;
        int depth = 0;
        // Counts the tree as it would be written out, with shared objects repeated: an array
        // holding one 10-node object twice has 21 nodes, though that object is visited once.
        size_t nodes = 0;
    };
    struct Frame {
        uint64_t object;
        std::vector<uint64_t> children;
        size_t next = 0;
    };
    std::vector<Result> results(objects.Count());
    std::vector<Frame> path;
    // Puts an object on the path and loads its children. The root makes the path 1 long at depth
    // 0, hence the + 1 in the limit.
    auto enter = [&](uint64_t object) {
        path.push_back({object, {}, 0});
        results[object].state = OnPath;
        return objects.Children(object, path.back().children) &&
               static_cast<int>(path.size()) <= limits.maxDepth + 1;
    };
    if (!enter(objects.Root()))
        return false;
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next < f.children.size()) {
            // next moves on before enter is called, because enter may reallocate path and leave f
            // dangling; the loop then fetches the top frame afresh.
            const uint64_t child = f.children[f.next++];
            if (results[child].state == OnPath)
                return false;
            if (results[child].state == Unseen && !enter(child))
                return false;
            continue;
        }
        Result& r = results[f.object];
        // A leaf has depth 0 and an empty container counts as one; for [[1]] the number gives 0,
        // the inner array 1 and the outer 2.
        r.depth = f.children.empty() ? 0 : 1;
        r.nodes = 1;
        for (uint64_t c : f.children) {
            r.depth = std::max(r.depth, results[c].depth + 1);
            r.nodes += results[c].nodes;
            // Checked after each addition, so the sum cannot build up across many large children.
            if (r.nodes > limits.maxNodes)
                return false;
        }
        // The path check alone is not enough: an object finished on a short path is not entered
        // again when a longer path reaches it, so its stored depth is added in here.
        if (r.depth > limits.maxDepth)
            return false;
        r.state = Done;
        path.pop_back();
    }
    return true;
}

} // namespace

bool PlistWithinLimits(const void* bytes, size_t size, const PlistLimits& limits) {
    // The 32-bit bound matters to DecodePlist, which hands libplist a 32-bit length.
    if (bytes == nullptr || size == 0 || size > limits.maxBytes || size > UINT32_MAX)
        return false;
    const auto* data = static_cast<const uint8_t*>(bytes);
    // Only the first six letters are compared, so a binary list of another version goes to Open
    // and is refused there instead of being scanned as XML.
    if (size >= 8 && std::memcmp(data, "bplist", 6) == 0)
        return BinaryWithinLimits(data, size, limits);
    return XmlWithinLimits(std::string_view(static_cast<const char*>(bytes), size), limits);
}

} // namespace qx::foundation
