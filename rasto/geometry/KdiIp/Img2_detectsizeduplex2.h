// Two-sided size and slant engine: finds slant, corners and rectangle of a
// sheet whose front and back are read in one pass. Each image shows the
// sheet's shadow at one end only; the edge traced in one image, mirrored into
// the other (the back is the front seen from behind, shifted by the sensor
// distance), gives each side its second edge. One result per side.
//
// Columns from the left, line numbers from the image's first line; upper
// means a smaller line number.
#pragma once

#include "geometry/KdiIp/Img.h"
#include "geometry/KdiIp/Img2_shadowedge.h"
#include "geometry/KdiIp/Img2_slant.h"

#include <cstdint>

class CDetectSizeWithDuplex2 {
public:
    static constexpr uint32_t kOptionSize = 92;
    static constexpr uint32_t kInfoSize = 60;
    // flags: the length checks of the result are skipped.
    static constexpr int32_t kSkipLengthChecks = 2;
    // What a negative edge threshold and dark level of the option stand for.
    static constexpr int32_t kDefaultStepThreshold = 40;
    static constexpr int32_t kDefaultDarkLevel = 100;

    struct tagOPTION {
        uint32_t size;              // 92
        Kdi::tagPOINT sensorPos[2]; // carried, not read
        int32_t reserved;           // carried, not read (paper width)
        int32_t paperLength;        // expected sheet length in lines; 0 not given
        int32_t lengthMargin;       // slack of the length check, lines
        int32_t topMargin;          // fallback rectangle: upper edge
        int32_t leftMargin;         // left edge
        int32_t rightMargin;        // distance of its right edge from the image's right border
        int32_t levelDiff1;         // carried, not read
        int32_t levelDiff2;
        int32_t cornerMargin; // moved in from the corners; < 0: 1 mm
        int32_t trimSpan;     // millimetres of the end zones trimmed; < 0: 5
        int32_t sideOffset;   // line offset of the back image against the front
        uint8_t frontSide;    // 1 report the front side, 0 the back
        uint8_t padding1[3];
        int32_t stepThreshold[2];   // first and second image; < 0: 40
        int32_t darkLevel[2];       // < 0: 100
        uint8_t slantFromBottom[2]; // front, back: report the lower edge's slant
        uint8_t reverseFirst;       // the first image is searched from its last line up
        uint8_t padding2;
        int32_t flags;
    };
    static_assert(sizeof(tagOPTION) == kOptionSize);

    struct tagDETECTSIZEINFO {
        uint32_t size;
        Kdi::tagPOINT corner[4]; // lower-left, lower-right, upper-right, upper-left
        Kdi::tagPOINT slant;
        tagEDGERECT rect;
    };
    static_assert(sizeof(tagDETECTSIZEINFO) == kInfoSize);

    virtual ~CDetectSizeWithDuplex2() = default;

    // swap: the back image is the first image (its lower edge is traced) and
    // the front the second. Only the records' geometry is used. 0; 0x80000003
    // for a wrong option size or a resolution below 1; 0x80000002 when the
    // filters cannot be made.
    int32_t Initialize(CImg::tagIMGSET& front, CImg::tagIMGSET& back, tagOPTION& option, bool swap);
    int32_t first(CImg::tagIMGSET& front, CImg::tagIMGSET& back);
    int32_t mid(CImg::tagIMGSET& front, CImg::tagIMGSET& back);
    // 13 when one band has pixels and the other has none.
    int32_t last(CImg::tagIMGSET& front, CImg::tagIMGSET& back);
    // The side chosen by option.frontSide; reads the words from reserved to
    // rightMargin. 0.
    int32_t result(tagDETECTSIZEINFO& info, tagOPTION& option);
    void get_current_option(tagOPTION& option) const { option = m_option; }

    // Geometry of the first and the second image, for the detector's trim.
    const CImg::tagIMGSET& firstGeometry() const { return m_runner.firstGeometry; }
    const CImg::tagIMGSET& secondGeometry() const { return m_runner.secondGeometry; }
    const CEdgeFltRunner& runner() const { return m_runner; }
    int32_t minSegment() const { return m_minSegment; }

protected:
    struct Record {
        Kdi::tagPOINT corner[4];
        Kdi::tagPOINT slant;
        tagEDGERECT rect;
    };
    // The reported side: its two profiles, geometry and internal record.
    struct Side {
        const CEdge* upper = nullptr;
        const CEdge* lower = nullptr;
        const CImg::tagIMGSET* geometry = nullptr;
        Record* record = nullptr;
        bool shifted = false; // the sensor shift is taken off this side's lines
    };

    // Takes the words from reserved to rightMargin and frontSide of option,
    // finishes the edges once and picks the side option.frontSide asks for;
    // false, with info filled, when it has no two profiles to fit.
    template <class Option> bool choose_side(tagDETECTSIZEINFO& info, const Option& option, Side& side) {
        copy_result_words(m_option, option);
        m_option.frontSide = option.frontSide;
        return choose_side(info, side);
    }
    bool choose_side(tagDETECTSIZEINFO& info, Side& side);
    // Slant and corners into info, and the rectangle inside the image and
    // not below the lines received (the side's lines with sideLines); answers
    // the side's lines: those received, less the sensor shift when shifted.
    int64_t copy_record(tagDETECTSIZEINFO& info, const Record& record, const CImg::tagIMGSET& geometry,
                        bool shifted, bool sideLines) const;
    // Initialize without the size check; olderForm for the older engine.
    int32_t start(CImg::tagIMGSET& front, CImg::tagIMGSET& back, const tagOPTION& option, bool swap,
                  bool olderForm);
    static void shift_corners(Record& record, int64_t lines);
    // The rectangle of both profiles, and the corners a margin inside it.
    static void calc_rect(Record& record, const CEdge& upper, const CEdge& lower);
    static void corners_from_rect(Record& record, int64_t mm);

    void piece(CImg::tagIMGSET& front, CImg::tagIMGSET& back);
    void calc_slant_and_rect(Record& record, const CEdge& upper, const CEdge& lower, bool pref) const;
    bool calc_slant_core(const int32_t* values, bool upper, Kdi::tagPOINT& slant, int32_t from,
                         int32_t to) const;
    void calc_points(Record& record, const CEdge& upper, const CEdge& lower,
                     const CImg::tagIMGSET& geometry) const;
    void make_result(tagDETECTSIZEINFO& info, Record& record, const CImg::tagIMGSET& geometry, bool pref,
                     bool shifted) const;
    void roll_back_result(tagDETECTSIZEINFO& info, const CImg::tagIMGSET& geometry, bool shifted) const;
    int32_t shift() const { return m_option.sideOffset < 0 ? -m_option.sideOffset : m_option.sideOffset; }

    bool m_swapImages = false;
    tagOPTION m_option{};
    Record m_first{};
    Record m_second{};
    CEdgeFltRunner m_runner;
    int32_t m_minSegment = 0;
    int32_t m_cornerMargin = 0;
};
