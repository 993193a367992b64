/*
 * Inverts pixels of 1-bit lines by looking up each 3 by 3 neighbourhood in a 512-entry table. A
 * line can be filtered only when the one below it is known, so a kernel holds one line back
 * between bands, and a page's first and last lines pass unchanged. BinFilterStart makes the
 * kernels and runs the first band, BinFilterCont runs further bands, and BinFilterEnd writes the
 * held lines and frees the kernels. BinFilter does the whole sequence for one image. When mode
 * bits of both groups are set, two kernels run in a chain, which holds back one line more.
 */
#include "filters/KdiIp/CBinFilter.h"

#include "filters/KdiIp/BinFilterPatterns.h"
#include "frame/LastError.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Ties a mode bit to the table entries it switches. The pointer carries no length, so count must
// match the array it points to.
struct FixedGroup {
    uint32_t bit;
    const uint16_t* indices;
    int count;
};
constexpr FixedGroup kFixedGroups[] = {
    {0x1, bin_patterns::kGroup0x1, 4},     {0x2, bin_patterns::kGroup0x2, 4},
    {0x4, bin_patterns::kGroup0x4, 1},     {0x8, bin_patterns::kGroup0x8, 1},
    {0x100, bin_patterns::kGroup0x100, 4}, {0x200, bin_patterns::kGroup0x200, 4},
};

// SetMode relies on each pattern index belonging to one group only.
constexpr bool groupsDisjoint() {
    bool seen[512] = {};
    for (const FixedGroup& group : kFixedGroups)
        for (int i = 0; i < group.count; ++i) {
            // With a shared index, a later group whose bit is off would clear what an earlier
            // group had set.
            if (seen[group.indices[i]])
                return false;
            seen[group.indices[i]] = true;
        }
    return true;
}
static_assert(groupsDisjoint());

// The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
inline uint32_t bitAt(const unsigned char* line, int32_t x) {
    return (line[x >> 3] >> (7 - (x & 7))) & 1u;
}

// A 1-bit line set whose lines lie inside the block.
bool isBilevel(const tagKDIIMAGEINFO* info) {
    if (info == nullptr)
        return true;
    // The sync must cover the width rounded up to whole bytes, so 10 pixels need at least 2.
    if (info->lBps != 1 || info->lSpp != 1 || info->lWidth <= 0 || info->lSync < (info->lWidth + 7) / 8)
        return false;
    if (info->lHeight <= 0)
        return true;
    // The product is formed in 64 bits so that a large sync and height cannot wrap and pass the
    // test.
    return info->pImg != nullptr && int64_t(info->lSync) * info->lHeight <= int64_t(info->tImageSize);
}

// Lines [first, first + count) of a 1-bit description.
tagKDIIMAGEINFO linesOf(const tagKDIIMAGEINFO& info, int32_t first, int32_t count) {
    // The result shares the pixels of info. The count is cut to the lines left: lines from 9 of a
    // 10-line image give one line however many are asked for, and a negative count gives none.
    tagKDIIMAGEINFO band = info;
    band.lYpos = 0;
    band.lHeight = std::max(0, std::min(info.lHeight - first, count));
    if (band.pImg != nullptr)
        band.pImg += int64_t(first) * info.lSync;
    band.tImageSize = static_cast<uint32_t>(int64_t(band.lHeight) * info.lSync);
    return band;
}

// Gives each kernel of the two-stage mode its own group's bits while the caller's record keeps
// both.
tagBINFILTERINFO masked(const tagBINFILTERINFO& info, uint32_t mask) {
    tagBINFILTERINFO copy = info;
    copy.ulMode &= mask;
    return copy;
}

CBinFilter* first(const tagBINFILTERINFO* info) {
    return static_cast<CBinFilter*>(info->hFilter);
}
CBinFilter* second(const tagBINFILTERINFO* info) {
    return static_cast<CBinFilter*>(info->hFilter2);
}

// One kernel over a band: answers the lines written into dst.
int32_t runKernel(CBinFilter& kernel, tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO request) {
    // Start runs for each band, but it resets the line window only when the kernel has no buffer,
    // so the held lines carry over.
    kernel.Start(dst, src, &request);
    kernel.Rect();
    return kernel.Written();
}

