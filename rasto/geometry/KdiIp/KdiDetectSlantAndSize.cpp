/*
 * Offers two routes to the corners of a sheet. The first two entries share slantAndSize and
 * runPhase, which step a CDetectSize engine through the phases; the engine lives in a handle table
 * between calls and the caller's record carries its token. A SlantSizeCall per record type holds
 * what differs between them. The third entry keeps nothing between calls: it turns the page to
 * gray, fits a line to each side from two paper points and intersects neighbouring lines.
 */
#include "geometry/KdiIp/KdiDetectSlantAndSize.h"

#include "geometry/HandleTable.h"
#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/Img_detectsize.h"
#include "geometry/KdiIp/PaperLine.h"

#include <memory>
#include <new>

namespace {

// Tells this table's tokens from those of other handle tables.
constexpr uint32_t kEngineTableTag = 0x2B8E61D5;
// Paper is brighter than this on the dark background.
constexpr uint32_t kPaperLevel = 128;
// Offsets tried before a border line is given up.
constexpr int32_t kLineTries = 10;

// These codes are positive, unlike the 0x8000xxxx errors, which are negative as int32_t. kNoPaper
// also stands for a null image.
constexpr int32_t kNoPaper = 1;
constexpr int32_t kParallel = 3;
constexpr int32_t kSameSlope = 4;
constexpr int32_t kSamePoints = 5;

// The table is built on first use and is shared by both record forms.
HandleTable<CDetectSize>& engines() {
    static HandleTable<CDetectSize> table(kEngineTableTag);
    return table;
}

// Clearing the handle makes a second release do nothing.
void release(uint32_t& handle) {
    if (handle != 0)
        engines().remove(handle);
    handle = 0;
}

// A line's kind is read from which member is non-zero: x for a vertical line, then y for a
// horizontal one, otherwise y = a * x + b. CalcStraight therefore has to leave the unused members
// at zero.
bool isVertical(const tagSTRAIGHT& l) {
    return l.x != 0;
}

bool isHorizontal(const tagSTRAIGHT& l) {
    return !isVertical(l) && l.y != 0;
}

bool isSloped(const tagSTRAIGHT& l) {
    return !isVertical(l) && !isHorizontal(l);
}

// Cuts towards zero, so 99.9 gives 99 and -0.7 gives 0. The value has to fit in 32 bits, since the
// cast is undefined beyond that.
int32_t truncated(double v) {
    return static_cast<int32_t>(v);
}

// What the two records of the engine entries have in common, at their own
// offsets.
template <class Record> struct SlantSizeCall {
    // The exact record size; slantAndSize compares it before it reads anything else of the record.
    uint32_t size;
    // The option of the init phase and of the result phase.
    CDetectSize::tagOPTION (*initOption)(const Record&);
    // Built from the record at the result call itself, so the caller may fill in lengths and
    // margins as late as that phase.
    CDetectSize::tagOPTION (*resultOption)(const Record&);
    // The point order is judged in square pixels.
    bool squarePixels;
};

// The four tuning words are set to -1 to select the engine's defaults; a zero level or corner
// margin would count as a real setting.
CDetectSize::tagOPTION baseOption(const Kdi::tagPOINT sensorPos[2]) {
    CDetectSize::tagOPTION o{};
    o.size = CDetectSize::kOptionSize;
    o.sensorPos[0] = sensorPos[0];
    o.sensorPos[1] = sensorPos[1];
    o.levelDiff1 = o.levelDiff2 = o.cornerMargin = o.windowLines = -1;
    return o;
}

// Carries only the words the engine reads at the result; sensor positions and thresholds stay zero
// here because they were given at init.
template <class Record> CDetectSize::tagOPTION resultOptionOf(const Record& r) {
    CDetectSize::tagOPTION o{};
    o.size = CDetectSize::kOptionSize;
    copy_result_words(o, r);
    return o;
}

// Runs one phase on the engine behind the record's handle. An unknown handle gives a null engine,
// which the band and result phases answer with kSlantSizeBadRecord. Cleaning up after a failure is
// left to slantAndSize.
template <class Record>
int32_t runPhase(tagKDIIMAGEINFO* image, Record& rec, const SlantSizeCall<Record>& call) {
    CDetectSize* engine = rec.handle != 0 ? engines().find(rec.handle) : nullptr;
    CImg::tagIMGSET set = ImgSetOf(image);
    switch (rec.phase) {
    case kSlantSizeInit: {
        // A record that still holds an engine gets a new one.
        release(rec.handle);
        auto made = std::unique_ptr<CDetectSize>(new (std::nothrow) CDetectSize);
        if (!made)
            return kImg2NoMemory;
        // The pointer is taken before the table receives ownership, as made is empty after the
        // move. It also replaces the pointer looked up above, whose engine has just been released.
        engine = made.get();
        // The handle is in the record before Initialize runs, so slantAndSize can release the
        // engine if Initialize fails.
        rec.handle = engines().add(std::move(made));
        if (rec.handle == 0)
            return kImg2NoMemory;
        CDetectSize::tagOPTION option = call.initOption(rec);
        return engine->Initialize(set, option);
    }
    case kSlantSizeFirstBand:
        return engine ? engine->first(set) : kSlantSizeBadRecord;
    case kSlantSizeMiddleBand:
        return engine ? engine->mid(set) : kSlantSizeBadRecord;
    case kSlantSizeLastBand:
        return engine ? engine->last(set) : kSlantSizeBadRecord;
    case kSlantSizeRelease:
        // Succeeds without an engine too, so callers can release unconditionally.
        release(rec.handle);
        return 0;
    case kSlantSizeResult: {
        if (!engine)
            return kSlantSizeBadRecord;
        CDetectSize::tagDETECTSIZEINFO info{};
        info.size = CDetectSize::kInfoSize;
        CDetectSize::tagOPTION option = call.resultOption(rec);
        const int32_t r = engine->result(info, option);
        // The resolutions come from the page given at init, not from the image passed with this
        // call.
        const CImg::tagIMGSET& page = engine->geometry();
        order_slant_points(info.corner, info.slant, call.squarePixels, page.xdpi, page.ydpi, rec.point);
        rec.left = info.rect.left;
        rec.upper = info.rect.upper;
        rec.right = info.rect.right;
        rec.lower = info.rect.lower;
        rec.slant = info.slant;
        return r;
    }
    default:
        return kSlantSizeBadRecord;
    }
}

// Guards the C entries: the record is checked before use, and std::bad_alloc becomes a return code
// instead of crossing the C boundary.
template <class Record>
int32_t slantAndSize(tagKDIIMAGEINFO* image, Record* rec, const SlantSizeCall<Record>& call) {
    if (rec == nullptr || rec->size != call.size)
        return kSlantSizeBadRecord;
    int32_t r = kImg2NoMemory;
    try {
        r = runPhase(image, *rec, call);
    } catch (const std::bad_alloc&) {
        r = kImg2NoMemory;
    }
    // Any negative result ends the session, including the one for an unknown phase, and the caller
    // has to start again with init. A null record or a wrong size returned earlier and left the
    // handle alone.
    if (r < 0)
        release(rec->handle);
    return r;
}

const SlantSizeCall<tagSLANTSIZEINFO> kFirstForm{
    108,
    [](const tagSLANTSIZEINFO& r) { return baseOption(r.sensorPos); },
    resultOptionOf<tagSLANTSIZEINFO>,
    true,
};

const SlantSizeCall<tagSLANTSIZEINFO2> kSecondForm{
    140,
    [](const tagSLANTSIZEINFO2& r) {
        // Starts from the defaults, then lets the record override them; a negative threshold in
        // the record still selects the default.
        CDetectSize::tagOPTION o = baseOption(r.sensorPos);
        copy_result_words(o, r);
        // Has to follow the copy, which sets both words. The expected length reaches the engine
        // only with the result phase.
        o.reserved = o.paperLength = 0;
        o.levelDiff1 = r.levelDiff1;
        o.levelDiff2 = r.levelDiff2;
        o.cornerMargin = r.cornerMargin;
        o.windowLines = r.windowLines;
        o.flags = r.traceUniformBands != 0 ? CDetectSize::kTraceUniformBands : 0;
        return o;
    },
    resultOptionOf<tagSLANTSIZEINFO2>,
    false,
};

// The first paper pixel met walking from `from` by `step` along a column
// (column true) or a row of g.
int32_t paperPoint(CImg* g, Kdi::tagPOINT& p, int32_t at, bool column, bool fromEnd) {
    if (g == nullptr)
        return kNoPaper;
    const int32_t count = column ? g->height() : g->width();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = fromEnd ? count - 1 - i : i;
        const int32_t x = column ? at : k, y = column ? k : at;
        // The comparison is strict, so a pixel of exactly 128 is still background. p is written
        // only on a hit.
        if (g->get(x, y) > kPaperLevel) {
            p = {x, y};
            return 0;
        }
    }
    return kNoPaper;
}

