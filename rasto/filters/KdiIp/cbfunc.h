// Base of every binariser behind the binarisation handles, and the fixed
// slice (kind 0): a pixel below the current slice is black. The base keeps the
// line positions of a call and the slice and line count carried in the
// request record from band to band.
#pragma once

#include "filters/KdiIp/BinalizeHandle.h"
#include "filters/KdiIp/cbfunc_blockinfo.h"
#include "frame/KdiIP.h"

#include <cstdint>

// Last-error words of a binariser that refuses its images.
inline constexpr int kBinErrBadImage = 87;     // null, sizes or line lengths that do not fit
inline constexpr int kBinErrUnsupported = 120; // a layout the kind does not take
inline constexpr int kBinErrAlgorithm = 14;    // a whole-band kind could not run

class CBFunc : public CKdiIP {
public:
    CBFunc() = default;
    ~CBFunc() override = default;

    using CKdiIP::Start;
    void Line() override;
    void Rect() override;

    virtual void SetDst(tagKDIIMAGEINFO* dst);
    virtual void SetSrc(tagKDIIMAGEINFO* src);
    virtual void SetSlice(tagBINFUNCINFO* info);
    virtual void SetBInfo(tagBINFUNCINFO* info);
    // Band start: non-zero when the images are taken. Refused images get a
    // last-error word and nothing is written anywhere.
    virtual int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info);
    // Line entry: one line with the slice and line count the object has;
    // 0 when the images are refused.
    virtual int Line(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info);
    // Band entry: Start, then Rect() and the write-back into the record.
    virtual int Rect(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info);

    int32_t CurrentSlice() const { return m_curSlice; }
    int32_t LineCount() const { return m_lineCount; }

protected:
    // Bytes of a source line the kind reads per pixel.
    virtual int32_t SourcePixelBytes(const tagKDIIMAGEINFO& /*src*/) const { return 1; }
    // Destination pixels and lines per source pixel and line.
    virtual int32_t OutputScale() const { return 1; }
    // Whether src's lines from its lYpos and as many destination lines fit
    // their blocks; sets the last-error word when not.
    bool CheckImages(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t lines) const;
    // Moves both line positions on and counts the line.
    void NextLine();
    void WriteBack(tagBINFUNCINFO* info) const;
    // A whole-band block kind on the lines of this call, with the parameters
    // of the two slices; a refusal or short memory goes to the last-error word.
    using BlockKind = bool (*)(tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src, const BinBlock::Params& p);
    void RunBlockKind(BlockKind kind) const;

    int32_t m_srcSync = 0;
    int32_t m_dstSync = 0;
    uint8_t* m_dstLine = nullptr;
    const uint8_t* m_srcLine = nullptr;
    int32_t m_curSlice = 128;
    int32_t m_firstSlice = 128;
    int32_t m_secondSlice = 128;
    int32_t m_width = 0;
    int32_t m_linesLeft = 0;
    int32_t m_lineCount = 0;
    uint32_t m_rgbOrder = 0;
    int32_t m_xRes = 300;
    int32_t m_yRes = 300;
    // Stored source line length (three planes in line order) and layout.
    int32_t m_srcStep = 0;
    int32_t m_srcBps = 0;
    int32_t m_srcSpp = 0;
};

// Placeholder kinds: the band entry does nothing; the line entry is the fixed slice.
class CBFuncASC : public CBFunc {
public:
    using CBFunc::Start;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) override;
};

class CBFuncLineAE : public CBFunc {
public:
    using CBFunc::Start;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) override;
};
