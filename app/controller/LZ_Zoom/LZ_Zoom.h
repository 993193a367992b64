// Scales an image to another size while it streams through one row at a
// time: hand in a source row, take out every destination row that became
// complete, and so on down the image.  Enlarges by bilinear interpolation,
// reduces by area averaging with a softened weight for a partly covered last
// pixel.  Only two row buffers and two small coefficient tables are held.
//
// Results: 0 success, 1 no memory, 2 bad argument or no engine, 3 wrong
// state (already open, not open, rows still unread, no row ready, every
// source row already sent).
#pragma once

#include <cstddef>
#include <cstdint>

// Coefficients of one destination column or row.
struct LZ_Zoom2_Param {
    int32_t firstIndex; // first source pixel used
    int32_t firstWeight;
    int32_t lastFullIndex; // reducing: last source pixel covered in full
    int32_t lastWeight; // enlarging: weight of firstIndex + 1; reducing: softened weight of the partial pixel
    int32_t remainder;  // reducing: raw covered part of the partial pixel
    int32_t divisor;
    int32_t countOrLast; // enlarging: length of the run of records sharing firstIndex; reducing: last source
                         // pixel
};

int32_t LZ_Zoom_SamplePerPixel(int32_t bitsPerPixel);
int32_t LZ_Zoom_BitsPerSample(int32_t bitsPerPixel);
// 0, or 1 when memory is short; the block is zero-filled.
int32_t LZ_Zoom_MemAlloc(void** slot, size_t size);
void LZ_Zoom_MemFree(void** slot);

class LZ_ZoomBilinear;

class LZ_Zoom {
public:
    LZ_Zoom() = default;
    virtual ~LZ_Zoom();
    LZ_Zoom(const LZ_Zoom&) = delete;
    LZ_Zoom& operator=(const LZ_Zoom&) = delete;

    virtual int32_t Open(int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH, int32_t bitsPerPixel,
                         int32_t mode);
    virtual void Close();
    virtual int32_t Send(const uint8_t* row);
    virtual int32_t Read(uint8_t* row);

    int32_t ReadyLines() const;
    int32_t Mode() const { return mMode; }

protected:
    void ClearFields() { mReadyLines = mScaling = mMode = mDstW = mDstH = mSrcW = mSrcH = mBitsPerPixel = 0; }

    LZ_Zoom* mEngine = nullptr;
    int32_t mReadyLines = 0;
    int32_t mScaling = 0;
    int32_t mMode = 0;
    int32_t mDstW = 0;
    int32_t mDstH = 0;
    int32_t mSrcW = 0;
    int32_t mSrcH = 0;
    int32_t mBitsPerPixel = 0;
};

class LZ_ZoomBilinear : public LZ_Zoom {
public:
    LZ_ZoomBilinear() = default;
    ~LZ_ZoomBilinear() override;

    int32_t Open(int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH, int32_t bitsPerPixel,
                 int32_t mode) override;
    void Close() override;
    int32_t Send(const uint8_t* row) override;
    int32_t Read(uint8_t* row) override;

    // For tests: the coefficient tables and the accumulator choice.
    const LZ_Zoom2_Param* HorzTable() const { return mHorzTable; }
    const LZ_Zoom2_Param* VertTable() const { return mVertTable; }
    bool HorzWide() const { return mHorzWide != 0; }
    bool VertWide() const { return mVertWide != 0; }

private:
    void HorizontalPass(const uint8_t* row, uint32_t* out);
    void WriteRow(uint8_t* row, const void* values, bool reduce);

    int32_t mWorkBits = 0;
    int32_t mDstBytesPerRow = 0;
    int32_t mSrcBytesPerRow = 0;
    uint32_t mLineSize = 0;
    int32_t mSrcRow = 0;
    int32_t mLineSelector = 0;
    int32_t mRefeed = 0;
    int32_t mHorzWide = 0;
    int32_t mVertWide = 0;
    uint8_t* mLineA = nullptr;
    uint8_t* mLineB = nullptr;
    uint8_t* mUnpack = nullptr;
    LZ_Zoom2_Param* mHorzTable = nullptr;
    LZ_Zoom2_Param* mVertTable = nullptr;
    LZ_Zoom2_Param* mVert = nullptr;
    bool mOpen = false;
};

// Table builders, exposed for tests.
void Calc_ExpandParam(LZ_Zoom2_Param* table, int32_t dst, int32_t src);
bool Calc_ReducedParam(LZ_Zoom2_Param* table, int32_t dst, int32_t src); // true: a divisor above 65535
int32_t Shift_Coefficient(int32_t r, int32_t n);