// The line through the paper points at the two positions either side of the
// middle of the named side.
int32_t sideStraight(tagSTRAIGHT& line, CImg* g, int32_t offset, bool column, bool fromEnd) {
    if (g == nullptr)
        return kNoPaper;
    // With n = 1000 the positions are 375 and 625 at offset 0, and 366 and 634 at offset 9, so
    // each retry spreads them further. Below n = 8 the eighth is 0 and both start at n / 2; the
    // two points then coincide, CalcStraight reports kSamePoints and the next offset separates
    // them.
    const int32_t n = column ? g->width() : g->height();
    Kdi::tagPOINT p1{}, p2{};
    int32_t r = paperPoint(g, p1, n / 2 - n / 8 - offset, column, fromEnd);
    if (r == 0)
        r = paperPoint(g, p2, offset + n / 2 + n / 8, column, fromEnd);
    return r == 0 ? CalcStraight(line, p1, p2) : r;
}

// Calls fit with offsets 0 to 9 until one returns 0, so a single position that misses the paper
// does not lose the side. If none succeeds, the error of the last try is returned.
template <class Fit> int32_t firstFit(Fit fit) {
    int32_t r = kNoPaper;
    for (int32_t i = 0; i < kLineTries; ++i)
        if ((r = fit(i)) == 0)
            return 0;
    return r;
}

} // namespace

