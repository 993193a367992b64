// The scaling engine: coefficient tables per axis, a horizontal pass on
// every incoming row, and vertical interpolation or area sums across rows.
#include "app/controller/LZ_Zoom/LZ_Zoom.h"

#include <algorithm>
#include <cstring>

namespace {

// Sums of an axis whose sizes reach these limits could pass 32 bits.
constexpr int64_t kWideLimit8 = 16777216;
// With weights summing to no more than 65536, a 16-bit sum peaks at 65535 * 65536 = 4294901760,
// which still fits 32 unsigned bits.
constexpr int64_t kWideLimit16 = 65536;
// Reducing divisors include a softened weight, so they are tested one by one instead of being
// judged by the axis size alone.
constexpr int32_t kMaxNarrowDivisor = 65535;
// The line size field is 29 bits wide; larger rows are refused, not truncated.
constexpr uint64_t kMaxLineSize = (uint64_t(1) << 29) - 1;

bool supportedDepth(int32_t bpp) {
    return bpp == 1 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32 || bpp == 48 || bpp == 64;
}

// Turns one source row into dstW pixels of spp interleaved samples, one uint32_t per sample. Acc
// holds the weighted sums: uint32_t normally, double when 32 bits could overflow. Dividing by the
// sum of the weights brings each result back into the sample's range, and fractions are cut off,
// not rounded.
template <class Acc, class Sample>
void Expand_Horz(const Sample* src, uint32_t* out, const LZ_Zoom2_Param* table, int32_t dstW, int32_t srcW,
                 int32_t spp) {
    // A single source pixel has no right neighbour, so the interpolation at the end would read
    // past the row.
    if (srcW == 1) {
        for (int32_t j = 0; j < dstW; ++j) {
            for (int32_t s = 0; s < spp; ++s) {
                out[size_t(j) * spp + s] = src[s];
            }
        }
        return;
    }
    // Equal widths also need their own path: their records start at pixel j, and the last one has
    // no pixel after it.
    if (dstW == srcW) {
        for (size_t i = 0; i < size_t(dstW) * spp; ++i) {
            out[i] = src[i];
        }
        return;
    }
    if (dstW < srcW) {
        for (int32_t j = 0; j < dstW; ++j) {
            const LZ_Zoom2_Param& r = table[j];
            for (int32_t s = 0; s < spp; ++s) {
                Acc sum = Acc(src[size_t(r.firstIndex) * spp + s]) * Acc(r.firstWeight);
                for (int32_t x = r.firstIndex + 1; x <= r.lastFullIndex; ++x) {
                    sum += Acc(src[size_t(x) * spp + s]) * Acc(dstW);
                }
                // In the last column the covered area ends exactly at lastFullIndex, so reading
                // one pixel further without this test would leave the row.
                if (r.lastWeight != 0) {
                    sum += Acc(src[size_t(r.lastFullIndex + 1) * spp + s]) * Acc(r.lastWeight);
                }
                out[size_t(j) * spp + s] = static_cast<uint32_t>(sum / Acc(r.divisor));
            }
        }
        return;
    }
    // The enlarging records keep firstIndex at srcW - 2 or below, so firstIndex + 1 stays inside
    // the row.
    for (int32_t j = 0; j < dstW; ++j) {
        const LZ_Zoom2_Param& r = table[j];
        for (int32_t s = 0; s < spp; ++s) {
            Acc sum = Acc(src[size_t(r.firstIndex + 1) * spp + s]) * Acc(r.lastWeight) +
                      Acc(src[size_t(r.firstIndex) * spp + s]) * Acc(r.firstWeight);
            out[size_t(j) * spp + s] = static_cast<uint32_t>(sum / Acc(r.divisor));
        }
    }
}

// Adds one horizontally scaled line, times its weight, to the running sums of the current
// destination row. Send calls it once per contributing source row, and Reduce_Vert divides at the
// end.
template <class Acc> void Add_ReduceVert(Acc* a, const uint32_t* b, size_t count, int32_t weight) {
    if (weight == 0) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        a[i] += Acc(b[i]) * Acc(weight);
    }
}

