// Lowest resolution at which a page keeps its detail: in blocks of the page
// the significant brightness steps (edges) are counted, and the pairs of
// edges only one or two pixels apart; strokes that narrow would not survive
// a reduction. The answer is the full resolution, two thirds or half of it,
// or 150 dots per inch.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/RastoExport.h"

#include <cstdint>
#include <vector>

class CDetectResolution;

inline constexpr uint32_t kDetectResolutionInfoSize = 72;
// The smallest record that holds the results; records below 72 bytes have no margins.
inline constexpr uint32_t kDetectResolutionInfoMinSize = 56;

// Commands (lType).
enum : int32_t {
    kDetectResStart = 0,
    kDetectResLines = 1,
    kDetectResResult = 2,
    kDetectResRelease = 3,
    kDetectResAllInOne = 4,
};

struct tagDETECT_RESOLUTION_INFO {
    uint32_t ulSize;
    int32_t lType;
    CDetectResolution* pHandle; // made by the start command
    int32_t lReserved;
    int32_t lWidth;
    int32_t lHeight;
    int32_t lXResolution;
    int32_t lYResolution;
    int32_t lEdgeThreshold;    // smallest step that counts as an edge; 0 or less: 30
    int32_t lEdgeRatio;        // weight of the one-pixel test in 1/1024; 0 or less: 1536
    int32_t lBlockSize;        // block edge in millimetres; 0 or less: 60
    int32_t lResultResolution; // out
    uint32_t ulXEdgeCount;     // out: edges along the lines
    uint32_t ulYEdgeCount;     // out: edges across the lines
    int32_t lLeftMargin;       // size 72: columns and lines left out (negative: 0)
    int32_t lRightMargin;
    int32_t lTopMargin;
    int32_t lBottomMargin;
};

inline constexpr int kDetectResInvalid = 13;
inline constexpr int kDetectResNoMemory = 8;

// 0, 13 (invalid record, state or image) or 8 (not enough memory).
extern "C" RASTO_API int DetectResolution(tagKDIIMAGEINFO* image, tagDETECT_RESOLUTION_INFO* info);

class CDetectResolution {
public:
    int Init(const tagDETECT_RESOLUTION_INFO* info);
    // Measures the lines of one band of 8-bit gray or pixel-order colour,
    // continuing the previous band.
    int Process(const tagKDIIMAGEINFO* image);
    bool AllLinesMeasured() const { return m_remaining == 0 && m_height > 0; }
    void WriteResult(tagDETECT_RESOLUTION_INFO* info) const;
    void UnInit();

private:
    // Direction of the last edge (0 none yet, 1 rising, 2 falling) and the
    // steps since it.
    struct EdgeState {
        uint8_t dir = 0;
        int32_t dist = 0;
    };
    struct Counts {
        uint32_t E = 0;
        uint32_t P1 = 0;
        uint32_t P2 = 0;
    };

    void LineProc(const uint8_t* line);
    void LineProcV(const uint8_t* line);
    void LineProcS(const uint8_t* line);
    // One step of brightness d between two neighbours.
    void step(EdgeState& s, int32_t d, Counts& c) const;
    void addBlock(int direction, int32_t blockColumn, const Counts& c);
    int32_t CalcResult() const;
    int UnitInit(int32_t blockMm);

    int32_t m_width = 0;  // measured columns
    int32_t m_height = 0; // measured lines
    int32_t m_xres = 0;
    int32_t m_yres = 0;
    int32_t m_threshold = 0;
    int32_t m_ratio = 0;
    int32_t m_left = 0;
    int32_t m_skipTop = 0;
    int32_t m_remaining = 0;
    int32_t m_measured = 0;
    bool m_havePrevious = false;
    std::vector<uint8_t> m_line; // the previous line
    std::vector<EdgeState> m_columns;
    int32_t m_blockColumns = 0;
    int32_t m_blockRows = 0;
    int32_t m_columnsPerBlock = 0;
    int32_t m_linesPerBlock = 0;
    int32_t m_blockRow = 0;
    int32_t m_lineInBlock = 0;
    // Per block and direction (0 along, 1 across): edges, one-pixel and
    // two-pixel features.
    std::vector<Counts> m_blocks[2];
    uint64_t m_total[2] = {0, 0};
};
