#include "analysis/IsBlankPage.h"

#include "analysis/BlankSkipThresh.h"
#include "analysis/KdiIp/AnalysisPage.h"
#include "analysis/KdiIp/CountEdge.h"
#include "analysis/KdiIp/InkMarks.h"
#include "analysis/KdiIp/isblank.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"
#include "frame/LastError.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace Kdi::Rasto {
namespace {

constexpr uint32_t kDefaultOption = 257;
// Marks this close to the page border are left out of the count: feeding
// shadows and punched holes live there.
constexpr double kMarginMm = 5.0;
constexpr int32_t kEdgeExtraction = 10;
constexpr int16_t kRatioDenominator = 30000;

int failureCode() {
    return IpGetLastError() == kKdiNotEnoughMemory ? kIPOutOfMemory : kIPBadParameter;
}

// A page with up to this many times the threshold's edges may owe them to
// punch holes or a wedge of belt; a page of text has far more.
constexpr int64_t kRecountFactor = 4;
// Room around a hole or strip for its edges (pixels).
constexpr int32_t kBoxRoom = 8;

// Boxes that overlap become one, so that no edge is taken off twice.
void mergeOverlapping(std::vector<Analysis::PageBox>& boxes) {
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                Analysis::PageBox& a = boxes[i];
                const Analysis::PageBox& b = boxes[j];
                if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) {
                    a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                         std::max(a.bottom, b.bottom)};
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
            }
    }
}

// The edges the count finds inside `box` (clipped to the counted area), on a
// view of that part of the page alone; -1 when the count fails.
int64_t edgesWithin(const tagKDIIMAGEINFO& page, const tagCOUNT_EDGE_INFO& area, Analysis::PageBox box) {
    const int32_t bits = page.lBps * page.lSpp;
    int32_t left = std::max(area.lLeft, box.left - kBoxRoom);
    if (bits == 1)
        left &= ~7;
    const int32_t right = std::min(area.lRight, box.right + kBoxRoom);
    const int32_t top = std::max(area.lTop, box.top - kBoxRoom);
    // The view's last line keeps its whole stride inside the page's block.
    const int32_t bottom = std::min({area.lBottom, box.bottom + kBoxRoom, page.lHeight - 1});
    if (left >= right || top >= bottom)
        return 0;
    tagKDIIMAGEINFO view = page;
    view.pImg = page.pImg + int64_t(top) * page.lSync + int64_t(left) * bits / 8;
    view.lWidth = right - left;
    view.lHeight = bottom - top;
    view.tImageSize = uint32_t(int64_t(view.lHeight) * page.lSync);
    tagCOUNT_EDGE_INFO count = area;
    count.lLeft = count.lTop = 0;
    count.lRight = view.lWidth;
    count.lBottom = view.lHeight;
    count.ulXEdge = count.ulYEdge = 0;
    if (CountEdge(&view, &count) != 0)
        return -1;
    return int64_t(count.ulXEdge) + int64_t(count.ulYEdge);
}

} // namespace

const double CIsBlankPage::DEFAULTBLANKSKIPPLUS[20] = {100, 0.0, 150, 0.0, 200, 0.0, 240, 0.0, 300, 0.4,
                                                       400, 1.1, 600, 1.8, 0,   0,   0,   0,   0,   0};

CIsBlankPage::CIsBlankPage() : CIsBlankPage(kDefaultOption, DEFAULTBLANKSKIPPLUS, false) {}

CIsBlankPage::CIsBlankPage(unsigned long option, const double* table, bool flag)
    : m_flag(flag), m_option(static_cast<uint32_t>(option)) {
    if (table != nullptr)
        std::copy(table, table + 20, m_table);
}

int CIsBlankPage::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagISBLANKPAGESTAGEINFO*>(info);
    if (record == nullptr || record->ulSize != kIsBlankPageStageInfoSize)
        return kIPBadParameter;
    m_info = *record;
    writeVerdict(false);
    return kIPDone;
}

void CIsBlankPage::writeVerdict(bool blank) const {
    if (m_info.pResult != nullptr)
        *m_info.pResult = blank ? 1 : 0;
}

