// Page finder for sheets scanned in front of a black background: the sheet is
// simply the bright area. Every line is searched from the left and from the
// right for the first long bright run, every column keeps the first and last
// line of its long bright runs; from these four edge sequences the longest
// straight stretch of each side gives the slant (from the pair of sides
// closest to a right angle), and the four sides are fitted.
//
// Pages with different horizontal and vertical resolutions are evaluated in
// square pixels at the smaller resolution and the results converted back.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiRect.h"
#include "geometry/KdiIp/Img2_slant.h"

#include <cstdint>
#include <vector>

// Two vectors count as perpendicular below this squared cosine times 2^20.
// The value is cos(89.7)^2 with the angle taken in radians (about 9.4 degrees
// from a right angle), kept because results depend on it.
extern const int64_t THRESHOLD_VERTICAL_COSINE;

class CDetectSlantAndSize_SideEdge {
public:
    static constexpr uint32_t kKeptOptionSize = 64;
    // The chunked line tables of the original hold 65,536 lines.
    static constexpr int32_t kMaxLines = 65536;

    struct tagOPTION {
        uint32_t size;
        Kdi::tagPOINT sensorPos[2]; // carried
        int32_t carried1[6];
        int32_t brightLevel; // gray: above it bright; colour: any sample at or above it
        int32_t carried2;
        int32_t minRun; // shortest bright run, micrometres
        int32_t border; // left and right strips left out of the line search, micrometres
        int32_t carried3;
    };
    static_assert(sizeof(tagOPTION) == kKeptOptionSize);

    virtual ~CDetectSlantAndSize_SideEdge() = default;

    // 0; 0x80000003 for a null argument, samples other than 8 bits, fewer
    // than 8 bits a pixel, no width or a zero resolution; 0x80000002 when
    // memory is short.
    int32_t Initialize(const tagKDIIMAGEINFO* page, const tagOPTION* option);
    // Every line of the band; 0x80000003 for a null band, samples other than
    // 8 bits, or a line beyond the 65,536th.
    int32_t Image(const tagKDIIMAGEINFO* band);
    int32_t Line(const unsigned char* line);
    // Evaluates the page; the record is not read. 0, or 0x80000002.
    int32_t Calc(const tagOPTION* option);
    // rect as left, lower line, right, upper line; corners lower-left,
    // lower-right, upper-right, upper-left.
    int32_t GetResult(tagEDGERECT* rect, Kdi::tagPOINT* slant, Kdi::tagPOINT* corners) const;
    void GetInformation(tagOPTION* option) const;
    void Release();

    int32_t lineCount() const { return m_lineCount; }
    // Derived lengths, pixels.
    int32_t borderPixels() const { return m_border; }
    int32_t runPixels() const { return m_runX; }
    int32_t runLines() const { return m_runY; }
    // Edges as found so far, for tests.
    const std::vector<int32_t>& leftEdges() const { return m_left; }
    const std::vector<int32_t>& rightEdges() const { return m_right; }
    const std::vector<int32_t>& topEdge() const { return m_top; }
    const std::vector<int32_t>& columnRun() const { return m_columnRun; }

    // Slant from the four side vectors (top, left, bottom, right); x stays -1
    // when none is chosen.
    static void SelectSlantFromSquare(const Kdi::tagPOINT square[4], Kdi::tagPOINT& slant);

private:
    struct Work {
        std::vector<int32_t> left, right, top, bottom; // square pixels
        int32_t width = 0, lines = 0;
        int32_t m1 = 0, m10 = 0;
    };

    void GrayLine(const unsigned char* line);
    void ColorLine2(const unsigned char* line);
    void trackColumns(const unsigned char* line, int32_t step, bool colour);
    bool bright(const unsigned char* px, bool colour) const;
    int32_t CalcCore();
    void CompressLine(Work& w) const;
    bool CalcSlant(Work& w);
    void CalcRect(const Work& w);
    void CalcFourPoint(const Work& w);
    void cornersFromRect();
    void convertBack();

    std::vector<int32_t> m_left, m_right;
    std::vector<int32_t> m_top, m_columnRun, m_bottom;
    int32_t m_lineCount = 0;
    int32_t m_width = 0, m_bps = 0, m_spp = 0, m_xdpi = 0, m_ydpi = 0;
    int32_t m_border = 0, m_runX = 0, m_runY = 0;
    bool m_ready = false;
    tagOPTION m_option{};
    Kdi::tagPOINT m_slant{1, 0};
    tagEDGERECT m_rect{};
    Kdi::tagPOINT m_corner[4]{};
};
