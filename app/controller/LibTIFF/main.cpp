// The TIFF page library, our own code (not libtiff's; the folder and file
// names are the design's): every page after the first of a multi-page file is
// written on its own, made little-endian and appended here.  Offsets read
// from a file are checked against its size and the chains are bounded, so a
// damaged file gives an error code, never a wild write.
#include "app/controller/LibTIFF/tifjoin.h"

#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace tifjoin {

uint32_t MyEndian = 0;

namespace {

// Far beyond the largest split unit (9999 pages) a user can ask for.
constexpr uint32_t kMaxIfds = 65536;
// Classic TIFF offsets are 32 bits wide.
constexpr int64_t kMaxTiffBytes = 0xFFFFFFFFll;
constexpr size_t kCopyPiece = 1024;

constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagJPEGInterchangeFormat = 513;
constexpr uint16_t kTagJPEGQTables = 519;
constexpr uint16_t kTagJPEGDCTables = 520;
constexpr uint16_t kTagJPEGACTables = 521;

constexpr uint16_t kTypeRational = 5;
constexpr uint16_t kTypeSRational = 10;

void setMyEndian() {
    uint32_t word = 0;
    std::memcpy(&word, "1234", 4);
    MyEndian = word == 0x31323334 ? 0x4D4D : 0x4949;
}

// Element size of a field type; 0 for types outside TIFF 6.0.
uint32_t elementSize(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11:
        return 4;
    case 5: case 10: case 12:
        return 8;
    default:
        return 0;
    }
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
void reverse(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n / 2; ++i) {
        std::swap(p[i], p[n - 1 - i]);
    }
}

uint32_t readAt(FILE* fp, int64_t off, void* buf, size_t n) {
    if (fseeko(fp, static_cast<off_t>(off), SEEK_SET) != 0) {
        return kSeek;
    }
    return n == 0 || fread(buf, n, 1, fp) == 1 ? kOK : kRead;
}

uint32_t writeAt(FILE* fp, int64_t off, const void* buf, size_t n) {
    if (fseeko(fp, static_cast<off_t>(off), SEEK_SET) != 0) {
        return kSeek;
    }
    return n == 0 || fwrite(buf, n, 1, fp) == 1 ? kOK : kWrite;
}

uint32_t writeLe32At(FILE* fp, int64_t off, uint32_t v) {
    uint8_t b[4];
    putLe32(b, v);
    return writeAt(fp, off, b, 4);
}

// Closes both streams of a join and answers `rc`, or the first close failure
// when everything before went well.
uint32_t closeBoth(FILE* base, FILE* addition, uint32_t rc) {
    bool baseFailed = base && fclose(base) != 0;
    bool additionFailed = addition && fclose(addition) != 0;
    if (rc != kOK) {
        return rc;
    }
    return baseFailed ? kCloseFirst : additionFailed ? kCloseSecond : kOK;
}

// Adds `shift` to `count` little-endian offsets of `esize` bytes (2 or 4);
// false when a SHORT offset would no longer fit.
bool shiftElements(uint8_t* p, uint32_t count, uint32_t esize, uint32_t shift) {
    for (uint32_t i = 0; i < count; ++i, p += esize) {
        if (esize == 4) {
            putLe32(p, le32(p) + shift);
            continue;
        }
        uint32_t v = le16(p) + shift;
        if (v > 0xFFFF) {
            return false;
        }
        putLe16(p, static_cast<uint16_t>(v));
    }
    return true;
}

// Adds `shift` to `count` elements of `esize` bytes (2 or 4) at `off`.
uint32_t shiftArrayAt(FILE* fp, int64_t off, uint32_t count, uint32_t esize, uint32_t shift, int64_t size) {
    uint64_t bytes = uint64_t(count) * esize;
    if (off + int64_t(bytes) > size) {
        return kNotTiff;
    }
    std::vector<uint8_t> buf(bytes);
    if (uint32_t rc = readAt(fp, off, buf.data(), buf.size())) {
        return rc;
    }
    if (!shiftElements(buf.data(), count, esize, shift)) {
        return kNotTiff;
    }
    return writeAt(fp, off, buf.data(), buf.size());
}

