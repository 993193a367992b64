/*
 * Finds horizontal edges in a page that arrives line by line, comparing two lines N - 1 apart in
 * every column. search queues a pointer to the line; once N are queued, one of the two compare
 * modes updates the caller's profiles and the oldest line leaves the queue. Two signed counters
 * per column carry runs from one comparison to the next, positive while brightness falls going
 * down and negative while it rises. Queued lines stay borrowed until end copies them into the
 * ring, so end must run before a band's memory is released.
 */
#include "geometry/KdiIp/Img2_calcedge3.h"

#include "geometry/KdiIp/Img2_errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The counters are 16 bits; a run that outlasts them stays at the limit
// instead of wrapping round to the other sign.
int16_t saturated(int32_t v) {
    return static_cast<int16_t>(
        std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

} // namespace

int32_t CCalcEdge3::initialize(CImg::tagIMGSET& page, const unsigned char* thresholds, int32_t windowLines,
                               int32_t darkLevel, bool shadowAtTop, int32_t shadowRunMax) {
    m_t1 = thresholds[0];
    m_t2 = thresholds[1];
    m_window = std::max(windowLines, 1);
    m_darkLevel = std::clamp(darkLevel, 0, 255);
    m_shadowRunMax = shadowRunMax < 0 ? std::numeric_limits<int32_t>::max() : shadowRunMax;
    m_shadowAtTop = shadowAtTop;
    m_searched = 0;
    m_slot = m_window;
    m_pending.clear();
    m_width = page.width;
    // Colour pages are searched on their green samples only.
    int32_t lineBytes = 0;
    if (page.bpp == 24 && page.pixelorder != 1) {
        m_sampleStep = 3;
        lineBytes = page.sync != 0 ? page.sync : page.width * 3;
    } else if (page.bpp >= 8) {
        m_sampleStep = 1;
        lineBytes = page.sync != 0 ? (page.bpp == 24 ? page.sync / 3 : page.sync) : page.width;
    } else {
        // Searched byte by byte, a line of 1-bit pixels would be read past its end.
        return kImg2BadArgument;
    }
    if (lineBytes <= 0 || page.width <= 0)
        return kImg2BadArgument;
    // Counted from the first compared sample to the last: 4 interleaved pixels need 3 * 3 + 1 = 10
    // bytes. Copying 12 from the green byte on would read past the line.
    m_copyBytes = (page.width - 1) * m_sampleStep + 1;
    try {
        m_ring.assign(size_t(m_window) * size_t(m_copyBytes), 0);
        m_runCount.assign(size_t(page.width), 0);
        m_shadowCount.assign(size_t(page.width), 0);
    } catch (const std::bad_alloc&) {
        return kImg2NoMemory;
    }
    return 0;
}

void CCalcEdge3::search(CImg::tagIMGSET& line, int32_t** profiles) {
    if (profiles == nullptr || line.width != m_width || m_width <= 0 || line.img == nullptr)
        return;
    m_pending.push_back(line.img);
    if (int32_t(m_pending.size()) < m_window)
        return;
    // 300 dpi gives 75000 / 25400 = 2, so a run counts from its third comparison on; the floor of
    // 1 serves resolutions where the quotient is 0.
    const int32_t runLimit = std::max(1, line.ydpi * 250 / 25400); // 0.25 mm
    const Profiles p{profiles[kDarkRun], profiles[kBrightRun], profiles[kIntoShadow], profiles[kOutOfShadow]};
    if (m_shadowAtTop)
        compareModeB(m_pending.front(), m_pending.back(), m_searched, runLimit, p);
    else
        compareModeA(m_pending.front(), m_pending.back(), m_searched, runLimit, p);
    m_pending.pop_front();
    ++m_searched;
}

template <class Column>
void CCalcEdge3::forEachColumn(const unsigned char* up, const unsigned char* down, Column column) {
    for (int32_t x = 0; x < m_width; ++x) {
        const int32_t u = up[x * m_sampleStep], dn = down[x * m_sampleStep];
        column(x, u, dn, u - dn, m_runCount[size_t(x)], m_shadowCount[size_t(x)]);
    }
}

void CCalcEdge3::compareModeA(const unsigned char* up, const unsigned char* down, int32_t y, int32_t runLimit,
                              const Profiles& p) {
    forEachColumn(up, down, [&](int32_t x, int32_t u, int32_t dn, int32_t d, int16_t& run, int16_t& shadow) {
        const int32_t magnitude = std::abs(d);
        // Only the first long run of a column is kept.
        if (magnitude <= m_t1) {
            run = 0;
        } else if (d > 0) {
            if (p.darkRun[x] == -1) {
                run = saturated(std::max(run + 1, 1));
                if (run > runLimit) {
                    run = 0;
                    // Goes back to the run's first line: with a limit of 2 and a run over y 10, 11
                    // and 12, the count reaches 3 at 12 and 10 is stored.
                    p.darkRun[x] = std::max(0, y - runLimit);
                }
            }
        } else if (p.brightRun[x] == -1) {
            run = saturated(std::min(run - 1, -1));
            if (run < -runLimit) {
                run = 0;
                p.brightRun[x] = std::max(0, y - runLimit);
            }
        }
        // The shadow entries follow the page's last shadow run.
        if (magnitude <= m_t2) {
            shadow = 0;
        } else if (d >= 0) {
            if (dn < m_darkLevel) {
                shadow = saturated(std::min(std::max(shadow + 1, 1), m_shadowRunMax));
                // The count and y grow together, so a run from y 20 stores 18 at 20 and again at
                // 21. Once the count is held at m_shadowRunMax, the entry moves down with y.
                p.intoShadow[x] = y - shadow - 1;
            } else {
                shadow = 0;
            }
        } else if (u < m_darkLevel) {
            shadow = saturated(std::max(std::min(shadow - 1, -1), -m_shadowRunMax));
            // The count is negative here: a run from y 20 gives 20 - 1 + 1, then 21 - 2 + 1, its
            // first line until the cap is reached.
            p.outOfShadow[x] = y + shadow + 1;
        } else {
            shadow = 0;
        }
    });
}

// The thresholds trade places against mode A: runs are tested against m_t2 and shadow steps
// against m_t1.
void CCalcEdge3::compareModeB(const unsigned char* up, const unsigned char* down, int32_t y, int32_t runLimit,
                              const Profiles& p) {
    forEachColumn(up, down, [&](int32_t x, int32_t u, int32_t dn, int32_t d, int16_t& run, int16_t& shadow) {
        const int32_t magnitude = std::abs(d);
        // The run entries follow the last line of the page's last long run.
        if (magnitude <= m_t2) {
            run = 0;
        } else if (d > 0) {
            run = saturated(std::max(run + 1, 1));
            if (run > runLimit)
                p.darkRun[x] = y;
        } else {
            run = saturated(std::min(run - 1, -1));
            if (run < -runLimit)
                p.brightRun[x] = y;
        }
        // Only the first shadow run of a column is kept; it may grow while it lasts.
        if (magnitude <= m_t1) {
            shadow = 0;
        } else if (d > 0) {
            if (dn < m_darkLevel && (p.intoShadow[x] == -1 || shadow > 0)) {
                shadow = saturated(std::max(shadow + 1, 1));
                // Follows the run down for at most m_shadowRunMax lines: with a cap of 2, a run
                // from y 20 stores 20, 21 and then 21 again.
                p.intoShadow[x] = y - shadow + std::min<int32_t>(shadow, m_shadowRunMax);
            } else {
                shadow = 0;
            }
        } else if (u < m_darkLevel && (p.outOfShadow[x] == -1 || shadow < 0)) {
            shadow = saturated(std::min(shadow - 1, -1));
            p.outOfShadow[x] = y;
        } else {
            shadow = 0;
        }
    });
}

void CCalcEdge3::end() {
    // At most N - 1 lines are pending and the ring has N slots, so no copy overwrites a line still
    // to be moved. With N = 3, lines in slots 0 and 1 move to 2 and 0.
    for (const unsigned char*& line : m_pending) {
        unsigned char* copy = m_ring.data() + size_t(m_slot % m_window) * size_t(m_copyBytes);
        // A pending line already in the ring never sits in the slot it moves to.
        std::memcpy(copy, line, size_t(m_copyBytes));
        line = copy;
        ++m_slot;
    }
}
