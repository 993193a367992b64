// Kernel-side image types: the record the pixel kernels work on, the buffer
// wrapper with pixel access, the owning pointer with quarter turns, and a raw
// byte buffer.
#pragma once

#include "frame/KdiRect.h"

#include <cstdint>

// Same thirteen words, order and meaning as Kdi::tagIMAGEINFO.
struct tagKDIIMAGEINFO {
    uint32_t ulSize;
    unsigned char* pImg;
    int32_t lXpos;
    int32_t lYpos;
    int32_t lWidth;
    int32_t lHeight;
    int32_t lSync;
    uint32_t tImageSize;
    int32_t lBps;
    int32_t lSpp;
    uint32_t ulRGBOrder; // 0 pixel order, 1 line order
    int32_t lXResolution;
    int32_t lYResolution;
};

// Kernel result code thrown (as a plain int) for an image layout a kernel
// cannot handle; callers catch it and return it.
inline constexpr int kKdiNotEnoughMemory = 8;

class CImageInfo {
public:
    CImageInfo();
    // Wraps the caller's record and buffer; rewrites its tImageSize.
    explicit CImageInfo(tagKDIIMAGEINFO* info);
    // Own record and own copy of the given image's bytes.
    explicit CImageInfo(tagKDIIMAGEINFO info);
    // Own copy of the other's record; shares the other's buffer.
    CImageInfo(CImageInfo& other);
    CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, uint32_t order);
    // Lines aligned to 4 bytes.
    CImageInfo(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order);
    // The caller's buffer, not owned; sync 0 means 4-byte aligned lines.
    CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, uint32_t order,
               unsigned char* buffer, uint32_t size);
    CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, uint32_t order,
               unsigned char* buffer, uint32_t size, int ownsBuffer, int specialAlloc);
    virtual ~CImageInfo();

    CImageInfo& operator=(const CImageInfo&) = delete;

    virtual unsigned char* AllocateBuffer(uint32_t size);
    virtual void ReleaseImageBuffer();
    virtual unsigned char* DetachImageBuffer();
    virtual unsigned char* SetPtr(unsigned char* p);
    virtual void SetWidth(int32_t width);
    virtual void SetHeight(int32_t height);
    virtual void SetSync(int32_t sync);
    virtual void SetBps(int32_t bps);
    virtual void SetSize(uint32_t size);
    virtual void SetRGBOrder(uint32_t order);
    virtual void SetResolution(int32_t x, int32_t y);

    tagKDIIMAGEINFO* Info() const { return m_pInfo; }
    operator tagKDIIMAGEINFO*() const { return m_pInfo; }
    operator Kdi::tagRECT() const;

    int32_t BitCount() const;
    int32_t RGBSync() const;
    unsigned char* GetPtr(int32_t x, int32_t y) const;

    void Reverse();
    bool SetWhiteIs(bool white);
    bool SetBlackIs(bool black);

    // 1-bit access, most significant bit first; 0 and ignored outside.
    unsigned char PGET2(int32_t x, int32_t y) const;
    void PSET2(int32_t x, int32_t y, bool on);
    unsigned char PGET8(int32_t x, int32_t y) const;
    void PSET8(int32_t x, int32_t y, unsigned char value);
    uint16_t PGET16(int32_t x, int32_t y) const;
    void PSET16(int32_t x, int32_t y, uint16_t value);
    // Low byte into the pixel's first sample.
    void PSET24(int32_t x, int32_t y, uint32_t value);

    // Sum of the 8-bit samples in rect, clipped at the right and bottom edge.
    uint32_t RectSum(Kdi::tagRECT* rect, uint32_t* count) const;
    unsigned char RectAve(Kdi::tagRECT* rect) const;

    // Null when memory is short.
    CImageInfo* CreateSameSize() const;
    CImageInfo* CreateCopy() const;

    // Re-pack the lines to the smallest, or an n-byte aligned, line length.
    bool SetPack1();
    bool SetPackN(int32_t n);
    // Fill the bytes behind the last pixel of every 8-bit line.
    void CrearUnusedArea(unsigned char fill);

    // Same geometry and line contents; bits after each line's last pixel ignored.
    bool operator==(const CImageInfo& other) const;
    bool operator!=(const CImageInfo& other) const { return !(*this == other); }

    // Narrow the view of a buffer this object does not own; false when the
    // rectangle does not start on a byte or the buffer is owned.
    bool Trim(Kdi::tagRECT rect);
    bool Trim(double ratio);

    // Copy out a rectangle (rows packed to whole bytes), a column or a row;
    // each returns the bytes written.
    uint32_t GetRectData(Kdi::tagRECT rect, unsigned char* out) const;
    uint32_t GetVLineData(int32_t x, unsigned char* out) const;
    uint32_t GetHLineData(int32_t y, unsigned char* out) const;

    // Paste src (equal bits and samples) with its top left at x, y, clipped.
    bool PutImage(const CImageInfo& src, int32_t x, int32_t y);
    bool PutImage1(const CImageInfo& src, int32_t x, int32_t y);
    bool PutImage8(const CImageInfo& src, int32_t x, int32_t y);
    bool PutImage16(const CImageInfo& src, int32_t x, int32_t y);
    bool PutImage24(const CImageInfo& src, int32_t x, int32_t y);

    // Remove count lines from line y, or count columns from column x.
    bool CutOffH(int32_t y, int32_t count);
    bool CutOffV(int32_t x, int32_t count);
    // Move the content left by count pixels, or by dx, dy; vacated pixels 0.
    bool ShiftLeft(int32_t count);
    bool Shift(int32_t dx, int32_t dy);
    void VertLine(int32_t x, int32_t top, int32_t bottom, unsigned char value);
    void HorzLine(int32_t, int32_t, int32_t, unsigned char) {}
    void ShiftRight(int32_t) {}
    void MirrorLeftRight() {}

