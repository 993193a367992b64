// One-sided size and slant engine: finds on the raw scan of one side where the
// sheet lies on the belt (its slant, four corners and upright rectangle). It
// streams: each band is searched line by line and only six edge profiles of
// one line number per column are kept; at the end of the page the profiles
// are cleaned and fitted, and implausible results fall back to the margins.
//
// Coordinates are pixel columns and line numbers from the page's first line:
// upper means a smaller line number. With shadowAtTop (mode B) the sheet's
// shadow is expected at its upper edge, otherwise (mode A) at its lower edge.
#pragma once

#include "geometry/KdiIp/Img.h"
#include "geometry/KdiIp/Img2_calcedge3.h"
#include "geometry/KdiIp/Img2_slant.h"
#include "geometry/KdiIp/PaperLevelEdges.h"

#include <array>
#include <cstdint>
#include <vector>

class CDetectSize3 {
public:
    static constexpr uint32_t kOptionSize = 76;
    static constexpr uint32_t kInfoSize = 60;

    struct tagOPTION {
        uint32_t size; // 76
        Kdi::tagPOINT
            sensorPos[2];        // where the leading edge is known to pass; any coordinate < 0: not checked
        int32_t reserved;        // carried, never read (paper width)
        int32_t paperLength;     // expected sheet length in lines; <= 0 not given
        int32_t lengthMargin;    // slack of the length check, lines
        int32_t topMargin;       // first usable line; top of the fallback rectangle
        int32_t leftMargin;      // left of the fallback rectangle
        int32_t rightMargin;     // distance of its right edge from the image's right border
        int32_t levelDiff1;      // brightness-step threshold T1 (low byte); < 0: 10
        int32_t levelDiff2;      // threshold T2 (low byte); < 0: 50
        int32_t cornerMargin;    // moved in from every corner, pixels; < 0: 1 mm
        int32_t windowLines;     // N, line distance of the comparison; < 1: 1.5 mm
        int32_t shadowRunMax;    // M, cap of the shadow run; < 1: 1.5 mm
        int32_t darkLevel;       // below it a pixel is shadow; < 1: 100
        int32_t flags;           // carried, never read
        uint8_t shadowAtTop;     // mode B
        uint8_t slantFromBottom; // report the slant of the lower profile
        uint8_t padding[2];
    };
    static_assert(sizeof(tagOPTION) == kOptionSize);

    struct tagDETECTSIZEINFO {
        uint32_t size;           // 60
        Kdi::tagPOINT corner[4]; // lower-left, lower-right, upper-right, upper-left
        Kdi::tagPOINT slant;     // encoded slant; (1, 0) none
        tagEDGERECT rect;
    };
    static_assert(sizeof(tagDETECTSIZEINFO) == kInfoSize);

    CDetectSize3();
    virtual ~CDetectSize3() = default;

    // 0; 0x80000003 for a wrong option size, a resolution below 1 or fewer
    // than 8 bits a pixel; 0x80000002 when memory is short (a page of width 0
    // included). page gives the whole page's geometry.
    int32_t Initialize(CImg::tagIMGSET& page, tagOPTION& option);
    // The bands of the page in order. A band whose geometry is not the
    // initialised page's is not searched.
    int32_t first(CImg::tagIMGSET& band);
    int32_t mid(CImg::tagIMGSET& band);
    // Searched only when it has pixels and lines.
    int32_t last(CImg::tagIMGSET& band);
    // Evaluates the page into info; reads the six words from reserved to
    // rightMargin of option. 0.
    virtual int32_t result(tagDETECTSIZEINFO& info, tagOPTION& option);

    // Profiles as they stand (after result: revised and cleaned), for tests.
    const std::vector<int32_t>& profile(int index) const { return m_EdgePoints[size_t(index)]; }
    int32_t searchedLines() const { return m_calc.searched(); }
    bool cornersFromEdges() const { return useEdgeCorners; }

    // Where the last result's sides came from. When no shadow line that the
    // paper's level against the belt confirms was found, the sides are those
    // of the level; a side not found either way is the scanned area's border
    // (nothing is cropped there). Bits by CPaperLevelEdges::Side.
    enum : uint8_t { kSidesFromLevel = 0x01, kWholeAreaShift = 4 };
    uint8_t fallback() const { return m_fallback; }
    // Whether the last result needed the sheet's whole outline by the level
    // (the shadow line was not confirmed by the cells around it alone).
    bool outlineAsked() const { return m_outlineAsked; }
    bool sidesFromLevel() const { return (m_fallback & kSidesFromLevel) != 0; }
    bool sideAtScanBorder(CPaperLevelEdges::Side side) const {
        return (m_fallback >> (kWholeAreaShift + int(side)) & 1) != 0;
    }

private:
    enum { kBorder = 4, kShadow = 5 };

    void piece(CImg::tagIMGSET& band);

    std::vector<int32_t> shadow_lines() const;
    bool shadow_line_qualifies(const CPaperLevelEdges::tagOUTLINE& outline) const;
    void result_from_level(const CPaperLevelEdges::tagOUTLINE& outline);
    void whole_area_result();

    void revise_edge_data();
    void revise_resolution();
    void revise_shadow_edge_data();
    void revise_border_edge_data();
    void remove_noize();

    void calc_slant_and_rect();
    bool calc_slant_and_width_core(int index, bool upper, Kdi::tagPOINT& slant, int32_t& left,
                                   int32_t& right);
    void calc_rect();
    void calc_edge_extremes();

    void calc_points();
    void calc_intercept(int64_t intercepts[6]);
    void compare_points_result(const Kdi::tagPOINT a[4], Kdi::tagPOINT b[4], int32_t len,
                               Kdi::tagPOINT out[4]);
    void set_pos_from_rct();
    void set_pos_from_edge();
    void set_check_points();

    void make_result();
    void revise_datas();
    void revise_result();
    bool check_inner_error() const;
    bool check_image_length();
    bool check_sensor_pos();
    bool check_document_line();
    void roll_back_result();
    void roll_back_slant_result();
    void corners_from_rect();

    int upperIndex() const { return m_option.shadowAtTop ? kShadow : kBorder; }
    int lowerIndex() const { return m_option.shadowAtTop ? kBorder : kShadow; }
    int32_t window() const { return m_option.windowLines; }
    int32_t linesSearched() const { return m_calc.searched(); }
    int32_t workWindow() const;
    int32_t workSearched() const;

    int32_t tolerance = 118;
    int32_t cornerMargin = 25;
    CImg::tagIMGSET inputSet{};
    CImg::tagIMGSET workSet{};
    Kdi::tagPOINT m_slant{1, 0};
    int32_t leftColumn = 0;
    int32_t maxEdge = 0;
    int32_t rightColumn = 0;
    int32_t minEdge = 0;
    Kdi::tagPOINT corner[4]{};
    bool useEdgeCorners = false;
    bool slantFromTop = true;
    std::array<std::vector<int32_t>, 6> m_EdgePoints;
    tagOPTION m_option{};
    CCalcEdge3 m_calc;
    Kdi::tagPOINT checkPoints[3]{};
    tagEDGERECT m_rect{};
    CPaperLevelEdges m_level;
    uint8_t m_fallback = 0;
    bool m_outlineAsked = false;
};
