/*
 * Tests whether a property list stays within given limits, without building any value from it. The
 * XML test scans the text for container tags and keeps a running depth. The binary test opens the
 * object table first, which checks the trailer, and then walks the objects from the root, adding
 * up depth and node count. Every object, length and reference is checked against the data before
 * it is used, and the caller's bytes are only borrowed for the call.
 */
#include "app/foundation/PropertyList.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace pgw::plistguard {

bool xmlWithinLimits(const uint8_t* data, size_t size, const PlistLimits& limits) {
    std::string_view s(reinterpret_cast<const char*>(data), size);
    int depth = 0;
    size_t pos = 0;
    while ((pos = s.find('<', pos)) != std::string_view::npos) {
        std::string_view rest = s.substr(pos);
        // Text inside comments and character data is no structure.
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[")) {
            // The third character tells the two apart: a dash for a comment, a bracket for
            // character data.
            std::string_view close = rest[2] == '-' ? "-->" : "]]>";
            size_t end = s.find(close, pos);
            if (end == std::string_view::npos) {
                return false;
            }
            pos = end + close.size();
            continue;
        }
        bool closing = rest.starts_with("</");
        std::string_view name = rest.substr(closing ? 2 : 1);
        // Only these two elements nest values. The character after the name is tested below, so
        // that a longer name such as "dictionary" is not counted.
        size_t nameLen = name.starts_with("array") ? 5 : name.starts_with("dict") ? 4 : 0;
        size_t end = s.find('>', pos);
        if (end == std::string_view::npos) {
            return false;
        }
        if (nameLen > 0 && name.size() > nameLen) {
            char after = name[nameLen];
            bool isTag = after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\r' ||
                         after == '\n';
            bool selfClosing = s[end - 1] == '/';
            if (isTag && closing) {
                --depth;
            } else if (isTag && !selfClosing && ++depth > limits.maxDepth) {
                return false;
            }
        }
        pos = end + 1;
    }
    return true;
}