private:
    void initRecord(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, uint32_t order);
    void initOwned(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, uint32_t order);
    void updateSize();
    int64_t storedLineBytes() const;

    tagKDIIMAGEINFO* m_pInfo = nullptr;
    bool m_bOwnBuffer = false;
    bool m_bSpecialAlloc = false; // such a buffer is never released here
    bool m_bBlackIs1 = false;
    tagKDIIMAGEINFO m_ownInfo{};
};

class CImageInfoPtr {
public:
    CImageInfoPtr() = default;
    CImageInfoPtr(const CImageInfoPtr&) = delete;
    CImageInfoPtr& operator=(const CImageInfoPtr&) = delete;
    virtual ~CImageInfoPtr();

    void Attach(CImageInfo* image);
    void ReleaseImage();
    CImageInfo* Detach();
    CImageInfo* Get() const { return m_pImg; }
    CImageInfo* operator->() const { return m_pImg; }

    // Order 0 for 3 samples, else 1; false (old image kept) when memory is short.
    bool CreateImage(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t xres,
                     int32_t yres);
    // Wraps the caller's record and buffer without owning them.
    bool SetExternalImage(tagKDIIMAGEINFO& info);

    int32_t Width() const { return m_pImg->Info()->lWidth; }
    int32_t Height() const { return m_pImg->Info()->lHeight; }
    int32_t Bps() const { return m_pImg->Info()->lBps; }
    int32_t Spp() const { return m_pImg->Info()->lSpp; }
    int32_t XResolution() const { return m_pImg->Info()->lXResolution; }
    int32_t YResolution() const { return m_pImg->Info()->lYResolution; }
    unsigned char* GetPtr() const { return m_pImg->Info()->pImg; }
    uint32_t GetSize() const { return m_pImg->Info()->tImageSize; }
    int32_t Sync() const { return m_pImg->Info()->lSync; }
    uint32_t RGBOrder() const { return m_pImg->Info()->ulRGBOrder; }

    int ReverseColor();
    // Replace the image by a copy turned 90 degrees clockwise or counter-
    // clockwise; false when memory is short; throws kKdiNotEnoughMemory (int)
    // for a layout other than 1-bit, 8-bit gray or 3 x 8-bit colour.
    bool Rotate90R();
    bool Rotate90L();

    CImageInfo* m_pImg = nullptr;

private:
    bool rotateQuarter(int angle);
};

bool SameSizeCImageInfo(CImageInfoPtr& dst, CImageInfoPtr& src);
bool CopyCImageInfo(CImageInfoPtr& dst, CImageInfoPtr& src);
// 0 equal; 1 when bits, samples, width, height, resolutions or order differ;
// otherwise the sign of the first differing line.
int CompareImages(CImageInfoPtr& a, CImageInfoPtr& b);

class CKdiRaster {
public:
    CKdiRaster() = default;
    CKdiRaster(const CKdiRaster&) = delete;
    CKdiRaster& operator=(const CKdiRaster&) = delete;
    virtual ~CKdiRaster();

    // False for n = 0 (nothing changes); the new bytes are not cleared.
    bool SetSize(uint32_t n);
    unsigned char* GetPtr() const { return m_pBuffer; }
    uint32_t GetSize() const { return m_ulSize; }
    void Clear();

private:
    unsigned char* m_pBuffer = nullptr;
    uint32_t m_ulSize = 0;
};
