/*
 * Turns brightness differences between neighbouring pixels into edge counts per block, and those
 * counts into one resolution. The exported function does this in a single call or as start, lines,
 * result and release, with the handle in the caller's record keeping the state between bands. Each
 * measured line is compared along itself and then with the line before it, both through the same
 * edge counter. The result can be read once the lines inside the margins are all measured, and the
 * most demanding block decides it.
 */
#include "analysis/KdiIp/DetectResolution.h"
#include "frame/AnswerCode.h"

#include "analysis/KdiIp/AnalysisPage.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace Kdi::Rasto::Analysis;

namespace {

constexpr int32_t kDefaultThreshold = 30;
constexpr int32_t kDefaultRatio = 1536;
constexpr int32_t kDefaultBlockMm = 60;
constexpr int32_t kLowestResolution = 150;

} // namespace

// Clears the object first and again on later failures, so a failed call leaves the width at 0,
// which Process refuses.
int CDetectResolution::Init(const tagDETECT_RESOLUTION_INFO* info) {
    UnInit();
    if (info == nullptr)
        return kDetectResInvalid;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    // Shorter records end before the margin fields, so margins are read only at the full size and
    // otherwise stay 0.
    if (info->ulSize >= kDetectResolutionInfoSize) {
        left = std::max(info->lLeftMargin, 0);
        right = std::max(info->lRightMargin, 0);
        top = std::max(info->lTopMargin, 0);
        bottom = std::max(info->lBottomMargin, 0);
    }
    // The 64-bit subtraction keeps large margins from overflowing; margins that leave no column or
    // no line are refused.
    const int64_t w = int64_t(info->lWidth) - left - right, h = int64_t(info->lHeight) - top - bottom;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return kDetectResInvalid;
    if (info->lXResolution <= 0 || info->lYResolution <= 0)
        return kDetectResInvalid;
    m_width = int32_t(w);
    m_height = int32_t(h);
    m_xres = info->lXResolution;
    m_yres = info->lYResolution;
    m_threshold = info->lEdgeThreshold > 0 ? info->lEdgeThreshold : kDefaultThreshold;
    m_ratio = info->lEdgeRatio > 0 ? info->lEdgeRatio : kDefaultRatio;
    m_left = left;
    m_skipTop = top;
    m_remaining = m_height;
    if (!tryAssign(m_line, size_t(m_width), uint8_t{0}) || !tryAssign(m_columns, size_t(m_width))) {
        UnInit();
        return kDetectResNoMemory;
    }
    if (const int r = UnitInit(info->lBlockSize > 0 ? info->lBlockSize : kDefaultBlockMm); r != 0) {
        UnInit();
        return r;
    }
    return 0;
}

// Converts the block edge to pixels and stretches it so that whole blocks fill the page. At 300
// dots per inch 60 mm gives 60 * 300 * 1000 / 25400 = 708 pixels; a width of 2480 then holds 3
// blocks of 826 columns.
int CDetectResolution::UnitInit(int32_t blockMm) {
    const int64_t bw = int64_t(blockMm) * m_xres * 1000 / 25400;
    const int64_t bh = int64_t(blockMm) * m_yres * 1000 / 25400;
    if (bw <= 0 || bh <= 0 || bw > INT32_MAX || bh > INT32_MAX)
        return kDetectResInvalid;
    const auto split = [](int64_t block, int32_t extent, int32_t& count, int32_t& per) {
        // A page smaller than the block gets one block that keeps its nominal size, so CalcResult
        // still scales its edge limit to the full block area.
        if (block > extent) {
            count = 1;
            per = int32_t(block);
            return;
        }
        count = int32_t(extent / block);
        if (count < 2)
            count = 1;
        per = extent / count;
    };
    split(bw, m_width, m_blockColumns, m_columnsPerBlock);
    split(bh, m_height, m_blockRows, m_linesPerBlock);
    const size_t blocks = size_t(m_blockColumns) * size_t(m_blockRows);
    for (std::vector<Counts>& b : m_blocks)
        if (!tryAssign(b, blocks))
            return kDetectResNoMemory;
    return 0;
}

// Zeroing the height matters as well: with no lines remaining, AllLinesMeasured would otherwise
// report a finished page.
void CDetectResolution::UnInit() {
    m_width = m_height = m_remaining = m_measured = 0;
    m_havePrevious = false;
    m_line.clear();
    m_columns.clear();
    m_blocks[0].clear();
    m_blocks[1].clear();
    m_total[0] = m_total[1] = 0;
    m_blockRow = m_lineInBlock = 0;
}

