// Per-line edge search of the one-sided size engine: compares every line with
// the line N - 1 further down and records, per column, where the brightness
// changes strongly and long enough, and where such a change leads into or out
// of shadow. Keeps the N - 1 lines it still needs across band ends.
#pragma once

#include "geometry/KdiIp/Img.h"

#include <cstdint>
#include <deque>
#include <vector>

class CCalcEdge3 {
public:
    // Profiles written: 0 a long darkening run (brightness falls going down),
    // 1 a long brightening run, 2 a darkening step into shadow, 3 a
    // brightening step out of shadow. Profiles 4 and 5 are left alone.
    enum Profile { kDarkRun = 0, kBrightRun = 1, kIntoShadow = 2, kOutOfShadow = 3 };

    // thresholds points at T1 and T2. shadowAtTop selects the mode in which
    // the sheet's shadow line is expected at its upper edge. 24-bit pages are
    // searched on their green samples, any other depth byte by byte. 0;
    // 0x80000003 when a line comes out empty or holds fewer bytes than
    // pixels (below 8 bits a pixel); 0x80000002 when memory is short.
    int32_t initialize(CImg::tagIMGSET& page, const unsigned char* thresholds, int32_t windowLines,
                       int32_t darkLevel, bool shadowAtTop, int32_t shadowRunMax);
    void start() {}
    // One line: img at its first sample to compare, width pixels, every third
    // byte for bpp 24, ydpi the vertical resolution. Nothing when profiles is
    // null or the width is not the initialised one.
    void search(CImg::tagIMGSET& line, int32_t** profiles);
    // After the last line of a band: the pending lines no longer point into
    // the caller's band.
    void end();

    // Line number of the upper line of the next comparison.
    int32_t searched() const { return m_searched; }

private:
    struct Profiles {
        int32_t* darkRun;
        int32_t* brightRun;
        int32_t* intoShadow;
        int32_t* outOfShadow;
    };
    // Calls column(x, upper sample, lower sample, their difference, run
    // counter, shadow counter) for every column.
    template <class Column>
    void forEachColumn(const unsigned char* up, const unsigned char* down, Column column);
    void compareModeA(const unsigned char* up, const unsigned char* down, int32_t y, int32_t runLimit,
                      const Profiles& p);
    void compareModeB(const unsigned char* up, const unsigned char* down, int32_t y, int32_t runLimit,
                      const Profiles& p);

    unsigned char m_t1 = 0;
    unsigned char m_t2 = 0;
    int32_t m_window = 1;
    int32_t m_searched = 0;
    int32_t m_darkLevel = 0;
    int32_t m_shadowRunMax = 0;
    int32_t m_width = 0;
    int32_t m_sampleStep = 1;                   // bytes between compared samples
    int32_t m_copyBytes = 0;                    // bytes of one pending line that the search reads
    std::deque<const unsigned char*> m_pending; // oldest first
    bool m_shadowAtTop = false;
    std::vector<unsigned char> m_ring;
    int64_t m_slot = 0;
    std::vector<int16_t> m_runCount;
    std::vector<int16_t> m_shadowCount;
};