int CIsBlankPage::IP(CImg& image) {
    if (image.isNull())
        return kIPBadParameter;
    if (m_info.lBlankSkipSlice == 0) {
        writeVerdict(false);
        return kIPDone;
    }
    try {
        return IsBlankPageForGray(image);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

int CIsBlankPage::IsBlankPageForGray(CImg& image) {
    tagKDIIMAGEINFO page = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(image));
    // A page the edge count cannot read is kept: only a page that was
    // measured may be dropped.
    const Analysis::PageKind kind = Analysis::pageKind(page);
    if (kind != Analysis::PageKind::Bilevel && kind != Analysis::PageKind::Gray8 &&
        kind != Analysis::PageKind::Rgb24) {
        writeVerdict(false);
        return kind == Analysis::PageKind::None ? kIPBadParameter : kIPDone;
    }
    const int32_t l = static_cast<int32_t>(page.lXResolution * kMarginMm / 25.4);
    const int32_t t = static_cast<int32_t>(page.lYResolution * kMarginMm / 25.4);
    tagCOUNT_EDGE_INFO count{kCountEdgeInfoSize,
                             kEdgeExtraction,
                             m_info.ucLevel1,
                             m_info.ucLevel2,
                             0,
                             0,
                             page.lWidth,
                             page.lHeight,
                             0,
                             0};
    if (l > 0 && t > 0 && l < page.lWidth - l && t < page.lHeight - t) {
        count.lLeft = l;
        count.lTop = t;
        count.lRight = page.lWidth - l;
        count.lBottom = page.lHeight - t;
    }
    const int64_t threshold =
        BlankSkipThresh::GetThresh(m_info.lBlankSkipSlice, page.lBps * page.lSpp, page.lXResolution);
    const bool margins = count.lLeft > 0;
    const bool recount = margins && threshold > 0;
    // Past this many edges the page is kept whatever the exact count.
    const int64_t decisive = std::max<int64_t>(0, recount ? kRecountFactor * threshold : threshold);
    if (Analysis::CountEdgeBeyond(&page, &count, uint64_t(decisive)) != 0)
        return failureCode();
    const int64_t edges = int64_t(count.ulXEdge) + int64_t(count.ulYEdge);
    bool blank = threshold >= edges;
    // Few edges is not yet blank: a page number, a signature stroke or a
    // pencil note has few of them, and dropping such a page loses it. The
    // margins stay out, where the sheet's edge line and feeding marks lie.
    bool inkChecked = false;
    if (!blank && recount && edges <= kRecountFactor * threshold) {
        // Punch holes lie farther in than the margins, and a crop a little
        // turned leaves a wedge of belt: their edges are not the page's.
        std::vector<Analysis::PageBox> others;
        if (!Analysis::HoldsInkMark(page, count.lLeft, count.lTop, count.lRight, count.lBottom,
                                    Analysis::kInkMarkMm, &others) &&
            !others.empty()) {
            mergeOverlapping(others);
            int64_t theirs = 0;
            for (const Analysis::PageBox& box : others) {
                const int64_t n = edgesWithin(page, count, box);
                if (n < 0)
                    return failureCode();
                theirs += n;
            }
            blank = threshold >= edges - theirs;
            inkChecked = true;
        }
    }
    if (blank && !inkChecked)
        blank = !Analysis::HoldsInkMark(page, count.lLeft, count.lTop, count.lRight, count.lBottom);
    if (blank && kind == Analysis::PageKind::Bilevel && m_grayInk != nullptr &&
        m_grayInk->covers(page.lWidth, page.lHeight))
        blank = !m_grayInk->holdsMark(count.lLeft, count.lTop, count.lRight, count.lBottom);
    writeVerdict(blank);
    return kIPDone;
}

int CIsBlankPage::IsBlankPageForBin(CImg& image) {
    if (image.isNull())
        return kIPBadParameter;
    tagKDIIMAGEINFO page = toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(image));
    tagISBLANKINFO record{};
    record.ulSize = kIsBlankInfoLongSize;
    record.srThreshold = {static_cast<int16_t>(m_info.ulRatioThreshold & 0xFFFF), kRatioDenominator};
    record.lLevel = m_info.lBlankSkipSlice;
    record.lPolarity = m_flag ? 1 : 0;
    record.ulMode = m_option;
    IsBlankPageEx2(&page, &record);
    if (IpGetLastError() != 0)
        return failureCode();
    double addend = 0;
    for (int i = 0; i < 10 && !(m_table[2 * i] == 0 && m_table[2 * i + 1] == 0); ++i)
        if (m_table[2 * i] == page.lXResolution) {
            addend = m_table[2 * i + 1];
            break;
        }
    const double divisor = page.lXResolution / 100 + addend;
    // Without a usable divisor there is no measure, and the page is kept.
    const bool blank = divisor > 0 && double(record.lrCount.lNum) / divisor < m_info.lThreshold;
    writeVerdict(blank);
    return kIPDone;
}

} // namespace Kdi::Rasto
