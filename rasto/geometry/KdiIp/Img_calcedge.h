// Per-line edge search of the older one-sided size engine: compares every line
// with the line w - 1 further down and records, per column, where the
// brightness changes strongly: the first long brightening or darkening run,
// the first strong change and the last one not into pure white. Keeps the
// w - 1 lines it still needs across band ends.
#pragma once

#include "geometry/KdiIp/Img.h"

#include <cstdint>
#include <deque>
#include <vector>

class CCalcEdge {
public:
    // Profiles written by search.
    enum Profile { kBrighter = 0, kDarker = 1, kFirstChange = 2, kLastChange = 3 };

    // thresholds: t1 and t2; w: the window in lines. 24-bit pages are
    // searched on their middle samples. 0; 0x80000003 when a line holds no
    // byte or fewer bytes than pixels (below 8 bits a pixel); 0x80000002 when
    // memory is short.
    int32_t initialize(CImg::tagIMGSET& set, const unsigned char thresholds[2], int32_t w);
    int32_t start() { return 0; }
    // One line: img at its first sample to compare, width pixels, every third
    // byte for bpp 24. Nothing before initialize or for another width.
    void search(CImg::tagIMGSET& line, int32_t* edges[4]);
    // After the last line of a band: the lines still in the window no longer
    // point into the caller's band.
    void end();

    // Completed line comparisons.
    int32_t compared() const { return m_compared; }
    int32_t window() const { return m_window; }

private:
    unsigned char m_t1 = 0;
    unsigned char m_t2 = 0;
    int32_t m_window = 0;
    int32_t m_width = 0;
    int32_t m_step = 1;      // bytes between compared samples
    int32_t m_copyBytes = 0; // bytes of one window line that the search reads
    int32_t m_compared = 0;
    int64_t m_slot = 0;
    std::deque<const unsigned char*> m_lines; // oldest first
    std::vector<unsigned char> m_ring;
    std::vector<uint8_t> m_runs;
};
