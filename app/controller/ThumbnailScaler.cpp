/*
 * Shrinks an image by adding source samples into one running total per destination sample, then
 * dividing by the box area once the box's last source row has arrived. Open fixes the column
 * boundaries, Send accumulates and triggers finishRow, and Read hands the result over. A finished
 * row must be read before Send accepts another, so at most one waits.
 */
#include "app/controller/ThumbnailScaler.h"

#include <algorithm>
#include <cstring>

namespace pgw {

int ThumbnailScaler::Open(int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH, int32_t bitsPerPixel) {
    if (open_)
        return 3;
    if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0 || dstW > srcW || dstH > srcH)
        return 2;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return 2;
    dstW_ = dstW;
    dstH_ = dstH;
    srcW_ = srcW;
    srcH_ = srcH;
    bpp_ = bitsPerPixel;
    channels_ = bitsPerPixel == 24 ? 3 : 1;
    columnEnd_.resize(size_t(dstW));
    columnCount_.resize(size_t(dstW));
    int32_t start = 0;
    // Integer division spreads uneven widths without gaps: 10 columns into 4 end at 2, 5, 7 and
    // 10, giving counts 2, 3, 2 and 3. Since dstW never exceeds srcW, every count is at least 1,
    // which keeps the area in finishRow above zero.
    for (int32_t x = 0; x < dstW; ++x) {
        const auto end = static_cast<int32_t>((int64_t(x) + 1) * srcW / dstW);
        columnEnd_[size_t(x)] = end;
        columnCount_[size_t(x)] = uint32_t(end - start);
        start = end;
    }
    sums_.assign(size_t(dstW) * size_t(channels_), 0);
    srcRow_ = dstRow_ = rowsInBox_ = 0;
    ready_.clear();
    open_ = true;
    return 0;
}

int ThumbnailScaler::Send(const uint8_t* row) {
    if (!open_ || srcRow_ >= srcH_ || !ready_.empty())
        return 3;
    int32_t sx = 0;
    for (int32_t x = 0; x < dstW_; ++x) {
        uint64_t* sum = &sums_[size_t(x) * size_t(channels_)];
        for (; sx < columnEnd_[size_t(x)]; ++sx) {
            if (bpp_ == 1) {
                sum[0] += (row[sx >> 3] & (0x80 >> (sx & 7))) ? 255u : 0u;
            } else {
                for (int32_t c = 0; c < channels_; ++c)
                    sum[c] += row[size_t(sx) * size_t(channels_) + size_t(c)];
            }
        }
    }
    ++srcRow_;
    ++rowsInBox_;
    // Rows are split the same way: 5 source rows into 2 complete a box after rows 2 and 5.
    const auto boxEnd = static_cast<int32_t>((int64_t(dstRow_) + 1) * srcH_ / dstH_);
    if (srcRow_ >= boxEnd)
        finishRow();
    return 0;
}

void ThumbnailScaler::finishRow() {
    std::vector<uint8_t> out(size_t(rowBytes(dstW_, bpp_)), 0);
    for (int32_t x = 0; x < dstW_; ++x) {
        const uint64_t n = uint64_t(columnCount_[size_t(x)]) * uint64_t(rowsInBox_);
        for (int32_t c = 0; c < channels_; ++c) {
            // Adding n / 2 rounds to the nearest value. A 1-bit box of two pixels with one white
            // gives (255 + 1) / 2 = 128, so half white comes out white.
            const uint64_t mean = (sums_[size_t(x) * size_t(channels_) + size_t(c)] + n / 2) / n;
            if (bpp_ == 1) {
                if (mean >= 128)
                    out[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
            } else {
                out[size_t(x) * size_t(channels_) + size_t(c)] = static_cast<uint8_t>(mean);
            }
        }
    }
    ready_.push_back(std::move(out));
    std::fill(sums_.begin(), sums_.end(), 0);
    rowsInBox_ = 0;
    ++dstRow_;
}

int ThumbnailScaler::Read(uint8_t* row) {
    if (ready_.empty())
        return 3;
    std::memcpy(row, ready_.front().data(), ready_.front().size());
    ready_.pop_front();
    return 0;
}

void ThumbnailScaler::Close() {
    open_ = false;
    ready_.clear();
    sums_.clear();
}

} // namespace pgw
