// Bilevel pattern filter: every pixel of a 1-bit page whose 3 by 3
// neighbourhood matches a pattern of the table is inverted; fixed pattern
// groups (CBinFilter) or graded erosion and dilation sets (CBinFilter2).
#pragma once

#include "frame/KdiIP.h"
#include "frame/KdiImageInfo.h"

#include <cstdint>
#include <vector>

struct tagBINFILTERINFO {
    uint32_t ulSize; // 20
    uint32_t ulMode;
    int32_t lLines; // lines written since the start
    void* hFilter;
    void* hFilter2; // second kernel of the two-stage mode
};
inline constexpr uint32_t kBinFilterInfoSize = 20;

// Mode bits.
inline constexpr uint32_t kBinModeGraded = 0x1000;     // CBinFilter2, level = mode & 7
inline constexpr uint32_t kBinModeGradedAsIs = 0x2000; // patterns as they are, outside-left pixels 1
inline constexpr uint32_t kBinModeGroupA = 0xF;        // 0x1, 0x2, 0x4, 0x8
inline constexpr uint32_t kBinModeGroupB = 0x300;      // 0x100, 0x200
inline constexpr uint32_t kBinModeGradedLevel = 0x7;

class CBinFilter : public CKdiIP {
public:
    CBinFilter() = default;
    ~CBinFilter() override = default;

    using CKdiIP::Start;
    // Records the images and takes the first lines of a page; always 1.
    virtual int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info);
    // Takes the next source line.
    void Line() override;
    // Takes every source line still to take.
    void Rect() override;
    // Writes the held line and frees the line buffer.
    void Finish() override;
    virtual void SetMode(uint32_t mode);

    // Lines written into the destination since Start.
    int32_t Written() const { return m_lWritten; }
    const uint8_t* Table() const { return m_table; }

protected:
    // Filters cur (with prev above and next below) into out over the line's bytes.
    virtual void FilterLine(unsigned char* out, const unsigned char* prev, const unsigned char* cur,
                            const unsigned char* next) const;
    // The line above the next one is the filtered line (true) or the unfiltered one.
    virtual bool AboveIsFiltered() const { return true; }
    // Bytes of a line the window runs over.
    virtual int32_t LineBytes() const { return m_lSrcSync; }
    // Outside-left pixels count as 1.
    virtual bool LeftOutsideSet() const { return false; }
    // Bits of the last processed byte that may change.
    virtual uint8_t LastByteMask() const { return 0xFF; }

    void filterWindow(unsigned char* out, const unsigned char* prev, const unsigned char* cur,
                      const unsigned char* next, int32_t bytes, bool leftSet, uint8_t lastMask) const;

    tagBINFILTERINFO m_info{};
    int32_t m_lSrcSync = 0;
    int32_t m_lDstSync = 0;
    int32_t m_lCapacity = 0;
    tagKDIIMAGEINFO* m_pDstInfo = nullptr;
    unsigned char* m_pDst = nullptr;
    const unsigned char* m_pSrc = nullptr;
    int32_t m_lSrcLeft = 0;
    std::vector<unsigned char> m_buffer;
    unsigned char* m_pCur = nullptr;
    unsigned char* m_pPrev = nullptr;
    unsigned char* m_pNext = nullptr;
    uint8_t m_table[512] = {};
    uint32_t m_mode = 0;

private:
    void take(const unsigned char* line);
    void emit(const unsigned char* line);

    bool m_bHavePrev = false;
    bool m_bHaveCur = false;
    int32_t m_lWritten = 0;
    int32_t m_lRoom = 0; // lines dst can take
};

class CBinFilter2 : public CBinFilter {
public:
    using CBinFilter::Start;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info) override;
    void SetMode(uint32_t mode) override;

protected:
    bool AboveIsFiltered() const override { return false; }
    int32_t LineBytes() const override;
    bool LeftOutsideSet() const override { return (m_mode & kBinModeGradedAsIs) != 0; }
    uint8_t LastByteMask() const override;

private:
    int32_t m_lWidthMod8 = 0;
    int32_t m_lWidth = 0;
};

// Whole 1-bit image (destination and source may be the same pixels); 0.
int BinFilter(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info);
// Band-wise use: start (creates the kernels), continue, end (writes the held
// lines and releases the kernels); each answers 1.
int BinFilterStart(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info);
int BinFilterCont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info);
int BinFilterEnd(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFILTERINFO* info);
void ReleaseBinFilterHandle(tagBINFILTERINFO* info);
