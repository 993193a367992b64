// Multi-page TIFF assembly in place, with plain file streams: a big-endian
// one-page TIFF made little-endian, one little-endian TIFF appended to
// another, and the walk of the IFD chain.  Results are the codes below.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tifjoin {

constexpr uint32_t kOK = 0;
constexpr uint32_t kNotTiff = 1;    // not a TIFF of the expected byte order, or a broken IFD chain
constexpr uint32_t kOpenFirst = 2;  // the first (or only) file cannot be opened
constexpr uint32_t kOpenSecond = 3; // the second file cannot be opened
constexpr uint32_t kSeek = 4;
constexpr uint32_t kRead = 6;
constexpr uint32_t kWrite = 8;
constexpr uint32_t kCloseFirst = 10;
constexpr uint32_t kCloseSecond = 11;
// The joined file would pass 4 GiB, beyond what 32-bit TIFF offsets reach;
// nothing was changed.
constexpr uint32_t kTooLarge = 12;

constexpr uint32_t kAllLinks = 0xFFFFFFFF;

// Host byte order: 0x4949 little-endian, 0x4D4D big-endian; set on entry by
// ConcatTiff and ConvertII.
extern uint32_t MyEndian;

// Size of an open stream (seeks to its end); -1 when that fails.
int64_t GetFileSize(FILE* fp);

// Follows `*count` links of the IFD chain from the header's (link 1), or the
// whole chain for kAllLinks, which leaves the number of IFDs in `*count`.
// `*next` is the offset the last link followed holds, `*pos` where that link
// is; `*size` the file's size.  kNotTiff when the file is not little-endian
// or the chain ends before `*count` links.
uint32_t SearchLinkPos(FILE* fp, uint32_t* count, uint32_t* next, int64_t* pos, int64_t* size);

// Appends the little-endian TIFF `addition` to `base`, so that base holds
// the pages of both.
uint32_t ConcatTiff(const char* base, const char* addition);

// Rewrites a big-endian one-page TIFF as little-endian (header and first
// IFD; samples of at most 8 bits need no change).  A little-endian file is
// left as it is.
uint32_t ConvertII(const char* path);

} // namespace tifjoin