// Blends the two buffered lines around a destination row. The weights add up to the divisor, so
// the quotient lies between the two inputs and fits Sample.
template <class Sample, class Acc>
void Expand_Vert(Sample* out, const uint32_t* older, const uint32_t* newer, const LZ_Zoom2_Param& v,
                 size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Acc sum = Acc(newer[i]) * Acc(v.lastWeight) + Acc(older[i]) * Acc(v.firstWeight);
        out[i] = static_cast<Sample>(sum / Acc(v.divisor));
    }
}

template <class Sample, class Acc>
void Reduce_Vert(Sample* out, const Acc* a, const LZ_Zoom2_Param& v, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<Sample>(a[i] / Acc(v.divisor));
    }
}

template <class Sample> void CopyLine(Sample* out, const uint32_t* line, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<Sample>(line[i]);
    }
}

} // namespace

// Softens the covered part r of a pixel that counts n in full: parts below half shrink to r * r /
// h, parts above half grow towards n, and exactly half stays. With n = 10, 3 becomes 1 (9 / 5 =
// 1.8, cut off) and 8 becomes 9 (10 - 4 / 5 = 9.2). A small part can become 0.
int32_t Shift_Coefficient(int32_t r, int32_t n) {
    double h = 0.5 * n;
    if (r > h) {
        double d = double(n) - r;
        return static_cast<int32_t>(n - d * d / h);
    }
    if (r < h) {
        return static_cast<int32_t>(double(r) * r / h);
    }
    return r;
}

// Fills one record per destination position for dst >= src, mapping the first and last positions
// onto the first and last source pixels. For dst 5 and src 3, positions 0 to 2 use pixels 0 and 1
// with weights 4/0, 2/2 and 0/4; positions 3 and 4 use pixels 1 and 2 with 2/2 and 0/4. The run
// lengths are then 3 and 2.
void Calc_ExpandParam(LZ_Zoom2_Param* table, int32_t dst, int32_t src) {
    if (src == 1) {
        for (int32_t i = 0; i < dst; ++i) {
            table[i] = {0, 1, 0, 0, 0, 1, 0};
        }
        // The whole output is one run, so a single Send releases all dst rows.
        table[0].countOrLast = dst;
        return;
    }
    if (dst == src) {
        for (int32_t i = 0; i < dst; ++i) {
            table[i] = {i, 1, 0, 0, 0, 1, 1};
        }
        return;
    }
    // Here dst > src >= 2, so D is at least 2 and the division below cannot be by zero.
    const int64_t D = dst - 1;
    const int64_t S = src - 1;
    int32_t runStart = 0;
    for (int32_t i = 0; i < dst; ++i) {
        int64_t p = int64_t(i) * S;
        int64_t q = p / D;
        int64_t r = p % D;
        int32_t first = static_cast<int32_t>(q);
        int32_t last = static_cast<int32_t>(r);
        // Exactly on a source pixel: take it in full, as the right end of the interval before it.
        if (r == 0 && i > 0) {
            first = static_cast<int32_t>(q - 1);
            last = static_cast<int32_t>(D);
        }
        table[i] = {first, static_cast<int32_t>(D) - last, 0, last, 0, static_cast<int32_t>(D), 0};
        // The run length is counted only in the run's first record. Send reads it there, because
        // mVert stands at the start of a run whenever all ready rows have been read.
        if (i == 0 || table[runStart].firstIndex != first) {
            runStart = i;
        }
        ++table[runStart].countOrLast;
    }
}

// Fills one record per destination position for dst < src, in units where a source pixel counts
// dst and a destination pixel spans src. For dst 4 and src 5, position 1 starts in pixel 1 with
// weight 3, covers no pixel in full and takes 2 of pixel 2, giving divisor 5. Position 0 takes
// only 1 of pixel 1, which softens to 0 and leaves divisor 4.
bool Calc_ReducedParam(LZ_Zoom2_Param* table, int32_t dst, int32_t src) {
    bool wide = false;
    int64_t carry = 0;
    for (int32_t i = 0; i < dst; ++i) {
        LZ_Zoom2_Param& r = table[i];
        r.firstIndex = static_cast<int32_t>(int64_t(i) * src / dst);
        // carry is what the previous position already took of this pixel. It is below dst, so the
        // first weight is at least 1.
        int64_t w = dst - carry;
        int64_t k = (src - w) / dst;
        int64_t m = (src - w) - k * dst;
        r.firstWeight = static_cast<int32_t>(w);
        r.lastFullIndex = static_cast<int32_t>(r.firstIndex + k);
        // The raw part is kept beside the softened one, since only the raw part tells whether the
        // pixel is shared with the next position.
        r.remainder = static_cast<int32_t>(m);
        r.lastWeight = Shift_Coefficient(static_cast<int32_t>(m), dst);
        r.divisor = static_cast<int32_t>(w + k * dst + r.lastWeight);
        r.countOrLast = static_cast<int32_t>(r.firstIndex + k + (m != 0 ? 1 : 0));
        carry = m;
        wide = wide || r.divisor > kMaxNarrowDivisor;
    }
    return wide;
}

