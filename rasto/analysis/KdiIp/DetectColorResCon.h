// The reducers of the colour detector: a 24-bit page averaged down to a low
// resolution band by band, optionally after a sliding window of lines has
// painted over the colour fringes that scanners leave next to dark print
// (and, in the second form, desaturated warm and cool pixel pairs first).
#pragma once

#include "frame/KdiImageInfo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Colourfulness thresholds by brightest sample; each equals its index up
// to a knee, so dark pixels never count as colour.
extern const std::array<uint8_t, 256> g_threshold_table1;
extern const std::array<uint8_t, 256> g_threshold_table2;
extern const std::array<uint8_t, 256> g_threshold_table3;

namespace DetectColorFunc {

// (brightest - darkest sample) > table[brightest sample].
inline bool IsColorPixel(const uint8_t* table, const uint8_t* p) {
    const uint8_t hi = std::max({p[0], p[1], p[2]});
    const uint8_t lo = std::min({p[0], p[1], p[2]});
    return hi - lo > table[hi];
}

} // namespace DetectColorFunc

class CKdiResCon;

// Window of W lines over the page: each line leaves it as the middle line,
// its colour pixels next to a dark pixel of the first or the last line of
// the window painted with the fill colour. The window starts with W / 2
// copies of the first line; the last W / 2 lines never reach the middle.
class CStoreLine {
public:
    virtual ~CStoreLine() = default;
    virtual void option_init(const uint8_t* table, int32_t window, uint8_t darkLevel, uint32_t fillColor);
    // Feeds the lines of a band; every line that reaches the middle goes to
    // the reducer. False (band not processed) when the window's buffers
    // cannot be had.
    bool feed(const tagKDIIMAGEINFO& band, CKdiResCon& out);

protected:
    // Fills m_out from the window's middle line.
    virtual void calc();
    uint8_t* lineAt(int32_t i) { return m_ring.data() + size_t((m_first + i) % m_window) * m_lineBytes; }

    const uint8_t* m_table = nullptr;
    int32_t m_window = 5;
    uint8_t m_dark = 50;
    uint8_t m_fill[3] = {0, 0, 0};
    int32_t m_width = 0;
    size_t m_lineBytes = 0;
    std::vector<uint8_t> m_ring; // the lines of the window, copied
    std::vector<uint8_t> m_out;
    int32_t m_first = 0; // ring slot of the window's first line
    int32_t m_held = 0;
    bool m_primed = false;

private:
    void push(const uint8_t* line);
};

// Also desaturates a warm pixel above a cool one (or the other way round):
// scanners split black edges into such pairs.
class CStoreLine2 : public CStoreLine {
public:
    void option_init(const uint8_t* table, int32_t window, uint8_t darkLevel, uint32_t fillColor) override;

protected:
    void calc() override;

private:
    std::vector<uint8_t> m_class; // 32768 entries: 0 neutral, 1 warm, 2 cool
};

class CKdiResCon {
public:
    virtual ~CKdiResCon() = default;
    // 0, or -2 when a table or the result cannot be made (an empty one
    // included). A target above the source resolution keeps the source's.
    int init(int32_t width, int32_t height, int32_t xres, int32_t yres, int32_t targetX, int32_t targetY);
    // Adds the lines of one band, top to bottom.
    virtual void image(const tagKDIIMAGEINFO& band);
    // Hands the result over (its pixels move into `pixels`).
    void getResultImage(tagKDIIMAGEINFO& info, std::vector<uint8_t>& pixels);
    // One source line into the box sums.
    void addLine(const uint8_t* rgb);

private:
    int32_t m_srcWidth = 0;
    std::vector<uint16_t> m_hTable;
    // Source pixels of each output pixel of a line, from the horizontal table.
    std::vector<uint32_t> m_runs;
    std::vector<uint16_t> m_vTable;
    size_t m_srcLine = 0;
    std::vector<uint8_t> m_pixels;
    tagKDIIMAGEINFO m_info{};
    int32_t m_outLine = 0;
    // 32-bit, so that boxes of any reduction fit.
    std::vector<uint32_t> m_sums;
    std::vector<uint32_t> m_counts;
};

class CKdiResCon2 : public CKdiResCon {
public:
    void option_init(const uint8_t* table, int32_t window, uint8_t darkLevel, uint32_t fillColor);
    void image(const tagKDIIMAGEINFO& band) override;

protected:
    virtual std::unique_ptr<CStoreLine> makeWindow() const { return std::make_unique<CStoreLine>(); }
    std::unique_ptr<CStoreLine> m_store;
};

class CKdiResCon3 : public CKdiResCon2 {
protected:
    std::unique_ptr<CStoreLine> makeWindow() const override { return std::make_unique<CStoreLine2>(); }
};

// Fringe cleanup of a whole 24-bit page in place: 0, -1 for no image or a
// layout other than pixel-order colour, -2 when memory is short.
int ReviseColorGap(tagKDIIMAGEINFO* image);