// A private copy of a band's lines for the first stage of the two-stage mode.
struct BandCopy {
    // The first stage filters in place, and this copy keeps the caller's source unchanged.
    // info.pImg points into pixels, so a copied BandCopy would still point at the first object's
    // memory.
    std::vector<unsigned char> pixels;
    tagKDIIMAGEINFO info{};
    BandCopy(const tagKDIIMAGEINFO& model, const tagKDIIMAGEINFO* src, int32_t lines) : info(model) {
        info.lHeight = lines;
        info.tImageSize = static_cast<uint32_t>(int64_t(lines) * model.lSync);
        pixels.assign(info.tImageSize, 0);
        // Without a source the lines stay zero; BinFilterEnd uses that form as room for one held
        // line.
        if (src != nullptr && src->pImg != nullptr && !pixels.empty())
            std::memcpy(pixels.data(), src->pImg, std::min<size_t>(pixels.size(), src->tImageSize));
        info.pImg = pixels.empty() ? nullptr : pixels.data();
    }
};

// Two-stage band: the group-B kernel filters a copy of the source, the group-A
// kernel filters its output into dst; answers the lines written into dst.
int32_t runTwoStage(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info) {
    // Each stage holds one line back: a first band of 10 lines leaves the first kernel as 9 and
    // the second as 8. Later bands of 10 give 10.
    BandCopy copy(*src, src, src->lHeight);
    const int32_t fromB = runKernel(*second(info), &copy.info, &copy.info, masked(*info, kBinModeGroupB));
    tagKDIIMAGEINFO bOut = linesOf(copy.info, 0, fromB);
    return runKernel(*first(info), dst, &bOut, masked(*info, kBinModeGroupA));
}

bool twoStage(const tagBINFILTERINFO* info) {
    return info->hFilter != nullptr && info->hFilter2 != nullptr;
}

} // namespace

// --- CBinFilter --------------------------------------------------------------

void CBinFilter::SetMode(uint32_t mode) {
    m_mode = mode;
    // Each group sets or clears its own entries.
    for (const FixedGroup& group : kFixedGroups)
        for (int i = 0; i < group.count; ++i)
            m_table[group.indices[i]] = (mode & group.bit) != 0 ? 1 : 0;
}

int CBinFilter::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info) {
    m_pDstInfo = dst;
    m_pDst = dst != nullptr ? dst->pImg : nullptr;
    m_pSrc = src != nullptr ? src->pImg : nullptr;
    // The source height must be read before dst->lHeight is set to 0 below, because both pointers
    // can be the same record, as in runTwoStage.
    m_lSrcLeft = src != nullptr && dst != nullptr ? std::max(0, src->lHeight) : 0;
    // Without a source the old sync stays, because emit still needs it to write the held line.
    if (src != nullptr)
        m_lSrcSync = src->lSync;
    if (dst != nullptr)
        m_lDstSync = dst->lSync;
    m_lWritten = 0;
    m_lRoom = dst != nullptr ? std::max(0, dst->lHeight) : 0;
    if (dst != nullptr)
        dst->lHeight = 0;
    if (dst == nullptr || src == nullptr)
        return 1;
    if (info != nullptr)
        m_info = *info;
    // The buffer exists from a page's first band until Finish, so capacity and mode are fixed at
    // the first band and later changes to ulMode have no effect on that page.
    if (m_buffer.empty()) {
        // A new page: previous, current and next line of the larger sync.
        m_lCapacity = std::max(m_lSrcSync, m_lDstSync);
        m_buffer.assign(3 * static_cast<size_t>(m_lCapacity), 0);
        m_pPrev = m_buffer.data();
        m_pCur = m_buffer.data() + m_lCapacity;
        m_pNext = m_buffer.data() + 2 * m_lCapacity;
        m_bHavePrev = m_bHaveCur = false;
        SetMode(m_info.ulMode);
        // The first line passes unchanged and the second becomes the current line.
        for (int i = 0; i < 2 && m_lSrcLeft > 0; ++i)
            Line();
    }
    return 1;
}

