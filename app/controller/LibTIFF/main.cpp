// Our own code, not the TIFF library of that name: the folder and file name
// are the ones the application's design gives its TIFF page library.  Every
// page after the first of a multi-page file is written on its own, made
// little-endian and appended here.  Offsets read from a file are checked
// against its size and the chains are bounded, so a damaged file gives an
// error code, never a wild write; a join that fails leaves the base file as
// it was.
#include "app/controller/LibTIFF/tifjoin.h"

#include "platform/foundation/ByteOrder.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

using qx::bytes::getBe16;
using qx::bytes::getBe32;
using qx::bytes::getLe16;
using qx::bytes::getLe32;
using qx::bytes::putLe16;
using qx::bytes::putLe32;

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
            putLe32(p, getLe32(p) + shift);
            continue;
        }
        uint32_t v = getLe16(p) + shift;
        if (v > 0xFFFF) {
            return false;
        }
        putLe16(p, static_cast<uint16_t>(v));
    }
    return true;
}

// A change to the copy of the addition: `bytes` replace the copy's bytes at
// `at` (an offset in the addition).
struct Patch {
    int64_t at = 0;
    std::vector<uint8_t> bytes;
};

// The offsets of `count` elements of `esize` bytes (2 or 4) at `off` in the
// addition, moved by `shift`.
uint32_t planArray(FILE* fp, int64_t off, uint32_t count, uint32_t esize, uint32_t shift, int64_t size,
                   std::vector<Patch>* patches) {
    uint64_t bytes = uint64_t(count) * esize;
    if (off + int64_t(bytes) > size) {
        return kNotTiff;
    }
    Patch patch{off, std::vector<uint8_t>(bytes)};
    if (uint32_t rc = readAt(fp, off, patch.bytes.data(), patch.bytes.size())) {
        return rc;
    }
    if (!shiftElements(patch.bytes.data(), count, esize, shift)) {
        return kNotTiff;
    }
    patches->push_back(std::move(patch));
    return kOK;
}

// Moves one entry of the addition's IFD by `shift`: every value that is a
// file offset.  Offsets held inside the entry (a SHORT pair, one LONG) are
// moved as elements of their own width.
uint32_t planEntry(FILE* fp, int64_t entryPos, const uint8_t* entry, uint32_t shift, int64_t size,
                   std::vector<Patch>* patches) {
    Patch patch{entryPos, std::vector<uint8_t>(entry, entry + 12)};
    uint8_t* e = patch.bytes.data();
    uint16_t tag = getLe16(e);
    uint16_t type = getLe16(e + 2);
    uint32_t count = getLe32(e + 4);
    uint32_t esize = elementSize(type);
    if (esize == 0) {
        return kOK;
    }
    bool inEntry = uint64_t(count) * esize <= 4;
    bool offsetValues = tag == kTagStripOffsets || tag == kTagJPEGInterchangeFormat ||
                        tag == kTagJPEGQTables || tag == kTagJPEGDCTables || tag == kTagJPEGACTables;
    // Byte counts and sample widths are no offsets: like any other tag, only
    // their value field moves, and only when it points outside the entry.
    if (offsetValues && (esize == 2 || esize == 4)) {
        if (inEntry) {
            if (!shiftElements(e + 8, count, esize, shift)) {
                return kNotTiff;
            }
        } else {
            if (uint32_t rc = planArray(fp, getLe32(e + 8), count, esize, shift, size, patches)) {
                return rc;
            }
            putLe32(e + 8, getLe32(e + 8) + shift);
        }
    } else if (!inEntry) {
        putLe32(e + 8, getLe32(e + 8) + shift);
    } else {
        return kOK;
    }
    patches->push_back(std::move(patch));
    return kOK;
}

// Every change the copy of the addition needs, worked out before the base
// is touched: the links and the offset values of each of its IFDs moved by
// `shift`.  `*first` is the addition's first IFD.  Two changes to the same
// bytes (offsets shared between IFDs) would move them twice: kNotTiff.
uint32_t planShift(FILE* fp, int64_t size, uint32_t shift, uint32_t* first, std::vector<Patch>* patches) {
    uint8_t lb[4];
    if (uint32_t rc = readAt(fp, 4, lb, 4)) {
        return rc;
    }
    *first = getLe32(lb);
    std::unordered_set<uint32_t> visited;
    for (uint32_t ifd = *first; ifd != 0;) {
        if (ifd < 8 || int64_t(ifd) + 2 > size || !visited.insert(ifd).second || visited.size() > kMaxIfds) {
            return kNotTiff;
        }
        uint8_t nb[2];
        if (uint32_t rc = readAt(fp, ifd, nb, 2)) {
            return rc;
        }
        const uint16_t n = getLe16(nb);
        const int64_t link = int64_t(ifd) + 2 + 12 * int64_t(n);
        if (link + 4 > size) {
            return kNotTiff;
        }
        std::vector<uint8_t> entries(size_t(n) * 12 + 4);
        if (uint32_t rc = readAt(fp, int64_t(ifd) + 2, entries.data(), entries.size())) {
            return rc;
        }
        for (uint16_t i = 0; i < n; ++i) {
            if (uint32_t rc = planEntry(fp, int64_t(ifd) + 2 + 12 * int64_t(i),
                                        entries.data() + size_t(i) * 12, shift, size, patches)) {
                return rc;
            }
        }
        ifd = getLe32(entries.data() + size_t(n) * 12);
        if (ifd != 0) {
            Patch next{link, std::vector<uint8_t>(4)};
            putLe32(next.bytes.data(), ifd + shift);
            patches->push_back(std::move(next));
        }
    }
    std::sort(patches->begin(), patches->end(), [](const Patch& x, const Patch& y) { return x.at < y.at; });
    for (size_t i = 1; i < patches->size(); ++i) {
        const Patch& before = (*patches)[i - 1];
        if (before.at + int64_t(before.bytes.size()) > (*patches)[i].at) {
            return kNotTiff;
        }
    }
    return kOK;
}