// Moves one entry of an appended IFD by `shift`: every value that is a file
// offset.  Offsets held inside the entry (a SHORT pair, one LONG) are moved
// as elements of their own width.
uint32_t shiftEntry(FILE* fp, int64_t entryPos, uint8_t* e, uint32_t shift, int64_t size) {
    uint16_t tag = le16(e);
    uint16_t type = le16(e + 2);
    uint32_t count = le32(e + 4);
    uint32_t esize = elementSize(type);
    if (esize == 0) {
        return kOK;
    }
    bool inEntry = uint64_t(count) * esize <= 4;
    bool offsetValues = tag == kTagStripOffsets || tag == kTagJPEGInterchangeFormat || tag == kTagJPEGQTables ||
                        tag == kTagJPEGDCTables || tag == kTagJPEGACTables;
    // Byte counts and sample widths are no offsets: like any other tag, only
    // their value field moves, and only when it points outside the entry.
    if (offsetValues && (esize == 2 || esize == 4)) {
        if (inEntry) {
            if (!shiftElements(e + 8, count, esize, shift)) {
                return kNotTiff;
            }
        } else {
            uint32_t moved = le32(e + 8) + shift;
            putLe32(e + 8, moved);
            if (uint32_t rc = shiftArrayAt(fp, moved, count, esize, shift, size)) {
                return rc;
            }
        }
    } else if (!inEntry) {
        putLe32(e + 8, le32(e + 8) + shift);
    } else {
        return kOK;
    }
    return writeAt(fp, entryPos, e, 12);
}

} // namespace

int64_t GetFileSize(FILE* fp) {
    if (fseeko(fp, 0, SEEK_END) != 0) {
        return -1;
    }
    return static_cast<int64_t>(ftello(fp));
}

uint32_t SearchLinkPos(FILE* fp, uint32_t* count, uint32_t* next, int64_t* pos, int64_t* size) {
    uint8_t sig[4];
    if (uint32_t rc = readAt(fp, 0, sig, 4)) {
        return rc;
    }
    if (std::memcmp(sig, "II\x2A\x00", 4) != 0) {
        return kNotTiff;
    }
    int64_t fileSize = GetFileSize(fp);
    if (fileSize < 0) {
        return kSeek;
    }
    *size = fileSize;
    bool whole = *count == kAllLinks;
    uint64_t wanted = whole ? uint64_t(kMaxIfds) + 1 : *count;
    std::unordered_set<uint32_t> visited;
    int64_t link = 4;
    uint32_t off = 0;
    uint64_t followed = 0;
    *pos = link;
    *next = 0;
    while (followed < wanted) {
        if (followed > 0) {
            // From IFD `off` to its next-IFD field.
            if (off < 8 || int64_t(off) + 2 > fileSize || !visited.insert(off).second) {
                return kNotTiff;
            }
            uint8_t n[2];
            if (uint32_t rc = readAt(fp, off, n, 2)) {
                return rc;
            }
            link = int64_t(off) + 2 + 12 * int64_t(le16(n));
            if (link + 4 > fileSize) {
                return kNotTiff;
            }
        }
        uint8_t b[4];
        if (uint32_t rc = readAt(fp, link, b, 4)) {
            return rc;
        }
        off = le32(b);
        *pos = link;
        *next = off;
        ++followed;
        if (off == 0) {
            break;
        }
    }
    if (whole) {
        if (off != 0) {
            return kNotTiff; // longer than any chain we write: a loop we did not catch
        }
        *count = static_cast<uint32_t>(followed - 1);
        return kOK;
    }
    return followed < wanted ? kNotTiff : kOK;
}

