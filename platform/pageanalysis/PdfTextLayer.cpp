#include "platform/pageanalysis/PdfTextLayer.h"

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qx::dox {

namespace {

// Words lower than this are noise; their font size would vanish.
constexpr double kMinFontSize = 1.0;
constexpr uint32_t kReplacement = 0xFFFD;

// UTF-16 units of a UTF-8 word; anything malformed or beyond the basic
// plane counts as one replacement character, so the width still fits.
std::vector<uint16_t> utf16Units(const std::string& text) {
    std::vector<uint16_t> units;
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        uint32_t cp = kReplacement;
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            ++i;
            units.push_back(uint16_t(kReplacement));
            continue;
        }
        cp = n == 1 ? c : c & (0x7F >> n);
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            const auto cc = uint8_t(text[i + k]);
            ok = ok && (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += n;
        if (!ok || cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = kReplacement;
        }
        units.push_back(uint16_t(cp));
    }
    return units;
}

// Font tables store their fields big-endian.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 2);
    qx::bytes::putBe16(b.data() + b.size() - 2, v);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    qx::bytes::putBe32(b.data() + b.size() - 4, v);
}
void putTag(std::vector<uint8_t>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

uint32_t tableChecksum(const std::vector<uint8_t>& t) {
    uint32_t sum = 0;
    for (size_t i = 0; i < t.size(); i += 4) {
        // The last word is padded with zeros.
        uint8_t word[4] = {};
        std::copy(t.begin() + long(i), t.begin() + long(std::min(i + 4, t.size())), word);
        sum += qx::bytes::getBe32(word);
    }
    return sum;
}

struct Table {
    const char* tag;
    std::vector<uint8_t> data;
};

// An sfnt file of `tables` (sorted by tag), with the head table's checksum
// adjustment filled in.
std::vector<uint8_t> sfnt(std::vector<Table> tables) {
    const auto count = uint16_t(tables.size());
    uint16_t power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    std::vector<uint8_t> out;
    put32(out, 0x00010000);
    put16(out, count);
    put16(out, power * 16);
    put16(out, log2);
    put16(out, count * 16 - power * 16);
    uint32_t offset = 12 + 16 * count;
    size_t headAt = 0;
    for (const Table& t : tables) {
        putTag(out, t.tag);
        put32(out, tableChecksum(t.data));
        put32(out, offset);
        put32(out, uint32_t(t.data.size()));
        if (std::string(t.tag) == "head") {
            headAt = offset;
        }
        offset += (uint32_t(t.data.size()) + 3) & ~3u;
    }
    for (const Table& t : tables) {
        out.insert(out.end(), t.data.begin(), t.data.end());
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    const uint32_t adjust = 0xB1B0AFBA - tableChecksum(out);
    for (int k = 0; k < 4; ++k) {
        out[headAt + 8 + size_t(k)] = uint8_t(adjust >> (24 - 8 * k));
    }
    return out;
}

// s15Fixed16Number of an ICC profile.
void putFixed(std::vector<uint8_t>& b, double v) {
    put32(b, uint32_t(int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5))));
}

void putXyz(std::vector<uint8_t>& b, double x, double y, double z) {
    putTag(b, "XYZ ");
    put32(b, 0);
    putFixed(b, x);
    putFixed(b, y);
    putFixed(b, z);
}

} // namespace

std::string invisibleText(const std::vector<RecognizedWord>& words, double scaleX, double scaleY,
                          double height) {
    std::string out = "BT\n3 Tr\n";
    char hex[8];
    for (const RecognizedWord& w : words) {
        const std::vector<uint16_t> units = utf16Units(w.text);
        if (units.empty() || w.right <= w.left || w.bottom <= w.top) {
            continue;
        }
        const double size = std::max(kMinFontSize, (w.bottom - w.top) * scaleY);
        const double natural = double(units.size()) * kGlyphlessAdvance / 1000.0 * size;
        // Stretched so a selection covers the word's box exactly.
        const double stretch = 100.0 * (w.right - w.left) * scaleX / natural;
        out += "/F0 ";
        appendNumber(out, size);
        out += " Tf ";
        appendNumber(out, stretch);
        out += " Tz 1 0 0 1 ";
        appendNumber(out, w.left * scaleX);
        out += ' ';
        const double descent = -kGlyphlessDescent / 1000.0 * size;
        appendNumber(out, height - w.bottom * scaleY + descent);
        out += " Tm <";
        for (uint16_t u : units) {
            std::snprintf(hex, sizeof hex, "%04X", unsigned(u));
            out += hex;
        }
        // A trailing space keeps the words apart for text extraction.
        out += "0020> Tj\n";
    }
    out += "ET\n";
    return out;
}

