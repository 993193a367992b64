// The facade callers drive; the work is done by the engine it creates.
#include "app/controller/LZ_Zoom/LZ_Zoom.h"

#include <cstdlib>
#include <new>

int32_t LZ_Zoom_SamplePerPixel(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
    case 8:
    case 16:
        return 1;
    case 24:
    case 48:
        return 3;
    case 32:
    case 64:
        return 4;
    default:
        return 0;
    }
}

int32_t LZ_Zoom_BitsPerSample(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return 1;
    case 8:
    case 24:
    case 32:
        return 8;
    case 16:
    case 48:
    case 64:
        return 16;
    default:
        return 0;
    }
}

int32_t LZ_Zoom_MemAlloc(void** slot, size_t size) {
    *slot = std::calloc(size ? size : 1, 1);
    return *slot ? 0 : 1;
}

void LZ_Zoom_MemFree(void** slot) {
    if (*slot) {
        std::free(*slot);
        *slot = nullptr;
    }
}

LZ_Zoom::~LZ_Zoom() {
    // Only the facade owns an engine; the engine's own fields stay null.
    if (mEngine) {
        mEngine->Close();
        delete mEngine;
        mEngine = nullptr;
    }
}

int32_t LZ_Zoom::Open(int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH, int32_t bitsPerPixel,
                      int32_t mode) {
    if (mEngine) {
        return 3;
    }
    // Only the area and bilinear mode exists; an asked-for mode 1 is
    // scaled that way too rather than stopping the program.
    if (dstW < srcW || dstH < srcH || bitsPerPixel == 1 || srcW <= 5 || srcH <= 5 || mode == 1) {
        mode = 2;
    }
    mEngine = new (std::nothrow) LZ_ZoomBilinear;
    if (!mEngine) {
        return 2;
    }
    mMode = mode;
    mDstW = dstW;
    mDstH = dstH;
    mSrcW = srcW;
    mSrcH = srcH;
    mBitsPerPixel = bitsPerPixel;
    return mEngine->Open(dstW, dstH, srcW, srcH, bitsPerPixel, mode);
}

void LZ_Zoom::Close() {
    if (mEngine) {
        mEngine->Close();
        delete mEngine;
        mEngine = nullptr;
    }
    ClearFields();
}

int32_t LZ_Zoom::Send(const uint8_t* row) {
    return mEngine ? mEngine->Send(row) : 3;
}

int32_t LZ_Zoom::Read(uint8_t* row) {
    return mEngine ? mEngine->Read(row) : 3;
}

int32_t LZ_Zoom::ReadyLines() const {
    return mEngine ? mEngine->mReadyLines : mReadyLines;
}
