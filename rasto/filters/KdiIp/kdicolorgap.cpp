/*
 * Turns gray the short colour fringes that run down a pixel column between gray pixels.
 * ColorGapCorrect makes the kernel on the first call, keeps it in the caller's record between
 * bands and drops it after the last. Each line is copied into a 16-row ring and classed; Search
 * follows the run of each column and marks its rows in a map of 16 rows. A line's marks are final
 * 12 lines later, when SideCheck cleans them, and Correct also needs the row below, so output
 * waits 13 lines.
 */
#include "filters/KdiIp/kdicolorgap.h"

#include "frame/KdiImageLayout.h"
#include "geometry/KdiIp/Img.h"

#include <cstring>
#include <new>

using Kdi::Rasto::kdiHoldsPixels;
using Kdi::Rasto::kdiLine;

namespace {

// A run's start row may lie this many rows above the current one before it
// is closed and a new one begun.
constexpr int32_t kMaxRunRows = 12;

// New index fields (high to low) per light-order type: 0 = first, 1 = second, 2 = third.
constexpr int kLightOrders[6][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {2, 0, 1}, {0, 2, 1}, {1, 2, 0}};

int32_t wrap(int32_t row) {
    return (row % CKdiColorGap::kRing + CKdiColorGap::kRing) % CKdiColorGap::kRing;
}

bool colourLines(const tagKDIIMAGEINFO& image) {
    return image.lBps == 8 && image.lSpp == 3 && image.ulRGBOrder == 0;
}

} // namespace

struct CKdiColorGap::WorkImages {
    std::unique_ptr<::CImg> m_BuffImg;
    std::unique_ptr<::CImg> m_ColorGapMap;
};

// Both are defined here because the unique_ptr needs the complete WorkImages type to destroy it.
CKdiColorGap::CKdiColorGap() = default;
CKdiColorGap::~CKdiColorGap() = default;

unsigned char* CKdiColorGap::ringLine(int32_t row) const {
    return m_work->m_BuffImg->img() + int64_t(row) * m_work->m_BuffImg->sync();
}

uint8_t* CKdiColorGap::markRow(int32_t row) const {
    return m_work->m_ColorGapMap->img() + int64_t(row) * m_work->m_ColorGapMap->sync();
}

void CKdiColorGap::LoadTable(const tagKDIIMAGEINFO& src, const COLORGAPINFO& info) {
    // A ready class map counts only without a parameter block and is used as it stands; the light
    // order is applied to built and fallback tables alone.
    if (info.pGapParam == nullptr && info.pByteColorMap != nullptr &&
        info.ulByteColorMapSize == kColorTableSize) {
        std::memcpy(m_pByteTable.data(), info.pByteColorMap, kColorTableSize);
    } else {
        CBuildDefColorGapMap builder;
        builder.Init(src.lYResolution, info.pGapParam);
        if (!builder.OutputTable(m_pByteTable.data(), kColorTableSize))
            std::memcpy(m_pByteTable.data(), ByteColorMap(), kColorTableSize);
        if (info.ulSize >= kColorGapInfoSize && info.ulLightOrder != 0 && info.ulLightOrder < 6) {
            // Entries are read from a copy because a target index may be one not yet moved. Type 2
            // swaps the upper two fields, so the class of (1, 2, 3) goes to (2, 1, 3).
            const std::vector<uint8_t> copy = m_pByteTable;
            const int* order = kLightOrders[info.ulLightOrder];
            for (uint32_t i = 0; i < kColorTableSize; ++i) {
                const uint32_t fields[3] = {(i >> 10) & 31, (i >> 5) & 31, i & 31};
                m_pByteTable[fields[order[0]] << 10 | fields[order[1]] << 5 | fields[order[2]]] = copy[i];
            }
        }
    }
    if (info.pJudgeMap != nullptr && info.ulJudgeMapSize == kJudgeTableSize)
        std::memcpy(m_pJudgeTable.data(), info.pJudgeMap, kJudgeTableSize);
    else
        std::memcpy(m_pJudgeTable.data(), ColorGapBoolMap(), kJudgeTableSize);
}

int32_t CKdiColorGap::Init(const tagKDIIMAGEINFO& src, const COLORGAPINFO& info) {
    try {
        m_width = src.lWidth;
        m_pByteTable.assign(kColorTableSize, 0);
        m_pJudgeTable.assign(kJudgeTableSize, 0);
        m_PreLineInfo.assign(size_t(m_width), tagPRELINEINFO{0, -1, false});
    } catch (const std::bad_alloc&) {
        return kColorGapNoMemory;
    }
    m_work.reset(new (std::nothrow) WorkImages);
    if (!m_work)
        return kColorGapNoMemory;
    ::CImg::tagIMGSET ring{nullptr, src.lWidth, kRing, src.lSync, src.lXResolution, src.lYResolution, 24, 0};
    m_work->m_BuffImg.reset(::CImg::Create(ring));
    ::CImg::tagIMGSET marks{nullptr, src.lWidth, kRing, src.lWidth, src.lXResolution, src.lYResolution, 8, 0};
    m_work->m_ColorGapMap.reset(::CImg::Create(marks));
    ::CImg* buff = m_work->m_BuffImg.get();
    ::CImg* map = m_work->m_ColorGapMap.get();
    if (buff == nullptr || map == nullptr)
        return kColorGapNoMemory;
    // Create leaves the blocks as allocated.
    std::memset(buff->img(), 0, size_t(buff->sync()) * kRing);
    // Search does not clear row 0 on the first round, and row 15 serves as the row above the first
    // line, so both must start at zero.
    std::memset(map->img(), 0, size_t(map->sync()) * kRing);
    LoadTable(src, info);
    m_count = 0;
    return kColorGapDone;
}