// Sorts one difference into rising, falling or flat; a difference equal to the threshold is still
// flat. With threshold 30, the values 200, 50, 200 after an earlier edge make a falling and a
// rising edge one step apart, a one-pixel feature.
void CDetectResolution::step(EdgeState& s, int32_t d, Counts& c) const {
    uint8_t now;
    if (d > m_threshold) {
        now = 1;
    } else if (d < -m_threshold) {
        now = 2;
    } else {
        // Flat steps only lengthen the distance, which stops at the maximum instead of
        // overflowing.
        if (s.dist < INT32_MAX)
            ++s.dist;
        return;
    }
    if (s.dir == 0) {
        // The first edge keeps the flat steps before it as its distance.
        ++c.E;
        s.dir = now;
        return;
    }
    // Distance 1 means the previous step was an edge too. In the same direction it is a ramp,
    // counted once however many steps it takes; in the other direction it closes a one-pixel
    // feature, which also counts in P2.
    if (s.dist == 1) {
        if (now == s.dir)
            return; // the same edge goes on
        ++c.E;
        ++c.P1;
        ++c.P2;
    } else if (s.dist == 2) {
        ++c.E;
        ++c.P2;
    } else {
        ++c.E;
    }
    s.dist = 1;
    s.dir = now;
}

void CDetectResolution::addBlock(int direction, int32_t blockColumn, const Counts& c) {
    Counts& b = m_blocks[direction][size_t(m_blockRow) * size_t(m_blockColumns) + size_t(blockColumn)];
    b.E += c.E;
    b.P1 += c.P1;
    b.P2 += c.P2;
    m_total[direction] += c.E;
}

// A block column spans one position more than the block width; the last
// one takes the rest of the line.
void CDetectResolution::LineProcV(const uint8_t* line) {
    // The state starts afresh on each line but runs on across block columns, so a stroke on a
    // block boundary keeps its width and is credited to the block where its second edge falls.
    EdgeState s;
    const int64_t positions = int64_t(m_width) - 1;
    for (int32_t bc = 0; bc < m_blockColumns; ++bc) {
        const int64_t first = int64_t(bc) * (m_columnsPerBlock + 1);
        const int64_t end =
            bc + 1 == m_blockColumns ? positions : std::min(positions, first + m_columnsPerBlock + 1);
        Counts c;
        for (int64_t i = first; i < end; ++i)
            step(s, int32_t(line[i + 1]) - line[i], c);
        addBlock(0, bc, c);
    }
}

// Works like LineProcV but down the page: each column has its own edge state, which lives on
// between lines and between bands.
void CDetectResolution::LineProcS(const uint8_t* line) {
    for (int32_t bc = 0; bc < m_blockColumns; ++bc) {
        const int64_t first = int64_t(bc) * (m_columnsPerBlock + 1);
        const int64_t end =
            bc + 1 == m_blockColumns ? m_width : std::min<int64_t>(m_width, first + m_columnsPerBlock + 1);
        Counts c;
        for (int64_t x = first; x < end; ++x)
            step(m_columns[size_t(x)], int32_t(line[x]) - m_line[size_t(x)], c);
        addBlock(1, bc, c);
    }
}

// Lines must arrive from top to bottom. The top margin is used up first, and lines after the
// measured height are ignored, which is how the bottom margin drops out.
void CDetectResolution::LineProc(const uint8_t* line) {
    if (m_skipTop > 0) {
        --m_skipTop;
        return;
    }
    if (m_remaining == 0)
        return;
    LineProcV(line);
    if (m_havePrevious)
        LineProcS(line);
    // The copy must follow LineProcS, which still needs the line before; copied earlier, every
    // difference down the page would be 0.
    std::memcpy(m_line.data(), line, size_t(m_width));
    m_havePrevious = true;
    ++m_measured;
    if (++m_lineInBlock == m_linesPerBlock) {
        // The last block row takes the lines left over by the division, so the row index stays
        // inside the block arrays.
        if (m_blockRow + 1 < m_blockRows)
            ++m_blockRow;
        m_lineInBlock = 0;
    }
    --m_remaining;
}

// The band must reach the last measured column, but need not include the right margin. Colour
// bands are turned to gray as a whole before the first line is measured, so a failed allocation
// leaves the counts untouched.
int CDetectResolution::Process(const tagKDIIMAGEINFO* image) {
    if (image == nullptr || m_width == 0)
        return kDetectResInvalid;
    const PageKind kind = pageKind(*image);
    if ((kind != PageKind::Gray8 && kind != PageKind::Rgb24) ||
        int64_t(image->lWidth) < int64_t(m_left) + m_width)
        return kDetectResInvalid;
    std::vector<uint8_t> gray;
    if (kind == PageKind::Rgb24) {
        if (!tryAssign(gray, size_t(image->lWidth) * size_t(image->lHeight), uint8_t{0}))
            return kDetectResNoMemory;
        for (int32_t y = 0; y < image->lHeight; ++y) {
            const uint8_t* s = lineOf(*image, y);
            uint8_t* d = gray.data() + size_t(y) * size_t(image->lWidth);
            for (int32_t x = 0; x < image->lWidth; ++x)
                d[x] = grayOf(s + 3 * x);
        }
    }
    for (int32_t y = 0; y < image->lHeight; ++y) {
        const uint8_t* line =
            kind == PageKind::Rgb24 ? gray.data() + size_t(y) * size_t(image->lWidth) : lineOf(*image, y);
        LineProc(line + m_left);
    }
    return 0;
}