// Steepness is compared in equal units: at 600 by 300 dpi a slant of (100, 60) gives 300 * 100 /
// 600 = 50, which is below 60 and so steep, although 100 is more than 60 in raw pixels. The
// product is taken in 64 bits to avoid overflow.
void order_slant_points(const Kdi::tagPOINT corner[4], Kdi::tagPOINT slant, bool squarePixels, int32_t xdpi,
                        int32_t ydpi, Kdi::tagPOINT out[4]) {
    // The engines refuse resolutions below 1, so the quotient is defined.
    const bool steep =
        squarePixels && xdpi > 0 ? int64_t(ydpi) * slant.x / xdpi < slant.y : slant.x < slant.y;
    // Each row lists input corners by output position; the steep row names them a quarter turn
    // further round. out must not overlap corner, which is still being read while out is filled.
    const int order[2][4] = {{3, 2, 0, 1}, {0, 3, 1, 2}};
    for (int i = 0; i < 4; ++i)
        out[i] = corner[order[steep ? 1 : 0][i]];
}

int32_t CalcStraight(tagSTRAIGHT& line, const Kdi::tagPOINT& p1, const Kdi::tagPOINT& p2) {
    if (p1.x == p2.x && p1.y == p2.y)
        return kSamePoints;
    // Everything is cleared first, because a leftover x or y would make a sloped line read as
    // vertical or horizontal. Equal points return before this and leave the line unchanged.
    line = {};
    if (p1.x == p2.x) {
        line.x = p1.x;
    } else if (p1.y == p2.y) {
        line.y = p1.y;
    } else {
        // Through (10, 20) and (30, 30), a is -10 / -20 = 0.5 and b is (30 * 20 - 10 * 30) / 20 =
        // 15. The products for b are formed in double, so large coordinates do not overflow.
        line.a = double(p1.y - p2.y) / double(p1.x - p2.x);
        line.b = (double(p2.x) * p1.y - double(p1.x) * p2.y) / double(p2.x - p1.x);
    }
    return 0;
}