std::vector<uint8_t> glyphlessFont() {
    constexpr uint16_t kUnitsPerEm = 1000;
    std::vector<uint8_t> head;
    put32(head, 0x00010000); // version
    put32(head, 0x00010000); // font revision
    put32(head, 0);          // checksum adjustment, filled in by sfnt()
    put32(head, 0x5F0F3CF5); // magic
    put16(head, 0x000B);     // baseline and left side bearing at 0, integer scaling
    put16(head, kUnitsPerEm);
    for (int i = 0; i < 4; ++i) {
        put32(head, 0); // created, modified
    }
    put16(head, 0); // bounding box
    put16(head, uint32_t(uint16_t(kGlyphlessDescent)));
    put16(head, kGlyphlessAdvance);
    put16(head, kGlyphlessAscent);
    put16(head, 0); // mac style
    put16(head, 3); // smallest readable size
    put16(head, 2); // direction hint
    put16(head, 0); // short loca offsets
    put16(head, 0);

    std::vector<uint8_t> hhea;
    put32(hhea, 0x00010000);
    put16(hhea, kGlyphlessAscent);
    put16(hhea, uint32_t(uint16_t(kGlyphlessDescent)));
    put16(hhea, 0); // line gap
    put16(hhea, kGlyphlessAdvance);
    put16(hhea, 0); // min left bearing
    put16(hhea, 0); // min right bearing
    put16(hhea, kGlyphlessAdvance);
    put16(hhea, 1); // caret slope rise
    put16(hhea, 0);
    put16(hhea, 0);
    for (int i = 0; i < 5; ++i) {
        put16(hhea, 0);
    }
    put16(hhea, 2); // horizontal metrics for both glyphs

    std::vector<uint8_t> maxp;
    put32(maxp, 0x00010000);
    put16(maxp, 2); // glyphs: .notdef and the empty one
    for (int i = 0; i < 13; ++i) {
        put16(maxp, i == 4 ? 2 : 0); // max zones 2, the rest 0
    }

    std::vector<uint8_t> hmtx;
    for (int g = 0; g < 2; ++g) {
        put16(hmtx, kGlyphlessAdvance);
        put16(hmtx, 0);
    }
    std::vector<uint8_t> loca;
    for (int g = 0; g < 3; ++g) {
        put16(loca, 0); // both glyphs empty
    }
    std::vector<uint8_t> glyf(4, 0);

    std::vector<uint8_t> cmap; // format 4 with its closing segment only
    put16(cmap, 0);
    put16(cmap, 1);
    put16(cmap, 3);
    put16(cmap, 1);
    put32(cmap, 12);
    put16(cmap, 4);
    put16(cmap, 24);
    put16(cmap, 0);
    put16(cmap, 2); // segments x 2
    put16(cmap, 2);
    put16(cmap, 0);
    put16(cmap, 0);
    put16(cmap, 0xFFFF); // end
    put16(cmap, 0);
    put16(cmap, 0xFFFF); // start
    put16(cmap, 1);      // delta
    put16(cmap, 0);      // range offset

    std::vector<uint8_t> post;
    put32(post, 0x00030000); // no glyph names
    for (int i = 0; i < 7; ++i) {
        put32(post, i == 2 ? 1 : 0); // fixed pitch
    }
    return sfnt({{"cmap", cmap},
                 {"glyf", glyf},
                 {"head", head},
                 {"hhea", hhea},
                 {"hmtx", hmtx},
                 {"loca", loca},
                 {"maxp", maxp},
                 {"post", post}});
}