void CBinFilter::Line() {
    if (m_lSrcLeft <= 0 || m_pSrc == nullptr)
        return;
    take(m_pSrc);
    m_pSrc += m_lSrcSync;
    --m_lSrcLeft;
}

void CBinFilter::Rect() {
    while (m_lSrcLeft > 0)
        Line();
}

// The held line has no line below it and goes out unfiltered. Dropping the buffer makes the next
// Start begin a new page.
void CBinFilter::Finish() {
    if (m_bHaveCur)
        emit(m_pCur);
    m_bHavePrev = m_bHaveCur = false;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_pPrev = m_pCur = m_pNext = nullptr;
}

// Lines beyond the room recorded by Start are dropped. The destination's lHeight follows the
// count, so it tells the caller how many lines are there.
void CBinFilter::emit(const unsigned char* line) {
    if (m_pDst == nullptr || m_lWritten >= m_lRoom)
        return;
    unsigned char* out = m_pDst + int64_t(m_lWritten) * m_lDstSync;
    if (out != line)
        std::memmove(out, line, static_cast<size_t>(std::min(m_lSrcSync, m_lDstSync)));
    ++m_lWritten;
    if (m_pDstInfo != nullptr)
        m_pDstInfo->lHeight = m_lWritten;
}

// The first line of a page is written at once, the second is held, and from the third on each line
// taken lets the one before it be filtered and written.
void CBinFilter::take(const unsigned char* line) {
    const size_t bytes = static_cast<size_t>(std::min(m_lSrcSync, m_lCapacity));
    if (!m_bHavePrev) {
        std::memcpy(m_pPrev, line, bytes);
        m_bHavePrev = true;
        emit(m_pPrev);
        return;
    }
    if (!m_bHaveCur) {
        std::memcpy(m_pCur, line, bytes);
        m_bHaveCur = true;
        return;
    }
    if (m_pDst == nullptr || m_lWritten >= m_lRoom)
        return;
    // The next line is copied first: the line written (one line late) may be
    // the very line being read when a band is filtered in place.
    std::memcpy(m_pNext, line, bytes);
    unsigned char* out = m_pDst + int64_t(m_lWritten) * m_lDstSync;
    FilterLine(out, m_pPrev, m_pCur, m_pNext);
    ++m_lWritten;
    if (m_pDstInfo != nullptr)
        m_pDstInfo->lHeight = m_lWritten;
    // CBinFilter lets the next line see the result of this one, so the output is copied back as
    // the line above. CBinFilter2 decides from the unfiltered line, where swapping pointers is
    // enough.
    if (AboveIsFiltered())
        std::memcpy(m_pPrev, out, static_cast<size_t>(std::min(m_lDstSync, m_lCapacity)));
    else
        std::swap(m_pPrev, m_pCur);
    // The line just read becomes the current one, and the freed buffer takes the next.
    std::swap(m_pCur, m_pNext);
}

// The index holds the row above in bits 8 to 6, the current row in 5 to 3 and the row below in 2
// to 0, left pixel highest. A lone black pixel thus has index 16, and a set entry there would
// clear it.
void CBinFilter::filterWindow(unsigned char* out, const unsigned char* prev, const unsigned char* cur,
                              const unsigned char* next, int32_t bytes, bool leftSet,
                              uint8_t lastMask) const {
    const int32_t bits = bytes * 8;
    const unsigned char* rows[3] = {prev, cur, next};
    // Three bits per row: pixels x - 1, x, x + 1.
    uint32_t window[3];
    // Before the first pixel the window needs its left neighbour, taken from leftSet, and the two
    // pixels at 0 and 1.
    for (int r = 0; r < 3; ++r)
        window[r] = (leftSet ? 4u : 0u) | (bitAt(rows[r], 0) << 1) | (bits > 1 ? bitAt(rows[r], 1) : 0u);
    for (int32_t byte = 0; byte < bytes; ++byte) {
        uint8_t flips = 0;
        for (int b = 0; b < 8; ++b) {
            const int32_t x = byte * 8 + b;
            const uint32_t index = (window[0] << 6) | (window[1] << 3) | window[2];
            if (m_table[index] != 0)
                flips |= static_cast<uint8_t>(0x80u >> b);
            // The window for x + 1 needs pixel x + 2 on its right. Past the last bit a 0 comes in,
            // so the outside on the right counts as white whatever leftSet says.
            const int32_t ahead = x + 2;
            for (int r = 0; r < 3; ++r)
                window[r] = ((window[r] << 1) & 7u) | (ahead < bits ? bitAt(rows[r], ahead) : 0u);
        }
        // Keeps padding bits behind the last pixel from being inverted.
        if (byte == bytes - 1)
            flips &= lastMask;
        out[byte] = static_cast<unsigned char>(cur[byte] ^ flips);
    }
}

