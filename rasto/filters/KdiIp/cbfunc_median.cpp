#include "filters/KdiIp/cbfunc_median.h"

#include "frame/LastError.h"

#include <array>
#include <cstring>
#include <new>

namespace {

// Store of a new binariser: eight lines of 50 pixels.
constexpr size_t kInitialStore = 400;
constexpr int32_t kStoredLines = 8;
constexpr int32_t kWindow = 9; // pixels and lines of the window
constexpr int32_t kRank = 41;  // median of 81 values
constexpr int32_t kMinWidth = kWindow;

// A zero-filled store of n bytes, or an empty one when memory is short.
std::vector<uint8_t> NewStore(size_t n) {
    try {
        return std::vector<uint8_t>(n, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Running histogram of the window with its kRank-th smallest value.
class WindowMedian {
public:
    void Add(uint8_t v, int32_t d) {
        m_hist[v] += d;
        if (v < m_median)
            m_below += d;
    }
    uint8_t Median() {
        while (m_below + m_hist[m_median] < kRank)
            m_below += m_hist[m_median++];
        while (m_below >= kRank)
            m_below -= m_hist[--m_median];
        return static_cast<uint8_t>(m_median);
    }

private:
    std::array<int32_t, 256> m_hist{};
    int32_t m_median = 0;
    int32_t m_below = 0; // values below m_median
};

} // namespace

CBFuncMedian::CBFuncMedian() : m_store(NewStore(kInitialStore)) {}

bool CBFuncMedian::StoreFits() const {
    return m_width >= kMinWidth && m_store.size() >= static_cast<size_t>(m_width) * kStoredLines;
}

int CBFuncMedian::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    if (dst == nullptr || src == nullptr || src->lBps != 8 || src->lSpp != 1 || src->lWidth < kMinWidth) {
        IpSetLastError(kBinErrUnsupported);
        return 0;
    }
    if (!CheckImages(dst, src, src->lHeight))
        return 0;
    if (info->lLineCount == 0)
        m_store = NewStore(static_cast<size_t>(src->lWidth) * kStoredLines);
    // A store that cannot hold eight lines of this width (no memory, or a page
    // continued on a binariser made for narrower lines) takes nothing.
    if (m_store.size() < static_cast<size_t>(src->lWidth) * kStoredLines) {
        IpSetLastError(m_store.empty() ? kKdiNotEnoughMemory : kBinErrBadImage);
        return 0;
    }
    return CBFunc::Start(dst, src, info);
}

void CBFuncMedian::MedianLine(uint8_t* dst) {
    const int32_t w = m_width;
    const auto addColumn = [&](WindowMedian& win, int32_t x, int32_t d) {
        for (int32_t k = 0; k < kStoredLines; ++k)
            win.Add(m_store[static_cast<size_t>(k) * w + x], d);
        win.Add(m_srcLine[x], d);
    };
    WindowMedian win;
    for (int32_t x = 0; x < kWindow; ++x)
        addColumn(win, x, 1);
    uint8_t m = win.Median();
    std::memset(dst, 0, static_cast<size_t>((w + 7) / 8));
    for (int32_t x = 0; x < w; ++x) {
        // The window moves only while it lies wholly inside the line.
        if (x > 4 && x + 4 <= w - 1) {
            addColumn(win, x - 5, -1);
            addColumn(win, x + 4, 1);
            m = win.Median();
        }
        if (m_srcLine[x] < m)
            dst[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
}

void CBFuncMedian::Line() {
    if (!StoreFits()) {
        // The line entry on a store no band has sized for this width.
        IpSetLastError(kBinErrBadImage);
        return;
    }
    const int32_t n = m_lineCount;
    uint8_t* slot = m_store.data() + static_cast<size_t>(n % kStoredLines) * m_width;
    if (n < kStoredLines - 1) {
        std::memcpy(slot, m_srcLine, static_cast<size_t>(m_width));
        CBFunc::Line();
        return;
    }
    if (n == kStoredLines - 1) {
        // The eighth line only fills the store; later lines land one line higher.
        std::memcpy(slot, m_srcLine, static_cast<size_t>(m_width));
        m_srcLine += m_srcStep;
        ++m_lineCount;
        return;
    }
    MedianLine(m_dstLine);
    std::memcpy(slot, m_srcLine, static_cast<size_t>(m_width));
    NextLine();
}
