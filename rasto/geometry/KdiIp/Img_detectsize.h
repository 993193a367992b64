// The older one-sided size and slant engine: traces band by band where the
// sheet begins in every column of a scan and from those edge points computes
// the slant, the upright rectangle and the four corners. Implausible results
// fall back to the scan area. Reached only through the older detection
// entries; the pipeline uses CDetectSize3.
//
// Columns from the left, line numbers from the page's first line; upper
// means a smaller line number.
#pragma once

#include "geometry/KdiIp/Img.h"
#include "geometry/KdiIp/Img2_slant.h"
#include "geometry/KdiIp/Img_calcedge.h"

#include <array>
#include <cstdint>
#include <vector>

// Corners (lower-left, lower-right, upper-right, upper-left) of the slant's
// sides through the outermost entries of both profiles over the columns
// from..to; false, nothing written, for a slant without both components or
// profiles without entries there.
bool corners_from_edges(const std::vector<int32_t>& upper, const std::vector<int32_t>& lower, int32_t from,
                        int32_t to, Kdi::tagPOINT slant, Kdi::tagPOINT corner[4]);

class CDetectSize {
public:
    static constexpr uint32_t kOptionSize = 64;
    static constexpr uint32_t kInfoSize = 60;
    // flags: bands whose first line is uniform are traced too.
    static constexpr int32_t kTraceUniformBands = 0x10000;

    struct tagOPTION {
        uint32_t size;              // 64
        Kdi::tagPOINT sensorPos[2]; // where the leading edge passes; any word < 0: not checked
        int32_t reserved;           // carried, not read
        int32_t paperLength;        // expected length in lines; 0 none
        int32_t lengthMargin;       // carried, not read
        int32_t topMargin;          // lines above the sheet: length test, fallback rectangle
        int32_t leftMargin;         // fallback rectangle's left edge
        int32_t rightMargin;        // its distance from the right image edge
        int32_t levelDiff1;         // tracer threshold t1; < 0: 10
        int32_t levelDiff2;         // t2; < 0: 50
        int32_t cornerMargin;       // pixels; < 0: 1 mm
        int32_t windowLines;        // tracer window; < 1: 1 mm
        int32_t flags;
    };
    static_assert(sizeof(tagOPTION) == kOptionSize);

    struct tagDETECTSIZEINFO {
        uint32_t size;           // 60
        Kdi::tagPOINT corner[4]; // lower-left, lower-right, upper-right, upper-left
        Kdi::tagPOINT slant;     // encoded slant; (1, 0) none
        tagEDGERECT rect;
    };
    static_assert(sizeof(tagDETECTSIZEINFO) == kInfoSize);

    virtual ~CDetectSize() = default;

    // 0; 0x80000003 for a wrong option size, a resolution below 1 or a page
    // the tracer cannot read (below 8 bits a pixel, no line length);
    // 0x80000002 when memory is short (a page of width 0 included).
    int32_t Initialize(CImg::tagIMGSET& page, tagOPTION& option);
    int32_t first(CImg::tagIMGSET& band);
    int32_t mid(CImg::tagIMGSET& band);
    // A band without pixels or lines does nothing.
    int32_t last(CImg::tagIMGSET& band);
    // Evaluates the page; reads the six words from reserved to rightMargin of
    // option. 0.
    virtual int32_t result(tagDETECTSIZEINFO& info, tagOPTION& option);
    // The whole page at once: Initialize, the page as one band, the result.
    virtual int32_t result(CImg::tagIMGSET& page, tagDETECTSIZEINFO& info, tagOPTION& option);

    // Edge vector n (0 to 3) into dst, at most count entries; with dst null
    // count receives its length.
    void read_edge_data(int32_t n, int32_t* dst, uint32_t& count) const;

    int32_t tolerance() const { return m_tolerance; }
    int32_t cornerMargin() const { return m_margin; }
    int32_t window() const { return m_calc.window(); }
    // The page as given to Initialize, without pixels.
    const CImg::tagIMGSET& geometry() const { return m_page; }

private:
    void piece(CImg::tagIMGSET& band);
    void revise_edge_data();
    void calc_slant();
    void calc_rect();
    void calc_points();
    void make_result();
    bool revise_result() const;
    void roll_back_result();

    int32_t m_tolerance = 0; // d1: 10 mm
    int32_t m_margin = 0;
    int32_t m_resolution = 0; // the lower of the two, once the edges are revised
    CImg::tagIMGSET m_page{};
    Kdi::tagPOINT m_slant{1, 0};
    int32_t m_first = 0, m_last = 0, m_upper = 0, m_lower = 0;
    Kdi::tagPOINT m_corner[4]{};
    Kdi::tagPOINT m_saved[3]{}; // lower-left, upper-left, upper-right before the margin
    std::array<std::vector<int32_t>, 4> m_EdgePoints;
    tagOPTION m_option{};
    CCalcEdge m_calc;
    bool m_ready = false;
};
