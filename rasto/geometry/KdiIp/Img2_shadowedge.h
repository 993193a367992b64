// Tracing half of the two-sided size engine: the lines of two images arrive
// in step, a few of them are queued per image, and a shadow-edge filter runs
// on each image line by line (the first image's lower shadow edge, the second
// image's upper one). At the first result the edges are cleaned, mirrored into
// the other image's columns and brought to the vertical resolution.
//
// An edge holds one line number per column, -1 where nothing was found.
#pragma once

#include "geometry/KdiIp/Img.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CEdge {
public:
    virtual ~CEdge() = default;
    virtual void init(CImg::tagIMGSET& image);
    // Brings the columns to the vertical resolution; line values stay.
    virtual void normalize(int32_t xdpi, int32_t ydpi);
    // The older way to square pixels: a profile finer across than down is
    // shortened as by normalize, one finer down has its line values brought
    // to the horizontal resolution and keeps its columns.
    void normalizeLines(int32_t xdpi, int32_t ydpi);

    // First column with an entry (the last column when none).
    int32_t getLeftEdge() const;
    // Last column with an entry (0 when none).
    int32_t getRightEdge() const;

    std::vector<int32_t> edge;
    std::vector<int32_t> runLength;
};

// Lines of one image as the filters see them: pointers to the compared sample
// of each line, oldest first. Lines still queued at a band's end are copied so
// that the caller's band may go.
class CImgLineBuffer {
public:
    void init(CImg::tagIMGSET& image);
    void push_back(const unsigned char* line) { m_lines.push_back({line, {}}); }
    void pop_front();
    void stackRemainImg();
    int32_t getQueLine() const { return int32_t(m_lines.size()); }
    int32_t poppedLines() const { return m_popped; }
    // Sample of column x in the line with absolute number line.
    int32_t pixel(int32_t line, int32_t x) const { return row(line)[int64_t(x) * m_pixelStep]; }
    // The compared samples of a line, pixelStep() bytes apart.
    const unsigned char* row(int32_t line) const { return m_lines[size_t(line - m_popped)].pixels; }
    int32_t pixelStep() const { return m_pixelStep; }
    const CImg::tagIMGSET& geometry() const { return m_img; }

private:
    struct Line {
        const unsigned char* pixels;
        std::vector<unsigned char> owned; // empty unless the line is a copy
    };
    CImg::tagIMGSET m_img{};
    int32_t m_sync = 0;
    int32_t m_pixelStep = 1;
    int32_t m_popped = 0;
    std::deque<Line> m_lines;
};

class CEdgeFlt : public CEdge {
public:
    void init(CImg::tagIMGSET& image) override;
    virtual void filterLine(const CImgLineBuffer& lines, int32_t width, int32_t line, int32_t darkLevel,
                            int32_t stepThreshold) = 0;
    virtual void noizegate(int32_t xdpi, int32_t ydpi) = 0;
    // Resolution at which the extents below are given, and the extents in
    // lines or columns at that resolution.
    virtual int32_t getFltTrgDPI() const = 0;
    virtual int32_t getFltTopTrgDPI() const = 0;
    virtual int32_t getFltBottomTrgDPI() const = 0;
    virtual int32_t getFltLeftTrgDPI() const = 0;
    virtual int32_t getFltRightTrgDPI() const = 0;
    // Renumbers the entries from the other end: v becomes last - v.
    void inverse(int32_t last);

    int32_t unitX = 1, unitY = 1;
    int32_t topExtent = 0, bottomExtent = 0, leftExtent = 0, rightExtent = 0;
};

class CEdgeFlt_ShadowEdge : public CEdgeFlt {
public:
    void init(CImg::tagIMGSET& image) override;
    void setTrimSpanMm(int32_t mm) { m_trimSpanMm = mm; }
    // Clears the end columns where the edge curls away at the sheet's corners.
    void trim(bool upper);
    int32_t getFltTrgDPI() const override { return 150; }
    int32_t getFltLeftTrgDPI() const override { return 0; }
    int32_t getFltRightTrgDPI() const override { return 0; }

    int32_t trimSpan = 0; // columns

protected:
    void gate(int32_t xdpi, bool upper);

private:
    int32_t m_trimSpanMm = 0;
};

// The first line of the sheet below its upper shadow, per column.
class CEdgeFlt_TopShadowEdge : public CEdgeFlt_ShadowEdge {
public:
    void filterLine(const CImgLineBuffer& lines, int32_t width, int32_t line, int32_t darkLevel,
                    int32_t stepThreshold) override;
    void noizegate(int32_t xdpi, int32_t) override { gate(xdpi, true); }
    int32_t getFltTopTrgDPI() const override { return 5; }
    int32_t getFltBottomTrgDPI() const override { return 0; }
};

// The last line of the sheet above its lower shadow, per column.
class CEdgeFlt_BtmShadowEdge : public CEdgeFlt_ShadowEdge {
public:
    void filterLine(const CImgLineBuffer& lines, int32_t width, int32_t line, int32_t darkLevel,
                    int32_t stepThreshold) override;
    void noizegate(int32_t xdpi, int32_t) override { gate(xdpi, false); }
    int32_t getFltTopTrgDPI() const override { return 0; }
    int32_t getFltBottomTrgDPI() const override { return 5; }
};

// The settings the runner takes from the engine's option.
struct tagSHADOWTRACE {
    int32_t trimSpanMm;
    int32_t sideOffset; // lines from the first image's numbering to the second's
    int32_t stepThreshold[2];
    int32_t darkLevel[2];
    bool reverseFirst;  // the first image's lines arrive from its last line up
    bool squareByLines; // the edges are squared by normalizeLines
};

class CEdgeFltRunner {
public:
    // False when a filter could not be made.
    bool init(CImg::tagIMGSET& first, CImg::tagIMGSET& second, const tagSHADOWTRACE& option);
    void runLine(const unsigned char* firstLine, const unsigned char* secondLine);
    void stackRemainImg();
    void fixEdge();
    bool fixed() const { return m_fixed; }

    int32_t requiredLines() const { return m_requiredLines; }
    // Lines the first image's buffer has received.
    int32_t firstLines() const { return m_queRemainImgF.poppedLines() + m_queRemainImgF.getQueLine(); }

    std::unique_ptr<CEdgeFlt_ShadowEdge> firstFilter;
    std::unique_ptr<CEdgeFlt_ShadowEdge> secondFilter;
    CEdge firstOnSecond; // the first image's edge in the second image's columns
    CEdge secondOnFirst;
    CImg::tagIMGSET firstGeometry{};
    CImg::tagIMGSET secondGeometry{};

private:
    CImgLineBuffer m_queRemainImgF;
    CImgLineBuffer m_queRemainImgB;
    int32_t m_sideOffset = 0;
    int32_t m_darkLevel[2]{};
    int32_t m_stepThreshold[2]{};
    int32_t m_requiredLines = 1;
    bool m_fixed = false;
    bool m_firstIsTop = false;
    bool m_squareByLines = false;
};