void CKdiColorGap::FirstProcess(const unsigned char* line) {
    std::memcpy(ringLine(0), line, size_t(m_width) * 3);
    for (int32_t x = 0; x < m_width; ++x) {
        const unsigned char* p = line + 3 * x;
        m_PreLineInfo[x] = {m_pByteTable[ColorToWord(p[0], p[1], p[2])], -1, false};
    }
    m_count = 1;
}

void CKdiColorGap::CheckDoubt(int32_t x, int32_t start, int32_t end, bool strong) {
    // Both ends are marked. A run from row 14 to row 2 gives 2 - 14 + 1 = -11, and adding 16 makes
    // 5: rows 14, 15, 0, 1 and 2.
    int32_t n = end - start + 1;
    if (n <= 0)
        n += kRing;
    for (int32_t i = 0; i < n; ++i)
        markRow(wrap(start + i))[x] = strong ? 2 : 1;
}

void CKdiColorGap::Search(int32_t y) {
    std::memset(markRow(y), 0, size_t(m_width));
    const int32_t prevY = wrap(y - 1), candY = wrap(y - kMaxRunRows);
    const unsigned char* line = ringLine(y);
    for (int32_t x = 0; x < m_width; ++x) {
        tagPRELINEINFO& s = m_PreLineInfo[x];
        const unsigned char* p = line + 3 * x;
        const uint8_t cur = m_pByteTable[ColorToWord(p[0], p[1], p[2])];
        const uint8_t prev = s.btColorDat;
        s.btColorDat = cur;
        if (m_pJudgeTable[prev * 32u + cur] == 0) {
            s.lStartY = -1;
            continue;
        }
        if ((cur & kLevelBits) == 0)
            s.bStrong = true;
        if (cur & kGrayClass) {
            if (s.lStartY != -1) {
                CheckDoubt(x, s.lStartY, y, s.bStrong);
                s.lStartY = -1;
            }
        } else if (s.lStartY == candY) {
            // A run that has reached 13 rows is closed and a new one starts here.
            CheckDoubt(x, candY, y, s.bStrong);
            // The start may not fall further back, because the marks of older lines have been
            // cleaned and their output may be written. The strong flag carries over to the new
            // run.
            s.lStartY = y;
        } else if (s.lStartY == -1 && (prev & kGrayClass)) {
            s.bStrong = (cur & prev & kLevelBits) == 0;
            s.lStartY = prevY;
        }
    }
}

// Walks the row either inside or outside a marked stretch. Two marks together or around a
// one-pixel hole begin a stretch, and two clear pixels end it: 0 1 0 1 0 0 becomes 0 1 1 1 0 0,
// and 0 1 0 0 becomes all zero. Column 0 sets the first state and is left unchanged.
void CKdiColorGap::SideCheck(uint8_t* b, int32_t w) {
    bool marked = w > 0 && b[0] != 0;
    int32_t i = 1;
    while (i < w - 1) {
        if ((b[i] != 0) == marked) {
            i += 1;
        } else if (marked) {
            if (b[i + 1] != 0)
                b[i] = 1; // a one-pixel hole is filled
            else
                marked = false;
            i += 2;
        } else if (b[i + 1] != 0) {
            marked = true;
            i += 2;
        } else if (i >= w - 2) {
            b[i] = 0;
            break;
        } else {
            if (b[i + 2] != 0) {
                b[i + 1] = 1;
                marked = true;
            } else {
                b[i] = 0; // a lone mark is removed
            }
            i += 3;
        }
    }
    if (!marked && w > 0)
        b[w - 1] = 0;
}

void CKdiColorGap::Correct(int32_t row, unsigned char* out) {
    const uint8_t* m = markRow(row);
    const uint8_t* above = markRow(wrap(row - 1));
    const uint8_t* below = markRow(wrap(row + 1));
    const unsigned char* in = ringLine(row);
    if (out != in)
        std::memcpy(out, in, size_t(m_width) * 3);
    for (int32_t x = 0; x < m_width; ++x) {
        // A mark also works on the rows above and below it, which is why the row below must have
        // been cleaned first.
        if (m[x] == 0 && above[x] == 0 && below[x] == 0)
            continue;
        unsigned char* p = out + 3 * x;
        const auto v = static_cast<unsigned char>((p[0] + 2 * p[1] + p[2]) >> 2);
        p[0] = p[1] = p[2] = v;
    }
}