// Meant for sloped lines; vertical and horizontal ones have a and b at zero and give 0 for every
// x.
int32_t SetXGetY(const tagSTRAIGHT& line, int32_t x) {
    return truncated(line.a * x + line.b);
}

int32_t CalcPointStraightandXParallel(const tagSTRAIGHT& sloped, const tagSTRAIGHT& horizontal,
                                      Kdi::tagPOINT& point) {
    // A side on the scan's left border comes out as the all-zero line (x = 0
    // reads as no vertical); crossing a horizontal side it can only be x = 0,
    // and dividing by its zero slope would be no number at all.
    if (sloped.a == 0) {
        point = {0, truncated(horizontal.y)};
        return 0;
    }
    // Solves y = a * x + b for x: with a = 0.5, b = 15 and the horizontal at 40, x is 50.
    point = {truncated((horizontal.y - sloped.b) / sloped.a), truncated(horizontal.y)};
    return 0;
}

int32_t CalcPointStraightandYParallel(const tagSTRAIGHT& sloped, const tagSTRAIGHT& vertical,
                                      Kdi::tagPOINT& point) {
    point = {truncated(vertical.x), truncated(sloped.a * vertical.x + sloped.b)};
    return 0;
}

int32_t CalcPointXParallelandYParallel(const tagSTRAIGHT& horizontal, const tagSTRAIGHT& vertical,
                                       Kdi::tagPOINT& point) {
    point = {truncated(vertical.x), truncated(horizontal.y)};
    return 0;
}

// Sorts the pair by kind and passes the lines on in the order each helper expects, so callers may
// give them either way round. point is written only when 0 is returned.
int32_t CalcPointFrom2Straights(const tagSTRAIGHT& l1, const tagSTRAIGHT& l2, Kdi::tagPOINT& point) {
    if (isVertical(l1) && isHorizontal(l2))
        return CalcPointXParallelandYParallel(l2, l1, point);
    if (isHorizontal(l1) && isVertical(l2))
        return CalcPointXParallelandYParallel(l1, l2, point);
    if (isSloped(l1) && isSloped(l2)) {
        // Equal slopes would divide by zero below. The test is exact, so nearly parallel lines
        // pass and can meet far outside the page.
        if (l1.a == l2.a)
            return kSameSlope;
        const double d = l1.a - l2.a;
        // Equating both lines gives x = (b2 - b1) / (a1 - a2). With slopes 0.5 and -2 and offsets
        // 15 and 115, d is 2.5 and the point is (40, 35).
        point = {truncated((l2.b - l1.b) / d), truncated((l1.a * l2.b - l2.a * l1.b) / d)};
        return 0;
    }
    if (isSloped(l1) || isSloped(l2)) {
        const tagSTRAIGHT& sloped = isSloped(l1) ? l1 : l2;
        const tagSTRAIGHT& other = isSloped(l1) ? l2 : l1;
        return isVertical(other) ? CalcPointStraightandYParallel(sloped, other, point)
                                 : CalcPointStraightandXParallel(sloped, other, point);
    }
    // What remains is two vertical or two horizontal lines, which have no single crossing.
    return kParallel;
}