int32_t CDetectResolution::CalcResult() const {
    // The lower of the two resolutions is the basis. From 600 the candidates are 300, 400 and 600;
    // from 200 they are 150, 150 and 200 because of the floor.
    const int32_t r = std::min(m_xres, m_yres);
    const int32_t half = std::max(r / 2, kLowestResolution);
    const int32_t twoThirds = std::max(int32_t(int64_t(r) * 2 / 3), kLowestResolution);
    const int32_t full = std::max(r, kLowestResolution);
    // The edge limit grows with the block area: 826 columns by 877 lines give 724402 / 8192 = 88.
    // A block with no more edges than that asks only for the floor.
    const int64_t t = int64_t(m_linesPerBlock) * m_columnsPerBlock / 8192;
    int32_t result = 0;
    for (size_t i = 0; i < m_blocks[0].size(); ++i) {
        const int64_t e = int64_t(m_blocks[0][i].E) + m_blocks[1][i].E;
        const int64_t p1 = int64_t(m_blocks[0][i].P1) + m_blocks[1][i].P1;
        const int64_t p2 = int64_t(m_blocks[0][i].P2) + m_blocks[1][i].P2;
        int32_t ask;
        if (e <= t)
            ask = kLowestResolution;
        else if (e >= 16 * p1 || p1 < t)
            ask = e >= 16 * p2 || p2 < t ? half : twoThirds;
        else
            ask = p2 - p1 < 2 * ((p1 * m_ratio) >> 10) ? full : twoThirds;
        // The maximum is kept, so one block with fine detail raises the answer for the whole page.
        result = std::max(result, ask);
    }
    return result;
}

void CDetectResolution::WriteResult(tagDETECT_RESOLUTION_INFO* info) const {
    info->lResultResolution = CalcResult();
    info->ulXEdgeCount = uint32_t(std::min<uint64_t>(m_total[0], UINT32_MAX));
    info->ulYEdgeCount = uint32_t(std::min<uint64_t>(m_total[1], UINT32_MAX));
}

extern "C" int DetectResolution(tagKDIIMAGEINFO* image, tagDETECT_RESOLUTION_INFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            if (info == nullptr || info->ulSize < kDetectResolutionInfoMinSize)
                return kDetectResInvalid;
            try {
                switch (info->lType) {
                case kDetectResStart: {
                    // An open handle is refused, since overwriting it would lose the object it
                    // points to. The new one is stored only after Init succeeds, so a failed start
                    // leaves nothing to release.
                    if (info->pHandle != nullptr)
                        return kDetectResInvalid;
                    auto* d = new (std::nothrow) CDetectResolution;
                    if (d == nullptr)
                        return kDetectResNoMemory;
                    if (const int r = d->Init(info); r != 0) {
                        delete d;
                        return r;
                    }
                    info->pHandle = d;
                    return 0;
                }
                case kDetectResLines:
                    return info->pHandle == nullptr ? kDetectResInvalid : info->pHandle->Process(image);
                case kDetectResResult:
                    if (info->pHandle == nullptr || !info->pHandle->AllLinesMeasured())
                        return kDetectResInvalid;
                    info->pHandle->WriteResult(info);
                    return 0;
                case kDetectResRelease:
                    // Releasing twice is harmless, as the handle is cleared and deleting null does
                    // nothing; the record can then be started again.
                    delete info->pHandle;
                    info->pHandle = nullptr;
                    return 0;
                case kDetectResAllInOne: {
                    if (info->pHandle != nullptr)
                        return kDetectResInvalid;
                    // The object lives only for this call, so the one image must contain all lines
                    // to be measured.
                    CDetectResolution d;
                    int r = d.Init(info);
                    if (r == 0)
                        r = image == nullptr ? kDetectResInvalid : d.Process(image);
                    if (r == 0 && !d.AllLinesMeasured())
                        r = kDetectResInvalid;
                    if (r == 0)
                        d.WriteResult(info);
                    return r;
                }
                default:
                    return 0;
                }
            } catch (const std::bad_alloc&) {
                return kDetectResNoMemory;
            }
        },
        [](int code) { return code == kKdiNotEnoughMemory ? kDetectResNoMemory : kDetectResInvalid; });
}
