// A page source for transfer tests: the framework's data source whose
// scanner hooks deliver generated pages of a set size, so every transfer
// can be checked pixel for pixel.
#pragma once

#include "DataSource.h"
#include "PlainDataSource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qxds::testpage {

// One sample of the page: black-and-white squares with a diagonal, a gray
// ramp, and colour ramps that differ per channel; smooth enough for JPEG.
inline uint8_t Sample(TW_INT16 pixelType, uint32_t x, uint32_t y, uint32_t channel = 0) {
    switch (pixelType) {
    case TWPT_BW:
        return ((x / 16 + y / 16) % 2 == 0 || x == y) ? 0 : 255;
    case TWPT_GRAY:
        return static_cast<uint8_t>((x + 2 * y) / 4);
    default:
        return static_cast<uint8_t>(channel == 0 ? x / 2 : channel == 1 ? y / 2 : (x + y) / 4);
    }
}

// Row y as the memory transfer packs it.
inline void FillRow(TW_INT16 pixelType, uint32_t width, uint32_t y, uint8_t* row) {
    if (pixelType == TWPT_BW) {
        std::memset(row, 0, (width + 7) / 8);
        for (uint32_t x = 0; x < width; ++x)
            if (Sample(pixelType, x, y) != 0)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        return;
    }
    const uint32_t samples = pixelType == TWPT_RGB ? 3 : 1;
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t c = 0; c < samples; ++c)
            row[x * samples + c] = Sample(pixelType, x, y, c);
}

// What the source's hooks did, for tests that look inside.
struct SHookLog {
    int prepares = 0;
    int reads = 0;
    int finishes = 0;
    int recoveries = 0;
    uint32_t lastRowsAsked = 0;
};

class CTestPageSource : public CPlainDataSource {
public:
    // size in 1/1200 inch; pages of the batch.
    CTestPageSource(float width, float height, int pages)
        : mWidth(width), mHeight(height), mPagesLeft(pages) {}

    void GetScanSize(tagKSize* size, bool) override {
        size->width = mWidth;
        size->height = mHeight;
    }
    TW_UINT16 PrepareScan() override {
        ++log.prepares;
        return TWRC_SUCCESS;
    }
    TW_UINT16 ReadImage(uint8_t* buffer, uint32_t bytesPerRow, uint32_t* rows) override {
        ++log.reads;
        log.lastRowsAsked = *rows;
        if (failReadAtRow >= 0 && mRowsTransferred + *rows > static_cast<uint32_t>(failReadAtRow))
            return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
        const auto width = static_cast<uint32_t>(mImageInfo.ImageWidth);
        for (uint32_t i = 0; i < *rows; ++i)
            FillRow(mImageInfo.PixelType, width, mRowsTransferred + i, buffer + size_t{i} * bytesPerRow);
        return TWRC_SUCCESS;
    }
    TW_UINT16 FinishScan() override {
        ++log.finishes;
        mPagesLeft = std::max(mPagesLeft - 1, 0);
        return TWRC_SUCCESS;
    }
    void RecoverScan() override { ++log.recoveries; }
    int32_t GetPendingDocumentCount() override { return mPagesLeft; }

    SHookLog log;
    // A strip that reaches this row fails; -1: none does.
    int32_t failReadAtRow = -1;

private:
    float mWidth;
    float mHeight;
    int mPagesLeft;
};

} // namespace qxds::testpage
