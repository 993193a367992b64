#include "geometry/KdiIp/Img_detectsizeduplex.h"

#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/Img_detectsize.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <limits>

namespace {

// Defaults of the option's negative words.
constexpr int32_t kDefaultTrimSpanMm = 5;
constexpr int32_t kDefaultStepThreshold = 40;
constexpr int32_t kDefaultDarkLevel = 100;

int32_t narrowed(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t scaled(int32_t v, int32_t num, int32_t den) {
    return narrowed(int64_t(v) * num / den);
}

} // namespace

int32_t CDetectSizeWithDuplex::Initialize(CImg::tagIMGSET& front, CImg::tagIMGSET& back, tagOPTION& option,
                                          bool swap) {
    if (option.size != kOptionSize || front.xdpi < 1 || front.ydpi < 1 || back.xdpi < 1 || back.ydpi < 1)
        return kImg2BadArgument;
    m_swapImages = swap;
    m_first = {};
    m_second = {};
    m_option = {};
    m_option.size = CDetectSizeWithDuplex2::kOptionSize;
    std::copy(std::begin(option.sensorPos), std::end(option.sensorPos), m_option.sensorPos);
    m_option.reserved = option.reserved;
    m_option.paperLength = option.paperLength;
    m_option.lengthMargin = option.lengthMargin;
    m_option.topMargin = option.topMargin;
    m_option.leftMargin = option.leftMargin;
    m_option.rightMargin = option.rightMargin;
    m_option.levelDiff1 = option.levelDiff1;
    m_option.levelDiff2 = option.levelDiff2;
    m_option.cornerMargin = option.cornerMargin;
    m_option.trimSpan = option.trimSpan < 0 ? kDefaultTrimSpanMm : option.trimSpan;
    m_option.sideOffset = option.sideOffset;
    m_option.frontSide = option.frontSide;
    for (int k = 0; k < 2; ++k) {
        m_option.stepThreshold[k] = option.stepThreshold[k] < 0 ? kDefaultStepThreshold : option.stepThreshold[k];
        m_option.darkLevel[k] = option.darkLevel[k] < 0 ? kDefaultDarkLevel : option.darkLevel[k];
    }
    // The runner's first entries serve the first image; here the first
    // entries belong to the second image's upper edge. The offset keeps its
    // sign when the images are swapped.
    const tagSHADOWTRACE trace{m_option.trimSpan,
                               m_option.sideOffset,
                               {m_option.stepThreshold[1], m_option.stepThreshold[0]},
                               {m_option.darkLevel[1], m_option.darkLevel[0]},
                               false,
                               true};
    if (!(swap ? m_runner.init(back, front, trace) : m_runner.init(front, back, trace)))
        return kImg2NoMemory;
    m_minSegment = front.ydpi * 50 / 254;
    m_cornerMargin = option.cornerMargin >= 0 ? option.cornerMargin : front.xdpi * 10 / 254;
    return 0;
}

int32_t CDetectSizeWithDuplex::result(tagDETECTSIZEINFO& info, tagOPTION& option) {
    const bool frontSide = option.frontSide != 0;
    const bool second = frontSide == m_swapImages;
    m_option.reserved = option.reserved;
    m_option.paperLength = option.paperLength;
    m_option.lengthMargin = option.lengthMargin;
    m_option.topMargin = option.topMargin;
    m_option.leftMargin = option.leftMargin;
    m_option.rightMargin = option.rightMargin;
    m_option.frontSide = option.frontSide;
    if (!m_runner.firstFilter || !m_runner.secondFilter) {
        info = {};
        info.slant = {1, 0};
        return 0;
    }
    m_runner.fixEdge();
    const CEdge& upper = second ? static_cast<const CEdge&>(*m_runner.secondFilter) : m_runner.secondOnFirst;
    const CEdge& lower = second ? m_runner.firstOnSecond : static_cast<const CEdge&>(*m_runner.firstFilter);
    const CImg::tagIMGSET& geometry = second ? m_runner.secondGeometry : m_runner.firstGeometry;
    Record& record = second ? m_second : m_first;
    const bool shifted = (m_option.sideOffset >= 1 && !frontSide) || (m_option.sideOffset < 0 && frontSide);
    if (upper.getLeftEdge() >= upper.getRightEdge() || lower.getLeftEdge() >= lower.getRightEdge()) {
        roll_back_result(info, geometry, shifted);
        return 0;
    }
    // The slant comes from the upper edge alone.
    int32_t minSegment = m_minSegment;
    if (geometry.ydpi < geometry.xdpi)
        minSegment = scaled(minSegment, geometry.ydpi, geometry.xdpi);
    record.slant = {1, 0};
    Kdi::tagPOINT slant{1, 0};
    if (outline_slant(upper.edge.data(), upper.getLeftEdge(), upper.getRightEdge(), true, minSegment, slant))
        record.slant = slant;
    record.rect.left = std::min(upper.getLeftEdge(), lower.getLeftEdge());
    record.rect.right = std::max(upper.getRightEdge(), lower.getRightEdge());
    record.rect.upper = *std::min_element(upper.edge.begin(), upper.edge.end(), CMinEx());
    record.rect.lower = *std::max_element(lower.edge.begin(), lower.edge.end());
    calc_points(record, upper, lower, geometry);
    if (shifted) {
        // The corners are still in the squared lines, which are coarser than
        // the input's when the columns are.
        int64_t lines = shift();
        if (geometry.xdpi < geometry.ydpi)
            lines = lines * geometry.xdpi / geometry.ydpi;
        for (Kdi::tagPOINT& c : record.corner)
            c.y = narrowed(int64_t(c.y) - lines);
    }
    make_result(info, record, geometry, shifted);
    return 0;
}

void CDetectSizeWithDuplex::calc_points(Record& record, const CEdge& upper, const CEdge& lower,
                                        const CImg::tagIMGSET& geometry) const {
    int64_t mm = m_cornerMargin;
    if (geometry.ydpi < geometry.xdpi && geometry.ydpi > 0)
        mm = mm * geometry.ydpi / geometry.xdpi;
    const tagEDGERECT& rect = record.rect;
    const auto fromRect = [&] {
        record.corner[0] = {narrowed(rect.left + mm / 2), narrowed(rect.lower - mm)};
        record.corner[1] = {narrowed(rect.right - mm / 2), narrowed(rect.lower - mm)};
        record.corner[2] = {narrowed(rect.right - mm / 2), narrowed(rect.upper + mm)};
        record.corner[3] = {narrowed(rect.left + mm / 2), narrowed(rect.upper + mm)};
    };
    if (!corners_from_edges(upper.edge, lower.edge, rect.left, rect.right, record.slant, record.corner)) {
        fromRect();
        return;
    }
    if (!move_corners_inward(record.corner, record.slant.x, record.slant.y, mm))
        fromRect();
}

void CDetectSizeWithDuplex::make_result(tagDETECTSIZEINFO& info, Record& record, const CImg::tagIMGSET& geometry,
                                        bool shifted) const {
    // Back to the image's pixels; the rectangle goes back with the corners.
    const int32_t xd = geometry.xdpi, yd = geometry.ydpi;
    if (yd < xd && yd > 0) {
        for (Kdi::tagPOINT& c : record.corner)
            c.x = scaled(c.x, xd, yd);
        record.slant.x = scaled(record.slant.x, xd, yd);
        record.rect.left = scaled(record.rect.left, xd, yd);
        record.rect.right = scaled(record.rect.right, xd, yd);
    } else if (xd < yd && xd > 0) {
        for (Kdi::tagPOINT& c : record.corner)
            c.y = scaled(c.y, yd, xd);
        record.slant.y = scaled(record.slant.y, yd, xd);
        record.rect.lower = scaled(record.rect.lower, yd, xd);
        record.rect.upper = scaled(record.rect.upper, yd, xd);
    }
    info.slant = record.slant;
    std::copy(std::begin(record.corner), std::end(record.corner), info.corner);
    const int64_t received = m_runner.firstLines();
    const int64_t lines = shifted ? received - shift() : received;
    info.rect.left = std::max(record.rect.left, 0);
    info.rect.upper = std::max(record.rect.upper, 0);
    info.rect.right = std::min(record.rect.right, geometry.width);
    info.rect.lower = narrowed(std::min<int64_t>(record.rect.lower, lines));
    if (m_option.paperLength != 0 && lines - m_option.topMargin < m_option.paperLength) {
        roll_back_result(info, geometry, shifted);
        return;
    }
    if (!corners_in_order(info.corner, info.slant))
        roll_back_result(info, geometry, shifted);
}
