// Row-streaming reduction of a page into its thumbnail: source rows go in one
// at a time, destination rows come out as soon as every source row they
// cover has arrived, so a page is never held whole.  Each destination pixel
// is the mean of the source box it covers; 1-bit rows (leftmost pixel in the
// most significant bit, 1 white) are averaged as 0/255 and turned back into
// bits at 128.  It never enlarges.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace pgw {

class ThumbnailScaler {
public:
    // 0; 2 for a size of 0 or less, an enlargement or a depth other than 1,
    // 8 or 24; 3 when already open.
    int Open(int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH, int32_t bitsPerPixel);
    // One source row of the page's row length: 0; 3 when not open, when all
    // source rows have been sent or while destination rows wait to be read.
    int Send(const uint8_t* row);
    int32_t ReadyLines() const { return static_cast<int32_t>(ready_.size()); }
    // The next destination row into `row` (its row length): 0; 3 when none is ready.
    int Read(uint8_t* row);
    void Close();

    static int32_t rowBytes(int32_t width, int32_t bitsPerPixel) {
        return bitsPerPixel == 1 ? (width + 7) / 8 : width * (bitsPerPixel / 8);
    }

private:
    void finishRow();

    bool open_ = false;
    int32_t dstW_ = 0, dstH_ = 0, srcW_ = 0, srcH_ = 0, bpp_ = 0, channels_ = 0;
    int32_t srcRow_ = 0; // source rows received
    int32_t dstRow_ = 0; // destination row being gathered
    int32_t rowsInBox_ = 0;
    std::vector<int32_t> columnEnd_; // first source column after each destination column
    std::vector<uint64_t> sums_;     // per destination sample, over the box so far
    std::vector<uint32_t> columnCount_;
    std::deque<std::vector<uint8_t>> ready_;
};

} // namespace pgw