uint32_t ConcatTiff(const char* base, const char* addition) {
    setMyEndian();
    FILE* b = fopen(base, "rb+");
    if (!b) {
        return kOpenFirst;
    }
    uint32_t count = kAllLinks;
    uint32_t next = 0;
    int64_t lastLink = 0;
    int64_t baseSize = 0;
    if (uint32_t rc = SearchLinkPos(b, &count, &next, &lastLink, &baseSize)) {
        return closeBoth(b, nullptr, rc);
    }
    FILE* a = fopen(addition, "rb");
    if (!a) {
        return closeBoth(b, nullptr, kOpenSecond);
    }
    // The addition's chain is checked before the base changes at all.
    uint32_t addCount = kAllLinks;
    int64_t addPos = 0;
    int64_t addSize = 0;
    if (uint32_t rc = SearchLinkPos(a, &addCount, &next, &addPos, &addSize)) {
        return closeBoth(b, a, rc);
    }
    if (baseSize + addSize > kMaxTiffBytes) {
        return closeBoth(b, a, kTooLarge);
    }
    const uint32_t shift = static_cast<uint32_t>(baseSize);

    if (fseeko(b, 0, SEEK_END) != 0 || fseeko(a, 0, SEEK_SET) != 0) {
        return closeBoth(b, a, kSeek);
    }
    std::array<uint8_t, kCopyPiece> piece;
    for (int64_t left = addSize; left > 0;) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, kCopyPiece));
        if (fread(piece.data(), n, 1, a) != 1) {
            return closeBoth(b, a, kRead);
        }
        if (fwrite(piece.data(), n, 1, b) != 1) {
            return closeBoth(b, a, kWrite);
        }
        left -= static_cast<int64_t>(n);
    }

    // Link the copy: the base's last link to the copy's first IFD, and every
    // further link of the copy moved by the base's size.
    for (uint32_t k = 1;; ++k) {
        uint32_t c = k;
        uint32_t off = 0;
        int64_t at = 0;
        int64_t sz = 0;
        if (SearchLinkPos(a, &c, &off, &at, &sz) != kOK || off == 0) {
            break;
        }
        if (uint32_t rc = writeLe32At(b, k == 1 ? lastLink : baseSize + at, off + shift)) {
            return closeBoth(b, a, rc);
        }
    }
    if (fflush(b) != 0) {
        return closeBoth(b, a, kWrite);
    }

    uint8_t sig[4];
    if (uint32_t rc = readAt(b, 0, sig, 4)) {
        return closeBoth(b, a, rc);
    }
    if (std::memcmp(sig, "II\x2A\x00", 4) != 0) {
        return closeBoth(b, a, kNotTiff);
    }
    const int64_t size = baseSize + addSize;
    std::unordered_set<uint32_t> visited;
    int64_t link = 4;
    while (true) {
        uint8_t lb[4];
        if (uint32_t rc = readAt(b, link, lb, 4)) {
            return closeBoth(b, a, rc);
        }
        uint32_t ifd = le32(lb);
        if (ifd == 0) {
            break;
        }
        if (ifd < 8 || int64_t(ifd) + 2 > size || !visited.insert(ifd).second || visited.size() > kMaxIfds) {
            return closeBoth(b, a, kNotTiff);
        }
        uint8_t nb[2];
        if (uint32_t rc = readAt(b, ifd, nb, 2)) {
            return closeBoth(b, a, rc);
        }
        uint16_t n = le16(nb);
        link = int64_t(ifd) + 2 + 12 * int64_t(n);
        if (link + 4 > size) {
            return closeBoth(b, a, kNotTiff);
        }
        if (ifd > shift) {
            std::vector<uint8_t> entries(size_t(n) * 12);
            if (uint32_t rc = readAt(b, int64_t(ifd) + 2, entries.data(), entries.size())) {
                return closeBoth(b, a, rc);
            }
            for (uint16_t i = 0; i < n; ++i) {
                int64_t entryPos = int64_t(ifd) + 2 + 12 * int64_t(i);
                if (uint32_t rc = shiftEntry(b, entryPos, entries.data() + size_t(i) * 12, shift, size)) {
                    return closeBoth(b, a, rc);
                }
            }
        }
    }
    return closeBoth(b, a, kOK);
}

