// Property lists built to break a reader: the files that once crashed or
// stalled ours, for the tests and fuzz seeds of every layer that reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx::foundation::test {

using PlistBytes = std::vector<uint8_t>;

// A bplist00 file of objects laid out by the caller (one-byte offsets and
// references): header, objects, offset table, trailer.
inline PlistBytes BinaryPlist(const std::vector<PlistBytes>& objects, uint8_t root = 0) {
    PlistBytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint8_t> offsets;
    for (const PlistBytes& o : objects) {
        offsets.push_back(static_cast<uint8_t>(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    const uint8_t table = static_cast<uint8_t>(out.size());
    out.insert(out.end(), offsets.begin(), offsets.end());
    PlistBytes trailer(32, 0);
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = static_cast<uint8_t>(objects.size());
    trailer[23] = root;
    trailer[31] = table;
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// Each array holds the next one twice: levels arrays expand to 2^levels
// values in a parser that copies shared objects.
inline PlistBytes SharedReferenceBomb(uint8_t levels = 40) {
    std::vector<PlistBytes> chain;
    for (uint8_t i = 0; i < levels; ++i)
        chain.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    chain.push_back({0x09}); // true
    return BinaryPlist(chain);
}

// A dictionary whose one key is the UTF-16 text "a", U+0000.
inline PlistBytes ZeroInKey() {
    return BinaryPlist({{0xD1, 1, 2}, {0x62, 0x00, 'a', 0x00, 0x00}, {0x10, 5}});
}

// XML arrays nested depth deep (about 15 bytes a level).
inline std::string NestedArraysXml(size_t depth) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    xml.reserve(xml.size() + depth * 15 + 16);
    for (size_t i = 0; i < depth; ++i)
        xml += "<array>";
    for (size_t i = 0; i < depth; ++i)
        xml += "</array>";
    xml += "</plist>";
    return xml;
}

} // namespace qx::foundation::test