namespace {

// Big-endian: the bytes 01 02 give 258. Callers keep n at 8 or less, as higher bytes would be
// shifted out.
uint64_t readBE(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// The object table of a bplist00 file, every offset checked against the data.
class BinaryObjects {
public:
    bool open(const uint8_t* data, size_t size) {
        data_ = data;
        size_ = size;
        // Eight bytes of magic and 32 of trailer are the minimum, so size - 32 cannot wrap in any
        // later check.
        if (size < 8 + 32 || std::memcmp(data, "bplist00", 8) != 0) {
            return false;
        }
        const uint8_t* t = data + size - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = readBE(t + 8, 8);
        root_ = readBE(t + 16, 8);
        uint64_t table = readBE(t + 24, 8);
        // Dividing the space avoids a product that could overflow: with 100 bytes, a table at 50
        // and 2-byte offsets, (100 - 32 - 50) / 2 allows 9 objects. The size tests come first, so
        // the divisor is not 0.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 ||
            root_ >= count_ || table >= size - 32 || count_ > (size - 32 - table) / offsetSize_) {
            return false;
        }
        table_ = data + table;
        return true;
    }

    uint64_t count() const { return count_; }
    uint64_t root() const { return root_; }

    // The references a container object holds (keys and values of a
    // dictionary alike, `*keys` of them keys); false when the object lies
    // outside the data.
    bool children(uint64_t object, std::vector<uint64_t>& out, size_t* keys) const {
        out.clear();
        *keys = 0;
        const uint8_t* p = nullptr;
        const uint8_t* end = data_ + size_ - 32;
        if (!at(object, p)) {
            return false;
        }
        uint8_t type = *p >> 4;
        // Array, set and dictionary are the types with references.
        if (type != 0xA && type != 0xC && type != 0xD) {
            return true; // a leaf
        }
        uint64_t n = 0;
        if (!length(p, n)) {
            return false;
        }
        // A dictionary stores all its keys and then all its values. The doubling could wrap for a
        // huge n, so n itself is compared with the remaining bytes before refs is relied on; that
        // also bounds the reserve below.
        uint64_t refs = type == 0xD ? 2 * n : n;
        if (n > static_cast<uint64_t>(end - p) || refs > static_cast<uint64_t>(end - p) / refSize_) {
            return false;
        }
        out.reserve(refs);
        for (uint64_t i = 0; i < refs; ++i) {
            uint64_t ref = readBE(p + i * refSize_, refSize_);
            // A larger number would read past the offset table here and past the results of the
            // walk.
            if (ref >= count_) {
                return false;
            }
            out.push_back(ref);
        }
        *keys = type == 0xD ? size_t(n) : 0;
        return true;
    }

    // Whether the object is a string without a NUL character: libplist
    // aborts on a dictionary key that is anything else.
    bool isKey(uint64_t object) const {
        const uint8_t* p = nullptr;
        if (!at(object, p)) {
            return false;
        }
        uint8_t type = *p >> 4;
        if (type != 0x5 && type != 0x6) {
            return false;
        }
        uint64_t n = 0;
        const uint8_t* end = data_ + size_ - 32;
        size_t unit = type == 0x5 ? 1 : 2;
        if (!length(p, n) || n > static_cast<uint64_t>(end - p) / unit) {
            return false;
        }
        for (uint64_t i = 0; i < n; ++i) {
            // A two-byte character is NUL only when both bytes are 0: "A" is 00 41 and passes.
            if (p[i * unit] == 0 && (unit == 1 || p[i * unit + 1] == 0)) {
                return false;
            }
        }
        return true;
    }

private:
    // Where the object starts; false when that lies outside the data.
    bool at(uint64_t object, const uint8_t*& p) const {
        // The object number must be below count_; open() ensures this for the root and children()
        // for each reference.
        uint64_t offset = readBE(table_ + object * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= size_ - 32) {
            return false;
        }
        p = data_ + offset;
        return true;
    }

    // The item count of the object whose marker is at `p`, which moves to
    // its first item; false when the count lies outside the data.
    bool length(const uint8_t*& p, uint64_t& n) const {
        const uint8_t* end = data_ + size_ - 32;
        n = *p & 0x0F;
        ++p;
        // A low half of 15 means that an integer object with the real count follows. For 5F 10 14
        // the width is 1, n becomes 20 and p moves three bytes on from the marker.
        if (n == 0x0F) {
            if (p >= end || (*p >> 4) != 0x1) {
                return false;
            }
            size_t width = size_t(1) << (*p & 0x0F);
            if (width > 8 || static_cast<size_t>(end - p - 1) < width) {
                return false;
            }
            n = readBE(p + 1, width);
            p += 1 + width;
        }
        return true;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    const uint8_t* table_ = nullptr;
    size_t offsetSize_ = 0;
    size_t refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t root_ = 0;
};

} // namespace

// The stack is an explicit vector, so deep input does not use up the call stack.
bool binaryWithinLimits(const uint8_t* data, size_t size, const PlistLimits& limits) {
    BinaryObjects objects;
    if (!objects.open(data, size)) {
        return false;
    }
    // Post-order walk from the root with one result per object, so shared
    // objects cost one visit; an object met again on the path is a cycle.
    enum : uint8_t { Unseen, OnPath, Done };
    // Depth is 0 for a leaf or an empty container. A shared object counts in nodes once per
    // reference, so an array listing one string twice has 3 nodes.
    struct Result {
        uint8_t state = Unseen;
        int depth = 0;
        size_t nodes = 0;
    };
    struct Frame {
        uint64_t object;
        std::vector<uint64_t> children;
        size_t next = 0;
    };
    std::vector<Result> results(objects.count());
    std::vector<Frame> path;
    auto enter = [&](uint64_t object) {
        path.push_back({object, {}, 0});
        results[object].state = OnPath;
        size_t keys = 0;
        // The path holds one frame more than the depth: a limit of 2 allows the root, a container
        // and a leaf.
        if (!objects.children(object, path.back().children, &keys) ||
            static_cast<int>(path.size()) > limits.maxDepth + 1) {
            return false;
        }
        for (size_t i = 0; i < keys; ++i) {
            if (!objects.isKey(path.back().children[i])) {
                return false;
            }
        }
        return true;
    };
    if (!enter(objects.root())) {
        return false;
    }
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next < f.children.size()) {
            // The index moves on before enter(), which may reallocate the path and leave f
            // dangling; f is fetched again in the next round.
            uint64_t child = f.children[f.next++];
            if (results[child].state == OnPath) {
                return false;
            }
            if (results[child].state == Unseen && !enter(child)) {
                return false;
            }
            continue;
        }
        Result& r = results[f.object];
        r.depth = f.children.empty() ? 0 : 1;
        r.nodes = 1;
        for (uint64_t c : f.children) {
            r.depth = std::max(r.depth, results[c].depth + 1);
            // Checked after each addition because sharing multiplies quickly: ten nested arrays
            // that each list the next object twice count 2047 nodes.
            r.nodes += results[c].nodes;
            if (r.nodes > limits.maxNodes) {
                return false;
            }
        }
        // The path length alone is not enough: a finished object met again deeper down is not
        // entered a second time, but its stored depth still counts here.
        if (r.depth > limits.maxDepth) {
            return false;
        }
        r.state = Done;
        path.pop_back();
    }
    return true;
}

} // namespace pgw::plistguard
