// Moire-reducing reduction kernel: every line is low-pass filtered with a
// short symmetric mask and thinned out to the output width, and the same
// mask runs across lines while lines are thinned out to the output height.
#pragma once

#include "frame/KdiImageInfo.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t kReduceMoireFilterInfoSize = 76;

// Commands of ReduceMoire.
inline constexpr uint32_t kMoireSetUp = 0;
inline constexpr uint32_t kMoireFirstBand = 1;
inline constexpr uint32_t kMoireNextBand = 2;
inline constexpr uint32_t kMoireEndOfPage = 3;
inline constexpr uint32_t kMoireRelease = 4;
inline constexpr uint32_t kMoireWholePage = 5;

// Results of ReduceMoire.
inline constexpr int32_t kMoireUnsupported = -1;
inline constexpr int32_t kMoireNoMemory = -2;
inline constexpr int32_t kMoireInvalid = -4;

struct tagREDUCEMOIREFILTERINFO {
    uint32_t ulSize;
    uint32_t ulCommand;
    uint32_t ulMaskType; // 1: the caller's mask below
    int16_t* psMask;
    int32_t lMaskCount;
    int32_t lMaskScale;
    int32_t lOutXResolution;
    int32_t lOutYResolution;
    int32_t lOutWidth;
    int32_t lOutHeight;
    int32_t lInXResolution;
    int32_t lInYResolution;
    int32_t lInWidth;
    int32_t lInHeight;
    void* hReduceMoire;
    void* hResolutionConvertV;
    void* hMaskFilterH;
    void* hResolutionConvertH;
    int32_t lHeldLines;
};

// One built-in mask: the coefficients beyond `count` are 0.
struct ReduceMoireMask {
    int32_t inResolution;
    int32_t outResolution;
    int16_t coefficients[10];
    int32_t count;
    int32_t scale;
};

// The built-in masks, looked up by output and input x resolution.
extern const ReduceMoireMask g_tbl[9];
// Index into g_tbl, or -1 for a pair without a mask.
int32_t getIndex(int32_t outResolution, int32_t inResolution);

// n 16-bit counts, one per source element, totalling vAxis; -2 when n is 0
// or a count does not fit.
int32_t MakeSpreadCountTable(std::vector<uint16_t>& table, int32_t vAxis, int32_t n);

// dst receives the lines produced (its height word on entry is its room,
// on return the lines written); the source is never changed.
int32_t ReduceMoire(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* request);

class CKdiReduceMoire {
public:
    // 0, -1 (no mask for the resolutions, bad geometry) or -2.
    int32_t SetUp(const tagREDUCEMOIREFILTERINFO& request);
    // Filters and thins the source lines into dst; 0 or -1.
    int32_t Band(tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src, bool first);
    // Produces the lines still owed for the bottom of the page.
    int32_t End(tagKDIIMAGEINFO& dst);
    int32_t maskCount() const { return int32_t(m_mask.size()); }

private:
    bool firstV(const tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src);
    void imageH(const unsigned char* src, unsigned char* out);
    // Appends one filtered line and writes the lines due for the window's
    // centre line into dst.
    void PushBack(const unsigned char* line, tagKDIIMAGEINFO& dst, int32_t& written);
    void MaskV(unsigned char* out) const;

    std::vector<uint16_t> m_hTable;
    std::vector<uint16_t> m_vTable;
    std::vector<int16_t> m_mask;
    int32_t m_scale = 0;
    int32_t m_outWidth = 0;
    int32_t m_inWidth = 0;
    int32_t m_inHeight = 0;
    int32_t m_spp = 0;
    // Vertical window: mask-length lines of m_WorkBufferSync bytes in a ring.
    std::vector<unsigned char> m_window;
    int32_t m_WorkBufferSync = 0;
    int32_t m_linesFed = 0; // source lines appended so far (prefill not counted)
    int32_t m_centre = 0;   // next source line whose count is due
    std::vector<unsigned char> m_extended;
    std::vector<unsigned char> m_filtered;
    mutable std::vector<int32_t> m_accumulator;
};
