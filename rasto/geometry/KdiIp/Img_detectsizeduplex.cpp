/*
 * Fits slant, rectangle and corners for one side of a two-sided scan, from edges that the
 * inherited band calls have traced. Initialize repacks the options and starts the base engine;
 * once the bands are through, result picks a side and fills its Record step by step. Until
 * make_result the Record holds squared coordinates, with the finer axis reduced to the coarser
 * resolution; make_result turns them back into image pixels and then decides whether the fallback
 * replaces them.
 */
#include "geometry/KdiIp/Img_detectsizeduplex.h"

#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/Img_detectsize.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <limits>

namespace {} // namespace

int32_t CDetectSizeWithDuplex::Initialize(CImg::tagIMGSET& front, CImg::tagIMGSET& back, tagOPTION& option,
                                          bool swap) {
    if (option.size != kOptionSize)
        return kImg2BadArgument;
    // The base engine takes a record of its own layout, so the words go over one by one; whatever
    // is not assigned here stays zero.
    CDetectSizeWithDuplex2::tagOPTION o{};
    o.size = CDetectSizeWithDuplex2::kOptionSize;
    std::copy(std::begin(option.sensorPos), std::end(option.sensorPos), o.sensorPos);
    copy_result_words(o, option);
    o.levelDiff1 = option.levelDiff1;
    o.levelDiff2 = option.levelDiff2;
    o.cornerMargin = option.cornerMargin;
    o.trimSpan = option.trimSpan;
    o.sideOffset = option.sideOffset;
    o.frontSide = option.frontSide;
    std::copy(std::begin(option.stepThreshold), std::end(option.stepThreshold), o.stepThreshold);
    std::copy(std::begin(option.darkLevel), std::end(option.darkLevel), o.darkLevel);
    return start(front, back, o, swap, true);
}

int32_t CDetectSizeWithDuplex::result(tagDETECTSIZEINFO& info, tagOPTION& option) {
    Side side;
    if (!choose_side(info, option, side))
        return 0;
    const CEdge& upper = *side.upper;
    const CEdge& lower = *side.lower;
    const CImg::tagIMGSET& geometry = *side.geometry;
    Record& record = *side.record;
    // The slant comes from the upper edge alone.
    int32_t minSegment = m_minSegment;
    if (geometry.ydpi < geometry.xdpi)
        minSegment = scaled(minSegment, geometry.ydpi, geometry.xdpi);
    // No slant is stored first, so a failed fit leaves (1, 0) rather than the value of an earlier
    // call.
    record.slant = {1, 0};
    Kdi::tagPOINT slant{1, 0};
    if (outline_slant(upper.edge.data(), upper.getLeftEdge(), upper.getRightEdge(), true, minSegment, slant))
        record.slant = slant;
    // The rectangle has to come first, because calc_points searches the edges only between its
    // left and right.
    calc_rect(record, upper, lower);
    calc_points(record, upper, lower, geometry);
    // The corners are still in the squared lines, which are coarser than the
    // input's when the columns are.
    int64_t lines = side.shifted ? shift() : 0;
    // With 300 dpi across and 600 down, a shift of 40 input lines is 20 squared lines.
    if (geometry.xdpi < geometry.ydpi)
        lines = lines * geometry.xdpi / geometry.ydpi;
    shift_corners(record, lines);
    make_result(info, record, geometry, side.shifted);
    return 0;
}

void CDetectSizeWithDuplex::calc_points(Record& record, const CEdge& upper, const CEdge& lower,
                                        const CImg::tagIMGSET& geometry) const {
    int64_t mm = m_cornerMargin;
    // The margin counts pixels at the column resolution; at 600 by 300 dpi a margin of 24 becomes
    // 12 squared pixels.
    if (geometry.ydpi < geometry.xdpi && geometry.ydpi > 0)
        mm = mm * geometry.ydpi / geometry.xdpi;
    const tagEDGERECT& rect = record.rect;
    // The corners are moved only if they were found; when either step fails, the rectangle
    // supplies them with the same margin.
    if (!corners_from_edges(upper.edge, lower.edge, rect.left, rect.right, record.slant, record.corner) ||
        !move_corners_inward(record.corner, record.slant.x, record.slant.y, mm))
        corners_from_rect(record, mm);
}

void CDetectSizeWithDuplex::make_result(tagDETECTSIZEINFO& info, Record& record,
                                        const CImg::tagIMGSET& geometry, bool shifted) const {
    // Back to the image's pixels; the rectangle goes back with the corners.
    const int32_t xd = geometry.xdpi, yd = geometry.ydpi;
    // At 600 by 300 dpi the columns were halved, so x values double here. The slant's x is
    // stretched too, which keeps its direction in step with the corners.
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
    const int64_t lines = copy_record(info, record, geometry, shifted, true);
    // With paperLength 3000 and topMargin 50, a result of 3040 lines leaves 2990 and is replaced
    // by the fallback. A paperLength of 0 turns the test off.
    if (m_option.paperLength != 0 && lines - m_option.topMargin < m_option.paperLength) {
        roll_back_result(info, geometry, shifted);
        return;
    }
    if (!corners_in_order(info.corner, info.slant))
        roll_back_result(info, geometry, shifted);
}