void CBinFilter::FilterLine(unsigned char* out, const unsigned char* prev, const unsigned char* cur,
                            const unsigned char* next) const {
    // The window may cover fewer bytes than the line has, so the line is copied first and the
    // bytes behind the window pass unchanged.
    const int32_t bytes = std::min(LineBytes(), m_lDstSync);
    if (out != cur)
        std::memcpy(out, cur, static_cast<size_t>(std::min(m_lSrcSync, m_lDstSync)));
    filterWindow(out, prev, cur, next, bytes, LeftOutsideSet(), LastByteMask());
}

// --- CBinFilter2 -------------------------------------------------------------

int CBinFilter2::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info) {
    if (src != nullptr && info != nullptr) {
        m_lWidth = src->lWidth;
        m_lWidthMod8 = src->lWidth % 8;
    }
    // Without a source only the destination for the held line is recorded.
    const int r = CBinFilter::Start(dst, src, info);
    return src != nullptr && dst != nullptr && info != nullptr ? r : 0;
}

void CBinFilter2::SetMode(uint32_t mode) {
    // The table is wiped first, because unlike the base class this form does not clear single
    // groups and an earlier level would remain.
    m_mode = mode;
    std::fill(std::begin(m_table), std::end(m_table), uint8_t{0});
    const uint32_t level = mode & kBinModeGradedLevel;
    // Levels outside 1..6 have no pattern set; such a filter changes nothing.
    if (level < 1 || level > 6)
        return;
    const bin_patterns::PatternSet& set = *bin_patterns::kGradedLevels[level - 1];
    // Without kBinModeGradedAsIs each pattern is entered with its nine pixels inverted, so p = 16
    // sets entry 495 and the set acts on the opposite colour.
    for (int p = 0; p < 512; ++p)
        if (set[p])
            m_table[(mode & kBinModeGradedAsIs) != 0 ? p : (~p & 511)] = 1;
}

int32_t CBinFilter2::LineBytes() const {
    return std::min({m_lSrcSync, m_lDstSync, (m_lWidth + 7) / 8});
}

uint8_t CBinFilter2::LastByteMask() const {
    return bMask_BinFilter2[m_lWidthMod8];
}

// --- handle functions --------------------------------------------------------

int BinFilterStart(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info) {
    IpSetLastError(0);
    if (info == nullptr)
        return 1;
    // Kernels left from an earlier page are deleted here, so hFilter and hFilter2 must be null or
    // valid before the first call.
    ReleaseBinFilterHandle(info);
    info->lLines = 0;
    const uint32_t mode = info->ulMode;
    // The graded bit wins over the group bits. With none of them set no kernel is made, and
    // BinFilterCont copies the lines.
    if ((mode & kBinModeGraded) != 0) {
        auto kernel = std::make_unique<CBinFilter2>();
        info->hFilter = kernel.release();
    } else if ((mode & kBinModeGroupA) != 0 && (mode & kBinModeGroupB) != 0) {
        // Both objects exist before either pointer is handed over, so a failed second allocation
        // frees the first.
        auto b = std::make_unique<CBinFilter>();
        auto a = std::make_unique<CBinFilter>();
        info->hFilter2 = b.release();
        info->hFilter = a.release();
    } else if ((mode & (kBinModeGroupA | kBinModeGroupB)) != 0) {
        auto kernel = std::make_unique<CBinFilter>();
        info->hFilter = kernel.release();
    }
    return BinFilterCont(dst, src, info);
}