uint32_t ConvertII(const char* path) {
    setMyEndian();
    FILE* fp = fopen(path, "rb+");
    if (!fp) {
        return kOpenFirst;
    }
    uint8_t header[8];
    if (uint32_t rc = readAt(fp, 0, header, 8)) {
        return closeBoth(fp, nullptr, rc);
    }
    if (header[0] == 'I' && header[1] == 'I') {
        return closeBoth(fp, nullptr, kOK);
    }
    if (header[0] != 'M' || header[1] != 'M') {
        return closeBoth(fp, nullptr, kNotTiff);
    }
    int64_t size = GetFileSize(fp);
    if (size < 0) {
        return closeBoth(fp, nullptr, kSeek);
    }
    uint32_t ifd = be32(header + 4);
    uint8_t nb[2];
    if (ifd < 8 || int64_t(ifd) + 2 > size) {
        return closeBoth(fp, nullptr, kNotTiff);
    }
    if (uint32_t rc = readAt(fp, ifd, nb, 2)) {
        return closeBoth(fp, nullptr, rc);
    }
    uint16_t n = be16(nb);
    int64_t linkPos = int64_t(ifd) + 2 + 12 * int64_t(n);
    if (linkPos + 4 > size) {
        return closeBoth(fp, nullptr, kNotTiff);
    }
    std::vector<uint8_t> entries(size_t(n) * 12);
    uint8_t link[4];
    if (uint32_t rc = readAt(fp, int64_t(ifd) + 2, entries.data(), entries.size())) {
        return closeBoth(fp, nullptr, rc);
    }
    if (uint32_t rc = readAt(fp, linkPos, link, 4)) {
        return closeBoth(fp, nullptr, rc);
    }
    // One image only: a second, still big-endian IFD would be left unreadable.
    if (be32(link) != 0) {
        return closeBoth(fp, nullptr, kNotTiff);
    }
    // Every value outside its entry must lie inside the file before anything changes.
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = entries.data() + size_t(i) * 12;
        uint64_t bytes = uint64_t(be32(e + 4)) * elementSize(be16(e + 2));
        if (bytes > 4 && int64_t(be32(e + 8)) + int64_t(bytes) > size) {
            return closeBoth(fp, nullptr, kNotTiff);
        }
    }

    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* e = entries.data() + size_t(i) * 12;
        uint16_t type = be16(e + 2);
        uint32_t count = be32(e + 4);
        uint32_t esize = elementSize(type);
        reverse(e, 2);
        reverse(e + 2, 2);
        reverse(e + 4, 4);
        uint64_t bytes = uint64_t(count) * esize;
        if (esize == 0) {
            // unknown type: value field kept as read
        } else if (bytes <= 4) {
            if (esize == 2) {
                reverse(e + 8, 2);
                reverse(e + 10, 2);
            } else if (esize == 4) {
                reverse(e + 8, 4);
            }
        } else {
            uint32_t off = be32(e + 8);
            reverse(e + 8, 4);
            if (esize > 1) {
                // Rationals are two 32-bit halves each, doubles one 64-bit value.
                uint32_t width = (type == kTypeRational || type == kTypeSRational) ? 4 : esize;
                std::vector<uint8_t> values(bytes);
                if (uint32_t rc = readAt(fp, off, values.data(), values.size())) {
                    return closeBoth(fp, nullptr, rc);
                }
                for (size_t p = 0; p + width <= values.size(); p += width) {
                    reverse(values.data() + p, width);
                }
                if (uint32_t rc = writeAt(fp, off, values.data(), values.size())) {
                    return closeBoth(fp, nullptr, rc);
                }
            }
        }
        if (uint32_t rc = writeAt(fp, int64_t(ifd) + 2 + 12 * int64_t(i), e, 12)) {
            return closeBoth(fp, nullptr, rc);
        }
    }
    putLe16(nb, n);
    if (uint32_t rc = writeAt(fp, ifd, nb, 2)) {
        return closeBoth(fp, nullptr, rc);
    }
    uint8_t le[8] = {'I', 'I', 0, 0, 0, 0, 0, 0};
    putLe16(le + 2, 42);
    putLe32(le + 4, ifd);
    if (uint32_t rc = writeAt(fp, 0, le, 8)) {
        return closeBoth(fp, nullptr, rc);
    }
    return fclose(fp) == 0 ? kOK : kCloseFirst;
}

} // namespace tifjoin