std::string identityToUnicode() {
    std::string out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // One range per high byte (a range may vary only in its last byte);
    // surrogate codes map to nothing.
    std::vector<unsigned> highs;
    for (unsigned h = 0; h < 256; ++h) {
        if (h < 0xD8 || h > 0xDF) {
            highs.push_back(h);
        }
    }
    char line[40];
    for (size_t i = 0; i < highs.size(); i += 100) {
        const size_t n = std::min<size_t>(100, highs.size() - i);
        out += std::to_string(n) + " beginbfrange\n";
        for (size_t k = i; k < i + n; ++k) {
            std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", highs[k], highs[k], highs[k]);
            out += line;
        }
        out += "endbfrange\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

std::vector<uint8_t> srgbProfile() {
    // sRGB's primaries adapted to the D50 connection space, and its tone
    // curve: linear near black, a 2.4 power above.
    constexpr double kD50[3] = {0.9642, 1.0, 0.8249};
    constexpr double kRed[3] = {0.4361, 0.2225, 0.0139};
    constexpr double kGreen[3] = {0.3851, 0.7169, 0.0971};
    constexpr double kBlue[3] = {0.1431, 0.0606, 0.7141};
    constexpr int kCurvePoints = 1024;
    const std::string description = "sRGB IEC61966-2.1";

    std::vector<uint8_t> desc;
    putTag(desc, "desc");
    put32(desc, 0);
    put32(desc, uint32_t(description.size() + 1));
    desc.insert(desc.end(), description.begin(), description.end());
    desc.push_back(0);
    put32(desc, 0); // no Unicode description
    put32(desc, 0);
    put16(desc, 0); // no ScriptCode description
    desc.push_back(0);
    desc.insert(desc.end(), 67, 0);

    std::vector<uint8_t> cprt;
    putTag(cprt, "text");
    put32(cprt, 0);
    const std::string notice = "No copyright, use freely";
    cprt.insert(cprt.end(), notice.begin(), notice.end());
    cprt.push_back(0);

    std::vector<uint8_t> wtpt, rxyz, gxyz, bxyz, trc;
    putXyz(wtpt, kD50[0], kD50[1], kD50[2]);
    putXyz(rxyz, kRed[0], kRed[1], kRed[2]);
    putXyz(gxyz, kGreen[0], kGreen[1], kGreen[2]);
    putXyz(bxyz, kBlue[0], kBlue[1], kBlue[2]);
    putTag(trc, "curv");
    put32(trc, 0);
    put32(trc, kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) {
        const double v = double(i) / (kCurvePoints - 1);
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        put16(trc, uint32_t(linear * 65535.0 + 0.5));
    }

    struct Tag {
        const char* sig;
        const std::vector<uint8_t>* data;
    };
    const Tag tags[] = {{"desc", &desc}, {"cprt", &cprt}, {"wtpt", &wtpt}, {"rXYZ", &rxyz}, {"gXYZ", &gxyz},
                        {"bXYZ", &bxyz}, {"rTRC", &trc},  {"gTRC", &trc},  {"bTRC", &trc}};
    constexpr size_t kTags = sizeof tags / sizeof tags[0];

    std::vector<uint8_t> body;
    std::vector<uint8_t> table;
    put32(table, kTags);
    uint32_t offset = 128 + 4 + 12 * kTags;
    const std::vector<uint8_t>* shared = nullptr;
    uint32_t sharedOffset = 0;
    for (const Tag& t : tags) {
        uint32_t at = offset;
        if (t.data == shared) {
            at = sharedOffset; // the three tone curves share one table
        } else {
            body.insert(body.end(), t.data->begin(), t.data->end());
            body.resize((body.size() + 3) & ~size_t(3), 0);
            shared = t.data;
            sharedOffset = at;
            offset = 128 + 4 + 12 * kTags + uint32_t(body.size());
        }
        putTag(table, t.sig);
        put32(table, at);
        put32(table, uint32_t(t.data->size()));
    }

    std::vector<uint8_t> profile;
    const uint32_t total = 128 + uint32_t(table.size() + body.size());
    put32(profile, total);
    put32(profile, 0);          // preferred module
    put32(profile, 0x02100000); // version 2.1
    putTag(profile, "mntr");
    putTag(profile, "RGB ");
    putTag(profile, "XYZ ");
    const uint16_t created[6] = {2026, 1, 1, 0, 0, 0};
    for (uint16_t v : created) {
        put16(profile, v);
    }
    putTag(profile, "acsp");
    put32(profile, 0); // platform
    put32(profile, 0); // flags
    put32(profile, 0); // device maker
    put32(profile, 0); // device model
    put32(profile, 0); // device attributes
    put32(profile, 0);
    put32(profile, 0); // perceptual intent
    putFixed(profile, kD50[0]);
    putFixed(profile, kD50[1]);
    putFixed(profile, kD50[2]);
    put32(profile, 0); // creator
    profile.resize(128, 0);
    profile.insert(profile.end(), table.begin(), table.end());
    profile.insert(profile.end(), body.begin(), body.end());
    return profile;
}

} // namespace qx::dox
