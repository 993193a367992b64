// Colour-gap kernel: follows each pixel column down the page, marks short
// vertical runs of false colour between gray pixels and turns them gray.
// Output trails the input by 13 lines.
#pragma once

#include "filters/KdiIp/colorgaptable.h"
#include "frame/KdiImageInfo.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint32_t kColorGapInfoSize = 40;
inline constexpr uint32_t kColorGapInfoMinSize = 16;
inline constexpr int32_t kColorGapDelayLines = 13;

// Results of ColorGapCorrect.
inline constexpr int32_t kColorGapDone = 0;
inline constexpr int32_t kColorGapNoMemory = 8;
inline constexpr int32_t kColorGapInvalid = 13;

struct COLORGAPINFO {
    uint32_t ulSize;
    uint8_t bLast; // this call holds the end of the page
    int32_t lDelayLines;
    void* hColorGap;
    tagGAPPARAM* pGapParam;
    uint8_t* pByteColorMap;
    uint32_t ulByteColorMapSize;
    uint8_t* pJudgeMap;
    uint32_t ulJudgeMapSize;
    uint32_t ulLightOrder; // 0..5, read from size 40
};

struct tagPRELINEINFO {
    uint8_t btColorDat; // class of the previous line
    int32_t lStartY;    // ring row where the open run began, -1 for none
    bool bStrong;
};

// Corrects src into dst (they may share pixels); dst's height word is its
// room on entry and the lines written on return.
int32_t ColorGapCorrect(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, COLORGAPINFO* info);
void ReleaseColorGapHandle(COLORGAPINFO* info);

class CKdiColorGap {
public:
    static constexpr int32_t kRing = 16;

    CKdiColorGap();
    ~CKdiColorGap();
    CKdiColorGap(const CKdiColorGap&) = delete;
    CKdiColorGap& operator=(const CKdiColorGap&) = delete;

    // Tables, ring, map and column states; kColorGapNoMemory on failure.
    int32_t Init(const tagKDIIMAGEINFO& src, const COLORGAPINFO& info);
    // Takes source lines; corrected lines go to dst from dst line *written.
    void Process(const tagKDIIMAGEINFO& src, int32_t from, tagKDIIMAGEINFO& dst, int32_t& written);
    // Cleans and corrects the held lines and appends them.
    void ProcessLast(tagKDIIMAGEINFO& dst, int32_t& written);
    int32_t held() const { return std::min(m_count, kColorGapDelayLines); }
    int32_t width() const { return m_width; }
    const uint8_t* table() const { return m_pByteTable.data(); }

    // Horizontal clean-up of one mark row.
    static void SideCheck(uint8_t* row, int32_t width);

private:
    void LoadTable(const tagKDIIMAGEINFO& src, const COLORGAPINFO& info);
    void FirstProcess(const unsigned char* line);
    void Search(int32_t y);
    void CheckDoubt(int32_t x, int32_t start, int32_t end, bool strong);
    void Correct(int32_t row, unsigned char* out);
    void takeLine(const unsigned char* line);
    unsigned char* ringLine(int32_t row) const;
    uint8_t* markRow(int32_t row) const;

    // The ring of the last 16 source lines (m_BuffImg) and the 16-row mark
    // map (m_ColorGapMap), line-set images kept out of this header.
    struct WorkImages;
    std::unique_ptr<WorkImages> m_work;
    std::vector<tagPRELINEINFO> m_PreLineInfo;
    std::vector<uint8_t> m_pByteTable;
    std::vector<uint8_t> m_pJudgeTable;
    int32_t m_count = 0;
    int32_t m_width = 0;
};