// Writes all of `n` bytes at `off` of the descriptor.
uint32_t writeAllAt(int fd, int64_t off, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(off));
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return kWrite;
        }
        p += w;
        n -= size_t(w);
        off += w;
    }
    return kOK;
}

// Appends the addition to the base at `baseSize`, with the patches (sorted,
// apart) applied on the way.
uint32_t appendPatched(int fd, int64_t baseSize, FILE* a, int64_t addSize,
                       const std::vector<Patch>& patches) {
    if (fseeko(a, 0, SEEK_SET) != 0) {
        return kSeek;
    }
    std::array<uint8_t, kCopyPiece> piece;
    auto patch = patches.begin();
    for (int64_t at = 0; at < addSize;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(addSize - at, kCopyPiece));
        if (fread(piece.data(), n, 1, a) != 1) {
            return kRead;
        }
        // A patch may begin in an earlier piece and go on into this one.
        while (patch != patches.end() && patch->at + int64_t(patch->bytes.size()) <= at) {
            ++patch;
        }
        for (auto p = patch; p != patches.end() && p->at < at + int64_t(n); ++p) {
            const int64_t from = std::max(p->at, at);
            const int64_t to = std::min(p->at + int64_t(p->bytes.size()), at + int64_t(n));
            std::copy(p->bytes.begin() + (from - p->at), p->bytes.begin() + (to - p->at),
                      piece.begin() + (from - at));
        }
        if (uint32_t rc = writeAllAt(fd, baseSize + at, piece.data(), n)) {
            return rc;
        }
        at += int64_t(n);
    }
    return kOK;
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
            link = int64_t(off) + 2 + 12 * int64_t(getLe16(n));
            if (link + 4 > fileSize) {
                return kNotTiff;
            }
        }
        uint8_t b[4];
        if (uint32_t rc = readAt(fp, link, b, 4)) {
            return rc;
        }
        off = getLe32(b);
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
    // Everything about the addition is checked, and every change worked
    // out, before the base changes at all.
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
    uint32_t first = 0;
    std::vector<Patch> patches;
    if (uint32_t rc = planShift(a, addSize, shift, &first, &patches)) {
        return closeBoth(b, a, rc);
    }
    uint8_t oldLink[4];
    if (uint32_t rc = readAt(b, lastLink, oldLink, 4)) {
        return closeBoth(b, a, rc);
    }

    // The copy goes past the base's end first; the base's last link, the
    // one change inside the old file, comes last.  Written through the
    // descriptor, so that a failure leaves nothing buffered to undo.
    const int fd = fileno(b);
    uint8_t newLink[4];
    putLe32(newLink, first + shift);
    uint32_t rc = appendPatched(fd, baseSize, a, addSize, patches);
    if (rc == kOK) {
        rc = writeAllAt(fd, lastLink, newLink, 4);
    }
    if (rc != kOK) {
        // Back to the base as it was: its length and its last link.
        if (::ftruncate(fd, static_cast<off_t>(baseSize)) != 0 ||
            writeAllAt(fd, lastLink, oldLink, 4) != kOK) {
            rc = kWrite;
        }
    }
    return closeBoth(b, a, rc);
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
    uint32_t ifd = getBe32(header + 4);
    uint8_t nb[2];
    if (ifd < 8 || int64_t(ifd) + 2 > size) {
        return closeBoth(fp, nullptr, kNotTiff);
    }
    if (uint32_t rc = readAt(fp, ifd, nb, 2)) {
        return closeBoth(fp, nullptr, rc);
    }
    uint16_t n = getBe16(nb);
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
    if (getBe32(link) != 0) {
        return closeBoth(fp, nullptr, kNotTiff);
    }
    // Every value outside its entry must lie inside the file before anything changes.
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = entries.data() + size_t(i) * 12;
        uint64_t bytes = uint64_t(getBe32(e + 4)) * elementSize(getBe16(e + 2));
        if (bytes > 4 && int64_t(getBe32(e + 8)) + int64_t(bytes) > size) {
            return closeBoth(fp, nullptr, kNotTiff);
        }
    }

    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* e = entries.data() + size_t(i) * 12;
        uint16_t type = getBe16(e + 2);
        uint32_t count = getBe32(e + 4);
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
            uint32_t off = getBe32(e + 8);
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
