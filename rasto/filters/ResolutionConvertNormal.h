// Pipeline stage that brings a page from its scanned resolution to the one
// asked for: reduction averages groups of pixels and lines, expansion repeats
// them, and a vertical expansion of two times or more is interpolated cubically.
#pragma once

#include "filters/ResolutionConvertInfo.h"
#include "frame/IPBase.h"
#include "frame/Img.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kdi::Rasto {

// Pixel modes of the conversion.
inline constexpr int32_t kResolutionModeBinary = 0;
inline constexpr int32_t kResolutionModeGray = 1;
inline constexpr int32_t kResolutionModeColor = 2;

// Fills count entries for a conversion from `from` to `to` units: in a
// reduction 0 joins a group and non-zero closes it; in an expansion the entry
// is the number of units made from this one.
void makeSpreadCountTable(int32_t* table, int32_t from, int32_t to);

class CResolutionConvertNormal : public CIPBase {
public:
    // Fixed-point unit of the linear stretchers.
    static constexpr int32_t LINER_UNIT = 256;

    // One line stretcher: dst of dstWidth pixels from src of srcWidth pixels
    // through the x spread table; 0 or -1.
    class CStretchDataCore {
    public:
        virtual ~CStretchDataCore() = default;
        virtual int StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src,
                                    int32_t srcWidth, const int32_t* table) = 0;
    };
    class CStretchData;
    class CStretchRGBData;
    class CStretchBinData;
    class CStretchLinearData;
    class CStretchLinearRGBData;
    class CStretchFix2_3Data;
    class CStretchFix2_3RGBData;

    CResolutionConvertNormal();
    ~CResolutionConvertNormal() override;

    const char* getName() const override { return "ResolutionConvert"; }
    int IP(CImg& image) override;
    int IPFirst(CImg& band) override { return ResolutionConvertNormal(band); }
    int IPMiddle(CImg& band) override { return ResolutionConvertNormal(band); }
    int IPLast(CImg& band) override { return ResolutionConvertNormal(band); }
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

    // 1 and the mode set for 8/3, 8/1 and 1/1 pages, else 0.
    int setMode(int32_t bits, int32_t samples);

    int ResolutionConvertNormal(CImg& image);
    int ResolutionConvertBicubic(CImg& image);

    // The stretcher setXRatio chose (for inspection).
    const CStretchDataCore* stretcher() const { return m_stretch.get(); }
    const std::vector<int32_t>& xTable() const { return m_xTable; }
    const std::vector<int32_t>& yTable() const { return m_yTable; }

private:
    bool setXRatio(int32_t dstWidth, int32_t srcWidth);
    bool setYRatio(int32_t dstHeight, int32_t srcHeight);
    // Checks common to both conversions; kIPDone with `skip` set when the
    // page is already at the requested resolutions.
    int checkPage(const Kdi::tagIMAGEINFO& info, bool& skip) const;
    int samples() const { return m_mode == kResolutionModeColor ? 3 : 1; }
    // Runs body on a page that needs converting, with the checks and the
    // memory failure both conversions share.
    template <class Body> int convertPage(CImg& image, Body&& body);

    tagRESOLUTIONCONVERTINFO m_info{};
    std::array<int32_t, 2> m_xRatio{}; // destination, source width
    std::array<int32_t, 2> m_yRatio{}; // destination, source height
    int32_t m_mode = -1;
    std::vector<int32_t> m_xTable;
    std::vector<int32_t> m_yTable;
    std::vector<uint32_t> m_sum; // per source sample: the open line group's sums
    std::vector<uint16_t> m_sum16;
    std::unique_ptr<CStretchDataCore> m_stretch;
};

// Averages each group of source pixels and repeats pixels, per the x table.
class CResolutionConvertNormal::CStretchData : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth,
                        const int32_t* table) override;
};

class CResolutionConvertNormal::CStretchRGBData : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth,
                        const int32_t* table) override;
};

// The same grouping on 1-bit pixels (most significant bit first).
class CResolutionConvertNormal::CStretchBinData : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth,
                        const int32_t* table) override;
};

// Linear interpolation between neighbouring source pixels; the table is unused.
class CResolutionConvertNormal::CStretchLinearData : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth,
                        const int32_t* table) override;
    // Positions of dst output pixels in 1/LINER_UNIT source pixels.
    static void makeLinearCountTable(std::vector<int32_t>& table, int32_t dst, int32_t src);
};

class CResolutionConvertNormal::CStretchLinearRGBData : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth,
                        const int32_t* table) override;
};

// Two output pixels from every three source pixels, the tail linear.
class CResolutionConvertNormal::CStretchFix2_3Data : public CStretchDataCore {
public:
    int StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth,
                        const int32_t* table) override;

protected:
    int stretch(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth, int spp);
};

class CResolutionConvertNormal::CStretchFix2_3RGBData : public CResolutionConvertNormal::CStretchFix2_3Data {
public:
    int StretchDataProc(unsigned char* dst, int32_t dstWidth, const unsigned char* src, int32_t srcWidth,
                        const int32_t* table) override;
};

} // namespace Kdi::Rasto