int BinFilterCont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info) {
    IpSetLastError(0);
    if (info == nullptr || dst == nullptr || src == nullptr)
        return 1;
    // Without a kernel whole source lines are copied, so the destination sync must not be smaller;
    // a kernel cuts to the smaller sync instead. A refusal shows only in the last-error word.
    if (!isBilevel(dst) || !isBilevel(src) || dst->lHeight < src->lHeight ||
        (first(info) == nullptr && dst->lSync < src->lSync)) {
        IpSetLastError(kLastErrorInvalidParameter);
        return 1;
    }
    int32_t written = std::max(0, src->lHeight);
    if (twoStage(info)) {
        written = runTwoStage(dst, src, info);
    } else if (first(info) != nullptr) {
        written = runKernel(*first(info), dst, src, *info);
    } else if (dst->pImg != src->pImg && written > 0) {
        // No kernel: the lines pass unchanged.
        for (int32_t y = 0; y < written; ++y)
            std::memcpy(dst->pImg + int64_t(y) * dst->lSync, src->pImg + int64_t(y) * src->lSync,
                        static_cast<size_t>(src->lSync));
    }
    // This replaces the room the caller gave, so lHeight must be set again before the next band,
    // or the height test above may refuse it.
    dst->lHeight = written;
    info->lLines += written;
    return 1;
}

int BinFilterEnd(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info) {
    IpSetLastError(0);
    if (info == nullptr)
        return 1;
    if (dst != nullptr && isBilevel(dst) && first(info) != nullptr) {
        // Saved first, because BinFilterCont overwrites lHeight with the lines it wrote.
        const int32_t capacity = std::max(0, dst->lHeight);
        int32_t written = 0;
        if (src != nullptr) {
            BinFilterCont(dst, src, info);
            written = dst->lHeight;
        }
        tagKDIIMAGEINFO whole = *dst;
        whole.lHeight = capacity;
        tagKDIIMAGEINFO rest = linesOf(whole, written, capacity - written);
        int32_t flushed = 0;
        if (twoStage(info)) {
            // The group-B kernel's held line passes through the group-A kernel.
            BandCopy held(*dst, nullptr, 1);
            // Starting without a source only redirects the kernel's output, so that Finish writes
            // its held line into the one-line buffer.
            CBinFilter& b = *second(info);
            b.Start(&held.info, nullptr, static_cast<tagBINFILTERINFO*>(nullptr));
            b.Finish();
            tagKDIIMAGEINFO bOut = linesOf(held.info, 0, b.Written());
            flushed = runKernel(*first(info), &rest, &bOut, masked(*info, kBinModeGroupA));
            // The second kernel has now written the line it held, so its last line belongs behind
            // that one.
            rest = linesOf(whole, written + flushed, capacity - written - flushed);
        }
        first(info)->Start(&rest, nullptr, static_cast<tagBINFILTERINFO*>(nullptr));
        first(info)->Finish();
        // Start set the count back to zero, so this adds just the line from Finish.
        flushed += first(info)->Written();
        info->lLines += flushed;
        dst->lHeight = written + flushed;
    } else if (dst != nullptr && src != nullptr) {
        BinFilterCont(dst, src, info);
    }
    ReleaseBinFilterHandle(info);
    return 1;
}

void ReleaseBinFilterHandle(tagBINFILTERINFO* info) {
    IpSetLastError(0);
    if (info == nullptr)
        return;
    // The virtual destructor lets a CBinFilter2 be deleted through the base pointer; deleting null
    // does nothing.
    delete first(info);
    delete second(info);
    info->hFilter = nullptr;
    info->hFilter2 = nullptr;
}

int BinFilter(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info) {
    if (dst == nullptr || src == nullptr || info == nullptr)
        return 0;
    // Working on a copy keeps dst->lHeight as the room, and keeps src->lHeight intact when both
    // pointers are one record.
    tagKDIIMAGEINFO work = *dst;
    BinFilterStart(&work, src, info);
    const int32_t n = src->lHeight;
    const int32_t k = work.lHeight;
    if (IpGetLastError() == 0 && n > k) {
        tagKDIIMAGEINFO rest = linesOf(*dst, k, std::min(dst->lHeight, n) - k);
        BinFilterEnd(&rest, nullptr, info);
    }
    dst->lHeight = n;
    ReleaseBinFilterHandle(info);
    return 0;
}