LZ_ZoomBilinear::~LZ_ZoomBilinear() {
    Close();
}

// Frees the buffers and resets all state. Freed slots become null, so it can run repeatedly: Open
// calls it first and again when memory is short, and the destructor calls it too.
void LZ_ZoomBilinear::Close() {
    LZ_Zoom_MemFree(reinterpret_cast<void**>(&mLineA));
    LZ_Zoom_MemFree(reinterpret_cast<void**>(&mLineB));
    LZ_Zoom_MemFree(reinterpret_cast<void**>(&mUnpack));
    LZ_Zoom_MemFree(reinterpret_cast<void**>(&mHorzTable));
    LZ_Zoom_MemFree(reinterpret_cast<void**>(&mVertTable));
    mVert = nullptr;
    ClearFields();
    mWorkBits = mDstBytesPerRow = mSrcBytesPerRow = 0;
    mLineSize = 0;
    mSrcRow = mLineSelector = mRefeed = mHorzWide = mVertWide = 0;
    mOpen = false;
}

// Starts a new scaling run, discarding any earlier one. Arguments are checked before anything is
// allocated, and a failed call leaves the engine closed.
int32_t LZ_ZoomBilinear::Open(int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH, int32_t bitsPerPixel,
                              int32_t mode) {
    Close();
    if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0 || !supportedDepth(bitsPerPixel) || mode != 2) {
        return 2;
    }
    const int32_t work = bitsPerPixel == 1 ? 8 : bitsPerPixel;
    const int64_t widest = std::max(dstW, srcW);
    // Each pixel gets work + 7 bytes, 31 for 24-bit pixels for example. That is at least 8 bytes
    // per sample, enough for a line of double sums as well as uint32_t values.
    const uint64_t lineSize = uint64_t(widest) * uint64_t(work + 7);
    if (lineSize > kMaxLineSize) {
        return 2;
    }
    const int64_t tallest = std::max(dstH, srcH);
    if (uint64_t(tallest) * sizeof(LZ_Zoom2_Param) > kMaxLineSize) {
        return 2;
    }
    // The chain stops at the first failed allocation; Close then frees the blocks obtained before
    // it.
    bool ok =
        LZ_Zoom_MemAlloc(reinterpret_cast<void**>(&mLineA), lineSize) == 0 &&
        LZ_Zoom_MemAlloc(reinterpret_cast<void**>(&mLineB), lineSize) == 0 &&
        LZ_Zoom_MemAlloc(reinterpret_cast<void**>(&mHorzTable), size_t(widest) * sizeof(LZ_Zoom2_Param)) ==
            0 &&
        LZ_Zoom_MemAlloc(reinterpret_cast<void**>(&mVertTable), size_t(tallest) * sizeof(LZ_Zoom2_Param)) ==
            0 &&
        (bitsPerPixel != 1 || LZ_Zoom_MemAlloc(reinterpret_cast<void**>(&mUnpack), size_t(widest)) == 0);
    if (!ok) {
        Close();
        return 1;
    }
    mDstW = dstW;
    mDstH = dstH;
    mSrcW = srcW;
    mSrcH = srcH;
    mBitsPerPixel = bitsPerPixel;
    mMode = mode;
    mScaling = 1;
    mWorkBits = work;
    mDstBytesPerRow = static_cast<int32_t>((int64_t(work) * dstW + 7) / 8);
    mSrcBytesPerRow = static_cast<int32_t>((int64_t(work) * srcW + 7) / 8);
    mLineSize = static_cast<uint32_t>(lineSize);

    const int64_t limit = LZ_Zoom_BitsPerSample(bitsPerPixel) == 16 ? kWideLimit16 : kWideLimit8;
    // Equal sizes only copy samples and never need wide sums. A reducing table can still switch
    // wide sums on below.
    mHorzWide = dstW != srcW && widest >= limit;
    mVertWide = dstH != srcH && tallest >= limit;
    if (dstW >= srcW) {
        Calc_ExpandParam(mHorzTable, dstW, srcW);
    } else if (Calc_ReducedParam(mHorzTable, dstW, srcW)) {
        mHorzWide = 1;
    }
    if (dstH >= srcH) {
        Calc_ExpandParam(mVertTable, dstH, srcH);
    } else if (Calc_ReducedParam(mVertTable, dstH, srcH)) {
        mVertWide = 1;
    }
    mVert = mVertTable;
    mOpen = true;
    return 0;
}

