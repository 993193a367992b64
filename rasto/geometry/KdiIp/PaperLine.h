// The line functions of the paper-border fit of DetectSlantAndSize3, on a
// gray page where paper is brighter than the background.
#pragma once

#include "frame/KdiRect.h"
#include "geometry/KdiIp/Img.h"
#include "geometry/KdiIp/KdiDetectSlantAndSize.h"

#include <cstdint>

// A fitted line: slope a and intercept b of y = a * x + b, the column of a
// vertical line or the row of a horizontal one; a member of exactly 0 is
// unset.
struct tagSTRAIGHT {
    double a;
    double b;
    double x;
    double y;
};

// Line functions: 0, or 1 no paper found, 3 and 4 no crossing, 5 two equal
// points.
int32_t CalcStraight(tagSTRAIGHT& line, const Kdi::tagPOINT& p1, const Kdi::tagPOINT& p2);
int32_t CalcPointFrom2Straights(const tagSTRAIGHT& l1, const tagSTRAIGHT& l2, Kdi::tagPOINT& point);
int32_t SetXGetY(const tagSTRAIGHT& line, int32_t x);
int32_t CalcPointStraightandXParallel(const tagSTRAIGHT& sloped, const tagSTRAIGHT& horizontal,
                                      Kdi::tagPOINT& point);
int32_t CalcPointStraightandYParallel(const tagSTRAIGHT& sloped, const tagSTRAIGHT& vertical,
                                      Kdi::tagPOINT& point);
int32_t CalcPointXParallelandYParallel(const tagSTRAIGHT& horizontal, const tagSTRAIGHT& vertical,
                                       Kdi::tagPOINT& point);
int32_t CalcSlantFrom4Straight(const tagSTRAIGHT& top, const tagSTRAIGHT& bottom, const tagSTRAIGHT& left,
                               const tagSTRAIGHT& right, tagSLANTSIZEINFO2* rec);
// The first paper pixel (brighter than 128) from the named side at column or
// row position.
int32_t GetTopPoint(CImg* g, Kdi::tagPOINT& p, int32_t x);
int32_t GetBottomPoint(CImg* g, Kdi::tagPOINT& p, int32_t x);
int32_t GetLeftPoint(CImg* g, Kdi::tagPOINT& p, int32_t y);
int32_t GetRightPoint(CImg* g, Kdi::tagPOINT& p, int32_t y);
int32_t GetTopStraight(tagSTRAIGHT& line, CImg* g, int32_t offset);
int32_t GetBottomStraight(tagSTRAIGHT& line, CImg* g, int32_t offset);
int32_t GetLeftStraight(tagSTRAIGHT& line, CImg* g, int32_t offset);
int32_t GetRightStraight(tagSTRAIGHT& line, CImg* g, int32_t offset);
int32_t GetPaperLine(tagSTRAIGHT& top, tagSTRAIGHT& bottom, tagSTRAIGHT& left, tagSTRAIGHT& right, CImg* g);
