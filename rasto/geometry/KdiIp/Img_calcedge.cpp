/*
 * Finds brightness edges column by column in a page that arrives line by line. search queues a
 * pointer to each line and, once m_window lines are waiting, compares the oldest with the newest,
 * updates the four profiles and drops the oldest. The queue points into the caller's band, so end
 * has to run before that memory is reused; it copies the waiting lines into m_ring.
 */
#include "geometry/KdiIp/Img_calcedge.h"

#include "geometry/KdiIp/Img2_errors.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr unsigned char kWhite = 255;

} // namespace

int32_t CCalcEdge::initialize(CImg::tagIMGSET& set, const unsigned char thresholds[2], int32_t w) {
    m_t1 = thresholds[0];
    m_t2 = thresholds[1];
    m_window = std::max(w, 1);
    // Stays 0 until all the steps below have succeeded, so search does nothing after a failed
    // initialize.
    m_width = 0;
    m_compared = 0;
    m_slot = m_window;
    m_lines.clear();
    const bool planar = set.bpp == 24 && set.pixelorder == 1;
    m_step = set.bpp == 24 && !planar ? 3 : 1;
    int64_t lineBytes = planar ? set.sync / 3 : set.sync;
    if (lineBytes == 0)
        lineBytes = set.bpp == 24 && !planar ? int64_t(set.width) * 3 : set.width;
    // Read byte by byte, a line of 1-bit pixels would be read past its end.
    if (lineBytes <= 0 || set.bpp < 8 || set.width <= 0 || lineBytes < int64_t(set.width - 1) * m_step + 1)
        return kImg2BadArgument;
    // Stops at the last compared sample: width 4 and step 3 give 10 bytes, not 12, since whole
    // pixels counted from a middle sample would reach past the line.
    m_copyBytes = (set.width - 1) * m_step + 1;
    try {
        m_ring.assign(size_t(m_window) * size_t(m_copyBytes), 0);
        m_runs.assign(size_t(set.width), 0);
    } catch (const std::bad_alloc&) {
        m_ring.clear();
        m_runs.clear();
        return kImg2NoMemory;
    }
    m_width = set.width;
    return 0;
}

void CCalcEdge::search(CImg::tagIMGSET& line, int32_t* edges[4]) {
    if (m_width <= 0 || line.width != m_width || line.img == nullptr || edges == nullptr)
        return;
    m_lines.push_back(line.img);
    if (int32_t(m_lines.size()) < m_window)
        return;
    const unsigned char* older = m_lines.front();
    const unsigned char* newer = m_lines.back();
    const int32_t runLimit = std::max(1, line.ydpi * 250 / 25400); // 0.25 mm
    const int32_t n = m_compared;
    // With t1 above t2 the runs use the lower threshold and the last run wins.
    const bool lastRunWins = m_t1 > m_t2;
    const int32_t runThreshold = lastRunWins ? m_t2 : m_t1;
    int32_t* brighter = edges[kBrighter];
    int32_t* darker = edges[kDarker];
    int32_t* firstChange = edges[kFirstChange];
    int32_t* lastChange = edges[kLastChange];
    for (int32_t x = 0; x < m_width; ++x) {
        const int32_t o = older[int64_t(x) * m_step], nw = newer[int64_t(x) * m_step];
        const int32_t diff = o - nw, mag = std::abs(diff);
        uint8_t& run = m_runs[size_t(x)];
        if (mag > runThreshold) {
            // At 300 dpi runLimit is 2, so the third strong difference in a row completes a run
            // that began at n - 2. Differences of either sign count, and the completing one picks
            // the profile. A limit of 255 or more is beyond the 8-bit counter, whose wrap to 0
            // then completes the run.
            if (++run > runLimit || run == 0) {
                run = 0;
                int32_t* edge = diff < 0 ? brighter : darker;
                if (lastRunWins || edge[x] == kNoEdge)
                    edge[x] = std::max(0, n - runLimit);
            }
        } else {
            run = 0;
        }
        if (mag > m_t1 && firstChange[x] == kNoEdge)
            firstChange[x] = n;
        if (mag > m_t2 && nw != kWhite)
            lastChange[x] = n;
    }
    m_lines.pop_front();
    ++m_compared;
}

void CCalcEdge::end() {
    for (const unsigned char*& line : m_lines) {
        // Slots advance across calls: with a window of 4, three lines fill slots 0 to 2; one line
        // later the survivors move from 1 and 2 to 3 and 0, and the new line takes 1.
        unsigned char* copy = m_ring.data() + size_t(m_slot % m_window) * size_t(m_copyBytes);
        // A window line already in the ring never sits in the slot it moves to.
        std::memmove(copy, line, size_t(m_copyBytes));
        line = copy;
        ++m_slot;
    }
}