// Scales one row to the destination width. One-bit pixels are first spread to bytes of 0 or 255,
// highest bit first, and then treated as 8-bit samples. 16-bit samples are read in the machine's
// own byte order.
void LZ_ZoomBilinear::HorizontalPass(const uint8_t* row, uint32_t* out) {
    const int32_t spp = LZ_Zoom_SamplePerPixel(mWorkBits);
    const uint8_t* src = row;
    if (mBitsPerPixel == 1) {
        for (int32_t x = 0; x < mSrcW; ++x) {
            mUnpack[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
        }
        src = mUnpack;
    }
    if (LZ_Zoom_BitsPerSample(mWorkBits) == 16) {
        const auto* s16 = reinterpret_cast<const uint16_t*>(src);
        if (mHorzWide) {
            Expand_Horz<double, uint16_t>(s16, out, mHorzTable, mDstW, mSrcW, spp);
        } else {
            Expand_Horz<uint32_t, uint16_t>(s16, out, mHorzTable, mDstW, mSrcW, spp);
        }
    } else if (mHorzWide) {
        Expand_Horz<double, uint8_t>(src, out, mHorzTable, mDstW, mSrcW, spp);
    } else {
        Expand_Horz<uint32_t, uint8_t>(src, out, mHorzTable, mDstW, mSrcW, spp);
    }
}

// Takes the next source row, or with a null row reuses the line kept in mLineB. All ready rows
// must be read first, since a new row would overwrite the lines they are built from.
int32_t LZ_ZoomBilinear::Send(const uint8_t* row) {
    if (!mOpen) {
        return 3;
    }
    if (!row && !mRefeed) {
        return 2;
    }
    if (mReadyLines > 0) {
        return 3;
    }
    // Every source row has been sent: one more would run past the tables.
    if (mSrcRow >= mSrcH) {
        return 3;
    }
    const size_t samples = size_t(mDstW) * LZ_Zoom_SamplePerPixel(mWorkBits);
    const int32_t n = mSrcRow;
    if (mDstH < mSrcH) {
        auto* b = reinterpret_cast<uint32_t*>(mLineB);
        if (!mRefeed) {
            HorizontalPass(row, b);
        }
        mRefeed = 0;
        const LZ_Zoom2_Param& v = *mVert;
        int32_t weight;
        // The first contributing row clears the sums; all-zero bytes serve as zero for both
        // uint32_t and double.
        if (n == v.firstIndex) {
            std::memset(mLineA, 0, mLineSize);
            weight = v.firstWeight;
        } else if (n <= v.lastFullIndex) {
            weight = mDstH;
        } else {
            weight = v.lastWeight;
        }
        if (mVertWide) {
            Add_ReduceVert(reinterpret_cast<double*>(mLineA), b, samples, weight);
        } else {
            Add_ReduceVert(reinterpret_cast<uint32_t*>(mLineA), b, samples, weight);
        }
        bool keep = false;
        if (n == v.countOrLast) {
            // This row also belongs to the next destination row, so mSrcRow stays put and Read
            // feeds the line again. The raw remainder is tested because the softened weight may be
            // 0 although the row is still shared.
            if (v.remainder != 0) {
                mRefeed = 1;
                keep = true;
            }
            mReadyLines = 1;
        }
        if (!keep) {
            ++mSrcRow;
        }
        return 0;
    }
    // Enlarging from two or more rows alternates between the buffers so that the previous line
    // survives. Otherwise mLineA alone is enough.
    const bool twoLines = mDstH > mSrcH && mSrcH >= 2;
    uint8_t* target = twoLines && mLineSelector == 1 ? mLineB : mLineA;
    HorizontalPass(row, reinterpret_cast<uint32_t*>(target));
    // The first row completes output only when no second line is needed; when enlarging from
    // several rows it just waits for its neighbour.
    if (n == 0) {
        if (mSrcH == 1 || mSrcH == mDstH) {
            mReadyLines = mVert->countOrLast;
        }
    } else if (n >= mVert->firstIndex) {
        mReadyLines = mVert->countOrLast;
    }
    if (twoLines) {
        mLineSelector ^= 1;
    }
    ++mSrcRow;
    return 0;
}

// Produces the destination row that mVert describes. values holds the area sums and is used only
// when reducing; the other paths pick their lines from the buffers.
void LZ_ZoomBilinear::WriteRow(uint8_t* row, const void* values, bool reduce) {
    const size_t samples = size_t(mDstW) * LZ_Zoom_SamplePerPixel(mWorkBits);
    const bool bits16 = LZ_Zoom_BitsPerSample(mWorkBits) == 16;
    // One-bit output is built as bytes in mUnpack first. That buffer is free again by now, because
    // the horizontal pass has already moved its content into a line.
    uint8_t* out8 = mBitsPerPixel == 1 ? mUnpack : row;
    const LZ_Zoom2_Param& v = *mVert;
    if (reduce) {
        if (bits16 && mVertWide) {
            Reduce_Vert<uint16_t, double>(reinterpret_cast<uint16_t*>(row),
                                          static_cast<const double*>(values), v, samples);
        } else if (bits16) {
            Reduce_Vert<uint16_t, uint32_t>(reinterpret_cast<uint16_t*>(row),
                                            static_cast<const uint32_t*>(values), v, samples);
        } else if (mVertWide) {
            Reduce_Vert<uint8_t, double>(out8, static_cast<const double*>(values), v, samples);
        } else {
            Reduce_Vert<uint8_t, uint32_t>(out8, static_cast<const uint32_t*>(values), v, samples);
        }
    } else if (mDstH == mSrcH || mSrcH == 1) {
        // Equal heights copy the line; one source row is repeated with weight 1 of 1.
        const auto* line = reinterpret_cast<const uint32_t*>(mLineA);
        if (bits16) {
            CopyLine(reinterpret_cast<uint16_t*>(row), line, samples);
        } else {
            CopyLine(out8, line, samples);
        }
    } else {
        // The selector names the buffer the next Send will fill, which is the one holding the
        // older line.
        const auto* older = reinterpret_cast<const uint32_t*>(mLineSelector == 1 ? mLineB : mLineA);
        const auto* newer = reinterpret_cast<const uint32_t*>(mLineSelector == 1 ? mLineA : mLineB);
        if (bits16 && mVertWide) {
            Expand_Vert<uint16_t, double>(reinterpret_cast<uint16_t*>(row), older, newer, v, samples);
        } else if (bits16) {
            Expand_Vert<uint16_t, uint32_t>(reinterpret_cast<uint16_t*>(row), older, newer, v, samples);
        } else if (mVertWide) {
            Expand_Vert<uint8_t, double>(out8, older, newer, v, samples);
        } else {
            Expand_Vert<uint8_t, uint32_t>(out8, older, newer, v, samples);
        }
    }
    // Bytes of 128 and above become set bits. The row is cleared first because bits are only ever
    // added to it.
    if (mBitsPerPixel == 1) {
        std::memset(row, 0, (size_t(mDstW) + 7) / 8);
        for (int32_t x = 0; x < mDstW; ++x) {
            if (mUnpack[x] >= 128) {
                row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
    }
}

// Delivers one finished row. The order matters: the row is written before Send clears the sums,
// mVert moves on so that Send uses the next record, and the ready count drops so that Send does
// not refuse.
int32_t LZ_ZoomBilinear::Read(uint8_t* row) {
    if (!row) {
        return 2;
    }
    if (!mOpen || mReadyLines <= 0) {
        return 3;
    }
    const bool reduce = mDstH < mSrcH;
    WriteRow(row, mLineA, reduce);
    ++mVert;
    --mReadyLines;
    if (reduce && mRefeed) {
        // The shared row starts the next destination row.
        if (mVert < mVertTable + mDstH) {
            return Send(nullptr);
        }
        mRefeed = 0;
    }
    return 0;
}