// Points 0 to 3 are upper-left, upper-right, lower-left and lower-right. The first failing pair
// stops the work, and points computed before it stay in the record, so they count only when 0 is
// returned.
int32_t CalcSlantFrom4Straight(const tagSTRAIGHT& top, const tagSTRAIGHT& bottom, const tagSTRAIGHT& left,
                               const tagSTRAIGHT& right, tagSLANTSIZEINFO2* rec) {
    int32_t r = CalcPointFrom2Straights(left, bottom, rec->point[2]);
    if (r == 0)
        r = CalcPointFrom2Straights(left, top, rec->point[0]);
    if (r == 0)
        r = CalcPointFrom2Straights(bottom, right, rec->point[3]);
    if (r == 0)
        r = CalcPointFrom2Straights(top, right, rec->point[1]);
    return r;
}

int32_t GetTopPoint(CImg* g, Kdi::tagPOINT& p, int32_t x) {
    return paperPoint(g, p, x, true, false);
}

// Walks upwards from the last line, so it finds the paper nearest the lower border even if there
// are dark gaps further up.
int32_t GetBottomPoint(CImg* g, Kdi::tagPOINT& p, int32_t x) {
    return paperPoint(g, p, x, true, true);
}

int32_t GetLeftPoint(CImg* g, Kdi::tagPOINT& p, int32_t y) {
    return paperPoint(g, p, y, false, false);
}

int32_t GetRightPoint(CImg* g, Kdi::tagPOINT& p, int32_t y) {
    return paperPoint(g, p, y, false, true);
}

int32_t GetTopStraight(tagSTRAIGHT& line, CImg* g, int32_t offset) {
    return sideStraight(line, g, offset, true, false);
}

int32_t GetBottomStraight(tagSTRAIGHT& line, CImg* g, int32_t offset) {
    return sideStraight(line, g, offset, true, true);
}

int32_t GetLeftStraight(tagSTRAIGHT& line, CImg* g, int32_t offset) {
    return sideStraight(line, g, offset, false, false);
}

int32_t GetRightStraight(tagSTRAIGHT& line, CImg* g, int32_t offset) {
    return sideStraight(line, g, offset, false, true);
}

// Each side has its own ten tries. The first side that cannot be fitted ends the search, and the
// lines after it are left as they were passed in.
int32_t GetPaperLine(tagSTRAIGHT& top, tagSTRAIGHT& bottom, tagSTRAIGHT& left, tagSTRAIGHT& right, CImg* g) {
    int32_t r = firstFit([&](int32_t i) { return GetTopStraight(top, g, i); });
    if (r == 0)
        r = firstFit([&](int32_t i) { return GetBottomStraight(bottom, g, i); });
    if (r == 0)
        r = firstFit([&](int32_t i) { return GetLeftStraight(left, g, i); });
    if (r == 0)
        r = firstFit([&](int32_t i) { return GetRightStraight(right, g, i); });
    return r;
}

extern "C" int32_t DetectSlantAndSize(tagKDIIMAGEINFO* image, tagSLANTSIZEINFO* rec) {
    return slantAndSize(image, rec, kFirstForm);
}

extern "C" int32_t DetectSlantAndSize2(tagKDIIMAGEINFO* image, tagSLANTSIZEINFO2* rec) {
    return slantAndSize(image, rec, kSecondForm);
}

// Handles the whole page in one call; the record's phase and handle are neither read nor changed.
extern "C" int32_t DetectSlantAndSize3(tagKDIIMAGEINFO* image, tagSLANTSIZEINFO2* rec) {
    if (rec == nullptr || rec->size != 140)
        return kSlantSizeBadRecord;
    try {
        CImg::tagIMGSET set = ImgSetOf(image);
        const std::unique_ptr<CImg> wrapped(CImg::Set(set));
        // A page that cannot be wrapped and one that cannot be turned to gray both end as a null
        // gray image and share one error.
        const std::unique_ptr<CImg> gray(wrapped ? wrapped->gray() : nullptr);
        if (!gray)
            return kImg2NoMemory;
        tagSTRAIGHT top{}, bottom{}, left{}, right{};
        const int32_t r = GetPaperLine(top, bottom, left, right, gray.get());
        return r != 0 ? r : CalcSlantFrom4Straight(top, bottom, left, right, rec);
    } catch (const std::bad_alloc&) {
        return kImg2NoMemory;
    }
}