void CKdiColorGap::takeLine(const unsigned char* line) {
    if (m_count == 0) {
        FirstProcess(line);
        return;
    }
    const int32_t k = m_count;
    // Search reads the line from the ring, so the copy comes first. SideCheck must follow Search,
    // which can still mark the row 12 lines up.
    std::memcpy(ringLine(wrap(k)), line, size_t(m_width) * 3);
    Search(wrap(k));
    if (k >= kMaxRunRows)
        SideCheck(markRow(wrap(k - kMaxRunRows)), m_width);
    ++m_count;
}

void CKdiColorGap::Process(const tagKDIIMAGEINFO& src, int32_t from, tagKDIIMAGEINFO& dst, int32_t& written) {
    for (int32_t y = from; y < src.lHeight; ++y) {
        takeLine(kdiLine(src, y, 0));
        const int32_t k = m_count - 1;
        // The source line is in the ring before anything is written, so output may land on it.
        // Twenty lines in a first call give 7 lines out and leave 13 held.
        if (k >= kColorGapDelayLines && written < dst.lHeight)
            Correct(wrap(k - kColorGapDelayLines), kdiLine(dst, written++, 0));
    }
}

void CKdiColorGap::ProcessLast(tagKDIIMAGEINFO& dst, int32_t& written) {
    // takeLine has cleaned the rows up to line m_count - 13; the last 12, or fewer on a short
    // page, are cleaned here. Runs still open at the end stay unmarked.
    for (int32_t line = std::max(0, m_count - kMaxRunRows); line < m_count; ++line)
        SideCheck(markRow(wrap(line)), m_width);
    // The row under the last line may hold marks from 16 lines before, and Correct reads it.
    std::memset(markRow(wrap(m_count)), 0, size_t(m_width));
    for (int32_t line = m_count - held(); line < m_count && written < dst.lHeight; ++line)
        Correct(wrap(line), kdiLine(dst, written++, 0));
}

void ReleaseColorGapHandle(COLORGAPINFO* info) {
    if (info == nullptr)
        return;
    delete static_cast<CKdiColorGap*>(info->hColorGap);
    info->hColorGap = nullptr;
}

int32_t ColorGapCorrect(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, COLORGAPINFO* info) {
    if (dst == nullptr || src == nullptr || info == nullptr || info->ulSize < kColorGapInfoMinSize)
        return kColorGapInvalid;
    auto* kernel = static_cast<CKdiColorGap*>(info->hColorGap);
    const bool created = kernel == nullptr;
    if (created) {
        // Every pixel is read as three consecutive bytes.
        if (!colourLines(*src) || !colourLines(*dst) || src->lWidth <= 0)
            return kColorGapInvalid;
        kernel = new (std::nothrow) CKdiColorGap;
        if (kernel == nullptr)
            return kColorGapNoMemory;
        if (kernel->Init(*src, *info) != kColorGapDone) {
            delete kernel;
            return kColorGapNoMemory;
        }
        info->lDelayLines = kColorGapDelayLines;
    }
    // Only a kernel made by this call is deleted; one from an earlier call stays in the handle for
    // the caller to release.
    auto fail = [&](int32_t code) {
        if (created)
            delete kernel;
        return code;
    };
    const bool srcOk =
        src->lHeight == 0 || (kdiHoldsPixels(*src) && colourLines(*src) && src->lWidth == kernel->width());
    const bool dstOk =
        dst->lHeight == 0 || (kdiHoldsPixels(*dst) && colourLines(*dst) && dst->lWidth == kernel->width());
    if (!srcOk || !dstOk || src->lHeight < 0 || dst->lHeight < 0)
        return fail(kColorGapInvalid);

    int32_t written = 0;
    if (created && info->bLast && src->lHeight >= CKdiColorGap::kRing) {
        // A whole page in one call, corrected in place in the destination.
        if (src->lWidth != dst->lWidth || src->lHeight != dst->lHeight)
            return fail(kColorGapNoMemory);
        if (src->pImg != dst->pImg) {
            const size_t bytes = size_t(std::min(src->lSync, dst->lSync));
            for (int32_t y = 0; y < src->lHeight; ++y)
                std::memcpy(kdiLine(*dst, y, 0), kdiLine(*src, y, 0), bytes);
        }
        kernel->Process(*dst, 0, *dst, written);
        kernel->ProcessLast(*dst, written);
        delete kernel;
        info->hColorGap = nullptr;
        dst->lHeight = written;
        return kColorGapDone;
    }
    kernel->Process(*src, 0, *dst, written);
    // Stored before the last-band check, so that when the room is short the kernel and its held
    // lines stay with the caller.
    info->hColorGap = kernel;
    if (info->bLast) {
        if (dst->lHeight < written + kernel->held()) {
            dst->lHeight = written;
            return kColorGapInvalid;
        }
        kernel->ProcessLast(*dst, written);
        ReleaseColorGapHandle(info);
    }
    dst->lHeight = written;
    return kColorGapDone;
}
