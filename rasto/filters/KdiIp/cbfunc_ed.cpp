#include "filters/KdiIp/cbfunc_ed.h"

#include <algorithm>
#include <cstring>

namespace {
// Row capacity of a new binariser, in pixels.
constexpr int32_t kInitialCapacity = 200;
// Spare entries of the error row before pixel 0.
constexpr int32_t kLead = 2;
} // namespace

CBFuncED::CBFuncED() {
    ResetRows(kInitialCapacity);
}

void CBFuncED::ResetRows(int32_t width) {
    m_capacity = std::max(m_capacity, width);
    m_error.assign(static_cast<size_t>(m_capacity) + 4, 0);
    m_current.assign(static_cast<size_t>(m_capacity) + 2, 0);
}

int CBFuncED::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    if (!CheckImages(dst, src, src ? src->lHeight : 0))
        return 0;
    if (info->lLineCount == 0) {
        // A destination width beyond what its lines hold is not a real one;
        // it must not size the rows.
        const auto dstWidth = static_cast<int32_t>(std::min<int64_t>(dst->lWidth, int64_t{dst->lSync} * 8));
        ResetRows(std::max(dstWidth, src->lWidth));
    }
    return CBFunc::Start(dst, src, info);
}

void CBFuncED::Line() {
    // A page continued on a binariser that never saw its width (a middle band
    // on a new object, or the line entry) starts its rows afresh rather than
    // writing past them.
    if (m_width > m_capacity)
        ResetRows(m_width);
    int32_t* err = m_error.data() + kLead;
    int32_t* cur = m_current.data();
    for (int32_t i = 0; i < m_width; ++i)
        cur[i] = m_srcLine[i] + err[i];
    std::memset(m_dstLine, 0, static_cast<size_t>(m_dstSync));
    for (int32_t x = 0; x < m_width; ++x) {
        const int32_t v = cur[x];
        int32_t e = v - 255;
        if (v <= m_curSlice) {
            e = v;
            m_dstLine[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
        const int32_t q = e / 4;
        if (q == 0)
            continue;
        cur[x + 1] += q;
        err[x] = q;
        if (const int32_t h = q / 2) {
            cur[x + 2] += h;
            err[x - 2] += h;
            err[x - 1] += h;
            err[x + 1] += h;
        }
    }
    NextLine();
}
