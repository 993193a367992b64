/*
 * Resizes an 8-bit page of one or three samples while smoothing it with one mask, first along the
 * line, then down the page. Set-up stores the mask and two tables saying how often each source
 * column and line is repeated in the output. Each source line passes through imageH to output
 * width and on to PushBack, which keeps a ring of as many lines as the mask has taps; MaskV writes
 * output once enough lines below are in. The first band sizes the buffers, the end command flushes
 * the rest, and a failure releases the kernel.
 */
#include "filters/KdiIp/ReduceMoireFilter.h"

#include "filters/KdiIp/SpreadCount.h"
#include "frame/KdiImageLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

using Kdi::Rasto::fillSpreadCounts;
using Kdi::Rasto::kdiHoldsPixels;
using Kdi::Rasto::kdiLine;

namespace {

// Output sample = scale * sum(coefficient * sample) / 2^14.
constexpr int kMaskFractionBits = 14;

// A source element contributes to one output unit per count; a count that
// large cannot come from any page the masks are meant for.
constexpr int64_t kMaxCount = std::numeric_limits<uint16_t>::max();

// Longest caller's mask: 256 taps of 16-bit coefficients on 8-bit samples
// still sum within 32 bits.
constexpr int32_t kMaxMaskCount = 256;

// The division truncates toward zero before the clamp. With taps 32, 64, 32 and scale 128 a flat
// 200 gives 25600 x 128 / 16384 = 200.
int32_t maskedSample(int64_t acc, int64_t scale) {
    const int64_t v = scale * acc / (int64_t(1) << kMaskFractionBits);
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

} // namespace

// The sum of the taps times the scale is close to 2^14 in each row, which keeps flat areas near
// their level: 125 x 131 = 16375 in the first row, so 255 becomes 254. Two rows have negative
// outer taps, with which a sum can leave 0..255 and needs the clamp.
const ReduceMoireMask g_tbl[9] = {
    {600, 100, {8, 11, 15, 18, 21, 18, 15, 11, 8}, 9, 131},
    {600, 150, {8, 17, 25, 28, 25, 17, 8}, 7, 128},
    {600, 200, {15, 30, 37, 30, 15}, 5, 129},
    {600, 240, {15, 30, 37, 30, 15}, 5, 129},
    {600, 300, {32, 64, 32}, 3, 128},
    {300, 100, {-4, 15, 35, 53, 59, 53, 35, 15, -4}, 9, 64},
    {300, 150, {-15, 22, 73, 96, 73, 22, -15}, 7, 64},
    {300, 200, {31, 61, 73, 61, 31}, 5, 64},
    {300, 240, {31, 61, 73, 61, 31}, 5, 64},
};

int32_t getIndex(int32_t outResolution, int32_t inResolution) {
    for (int32_t i = 0; i < int32_t(std::size(g_tbl)); ++i)
        if (g_tbl[i].outResolution == outResolution && g_tbl[i].inResolution == inResolution)
            return i;
    return -1;
}

// Spreads vAxis output units over n source elements. The limit keeps the average count within 16
// bits: with n = 2, 131070 passes and 131071 is refused, under the same code as failed memory.
int32_t MakeSpreadCountTable(std::vector<uint16_t>& table, int32_t vAxis, int32_t n) {
    if (n <= 0 || vAxis <= 0 || int64_t(vAxis) > kMaxCount * n)
        return kMoireNoMemory;
    try {
        table.assign(size_t(n), 0);
    } catch (const std::bad_alloc&) {
        return kMoireNoMemory;
    }
    fillSpreadCounts(table.data(), vAxis, n);
    return 0;
}

// Mask type 1 takes the caller's taps; every other value needs an exact resolution pair in g_tbl.
// The taps are copied, so the caller's array need not outlive the call.
int32_t CKdiReduceMoire::SetUp(const tagREDUCEMOIREFILTERINFO& r) {
    if (r.lOutWidth <= 0 || r.lOutHeight <= 0 || r.lInWidth <= 0 || r.lInHeight <= 0)
        return kMoireUnsupported;
    try {
        if (r.ulMaskType == 1) {
            if (r.psMask == nullptr || r.lMaskCount <= 0 || r.lMaskCount > kMaxMaskCount)
                return kMoireUnsupported;
            m_mask.assign(r.psMask, r.psMask + r.lMaskCount);
            m_scale = r.lMaskScale;
        } else {
            const int32_t i = getIndex(r.lOutXResolution, r.lInXResolution);
            if (i < 0)
                return kMoireUnsupported;
            m_mask.assign(g_tbl[i].coefficients, g_tbl[i].coefficients + g_tbl[i].count);
            m_scale = g_tbl[i].scale;
        }
    } catch (const std::bad_alloc&) {
        return kMoireNoMemory;
    }
    if (const int32_t e = MakeSpreadCountTable(m_hTable, r.lOutWidth, r.lInWidth); e != 0)
        return e;
    if (const int32_t e = MakeSpreadCountTable(m_vTable, r.lOutHeight, r.lInHeight); e != 0)
        return e;
    m_outWidth = r.lOutWidth;
    m_inWidth = r.lInWidth;
    m_inHeight = r.lInHeight;
    return 0;
}

// Checks the first band against the set-up sizes and prepares a new page. Resetting both line
// counters lets one kernel take several pages without another set-up.
bool CKdiReduceMoire::firstV(const tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src) {
    if (src.lBps != 8 || dst.lBps != 8 || src.lSpp != dst.lSpp || (src.lSpp != 1 && src.lSpp != 3) ||
        (src.lSpp == 3 && (src.ulRGBOrder != 0 || dst.ulRGBOrder != 0)) || src.lWidth != m_inWidth ||
        dst.lWidth != m_outWidth)
        return false;
    m_spp = src.lSpp;
    m_WorkBufferSync = m_outWidth * m_spp;
    const size_t count = m_mask.size();
    m_window.assign(count * size_t(m_WorkBufferSync), 0);
    m_extended.assign((size_t(m_inWidth) + count) * m_spp, 0);
    m_filtered.assign(size_t(m_WorkBufferSync), 0);
    m_accumulator.assign(size_t(m_WorkBufferSync), 0);
    m_linesFed = m_centre = 0;
    return true;
}

namespace {

// One output pixel of the horizontal pass; Count > 0 fixes the mask length
// so the tap loop unrolls.
template <int Count>
void maskPixel(unsigned char* out, const unsigned char* ext, const int16_t* mask, int32_t count, int32_t spp,
               int32_t scale) {
    const int32_t n = Count > 0 ? Count : count;
    for (int32_t c = 0; c < spp; ++c) {
        int32_t acc = 0;
        for (int32_t k = 0; k < n; ++k)
            acc += mask[k] * ext[k * spp + c];
        out[c] = static_cast<unsigned char>(maskedSample(acc, scale));
    }
}

// Writes table[x] equal output pixels for source pixel x; a count of 0 skips the pixel, though it
// still adds to its neighbours through their taps. The outWidth test keeps the writing inside the
// line.
template <int Count>
void maskLine(unsigned char* out, const unsigned char* ext, const std::vector<uint16_t>& table,
              int32_t outWidth, const std::vector<int16_t>& mask, int32_t spp, int32_t scale) {
    int32_t o = 0;
    for (int32_t x = 0; x < int32_t(table.size()) && o < outWidth; ++x)
        for (int32_t r = 0; r < table[x] && o < outWidth; ++r, ++o)
            maskPixel<Count>(out + size_t(o) * spp, ext + size_t(x) * spp, mask.data(), int32_t(mask.size()),
                             spp, scale);
}

} // namespace

// The output for source pixel x starts reading at ext + x, which puts tap half on that pixel. With
// 5 taps two copies stand on each side, so pixel 0 is read with two copies of itself before it.
void CKdiReduceMoire::imageH(const unsigned char* src, unsigned char* out) {
    const int32_t count = int32_t(m_mask.size()), half = count / 2, spp = m_spp;
    unsigned char* ext = m_extended.data();
    // Near the edges the mask sees copies of the first and last pixel.
    for (int32_t i = 0; i < half; ++i)
        std::memcpy(ext + size_t(i) * spp, src, size_t(spp));
    std::memcpy(ext + size_t(half) * spp, src, size_t(m_inWidth) * spp);
    const unsigned char* last = src + size_t(m_inWidth - 1) * spp;
    for (int32_t i = half + m_inWidth; i < m_inWidth + count - 1; ++i)
        std::memcpy(ext + size_t(i) * spp, last, size_t(spp));
    switch (count) {
    case 3:
        return maskLine<3>(out, ext, m_hTable, m_outWidth, m_mask, spp, m_scale);
    case 5:
        return maskLine<5>(out, ext, m_hTable, m_outWidth, m_mask, spp, m_scale);
    case 7:
        return maskLine<7>(out, ext, m_hTable, m_outWidth, m_mask, spp, m_scale);
    case 9:
        return maskLine<9>(out, ext, m_hTable, m_outWidth, m_mask, spp, m_scale);
    default:
        return maskLine<0>(out, ext, m_hTable, m_outWidth, m_mask, spp, m_scale);
    }
}

// Computes one output line around m_centre. It is const but writes the kernel's accumulator, so
// two threads must not share a kernel.
void CKdiReduceMoire::MaskV(unsigned char* out) const {
    const int32_t count = int32_t(m_mask.size()), half = count / 2;
    int32_t* acc = m_accumulator.data();
    std::fill(acc, acc + m_WorkBufferSync, 0);
    for (int32_t k = 0; k < count; ++k) {
        // Above the first and below the last line stand copies of them.
        const int32_t j = std::clamp(m_centre - half + k, 0, m_linesFed - 1);
        // Line j sits in slot j % count; PushBack calls as soon as a centre is due, so the oldest
        // line needed is not yet overwritten.
        const unsigned char* line = m_window.data() + size_t(j % count) * m_WorkBufferSync;
        const int32_t coefficient = m_mask[k];
        for (int32_t i = 0; i < m_WorkBufferSync; ++i)
            acc[i] += coefficient * line[i];
    }
    for (int32_t i = 0; i < m_WorkBufferSync; ++i)
        out[i] = static_cast<unsigned char>(maskedSample(acc[i], m_scale));
}

void CKdiReduceMoire::PushBack(const unsigned char* line, tagKDIIMAGEINFO& dst, int32_t& written) {
    const int32_t count = int32_t(m_mask.size()), half = count / 2;
    if (line != nullptr) {
        std::memcpy(m_window.data() + size_t(m_linesFed % count) * m_WorkBufferSync, line,
                    size_t(m_WorkBufferSync));
        ++m_linesFed;
    }
    // A centre line is due once the lines below it up to the mask's end are
    // in, or, at the end of the page (no line), once it has been fed at all.
    while (m_centre < m_inHeight && m_centre < m_linesFed &&
           (line == nullptr || m_centre - half + count <= m_linesFed)) {
        for (int32_t r = 0; r < m_vTable[m_centre] && written < dst.lHeight; ++r)
            MaskV(kdiLine(dst, written++, 0));
        ++m_centre;
    }
}

// On entry dst.lHeight is the room, on return the lines written, which can be 0 while the mask is
// still filling. Source lines past the set-up height are ignored.
int32_t CKdiReduceMoire::Band(tagKDIIMAGEINFO& dst, const tagKDIIMAGEINFO& src, bool first) {
    if (first && !firstV(dst, src))
        return kMoireUnsupported;
    if (src.lWidth != m_inWidth || src.lSpp != m_spp || dst.lWidth != m_outWidth || dst.lSpp != m_spp)
        return kMoireUnsupported;
    int32_t written = 0;
    for (int32_t y = 0; y < src.lHeight && m_linesFed < m_inHeight; ++y) {
        imageH(kdiLine(src, y, 0), m_filtered.data());
        PushBack(m_filtered.data(), dst, written);
    }
    dst.lHeight = written;
    return 0;
}

int32_t CKdiReduceMoire::End(tagKDIIMAGEINFO& dst) {
    int32_t written = 0;
    if (m_linesFed > 0)
        PushBack(nullptr, dst, written);
    dst.lHeight = written;
    return 0;
}

namespace {

// A band without lines passes without a pixel buffer, but the image structure itself must be
// given, even for src at the end of the page.
bool needsPixels(const tagKDIIMAGEINFO* image) {
    return image != nullptr && (image->lHeight == 0 || kdiHoldsPixels(*image));
}

void release(tagREDUCEMOIREFILTERINFO& r) {
    delete static_cast<CKdiReduceMoire*>(r.hReduceMoire);
    r.hReduceMoire = nullptr;
}

int32_t run(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagREDUCEMOIREFILTERINFO& r) {
    auto* kernel = static_cast<CKdiReduceMoire*>(r.hReduceMoire);
    if (r.ulCommand == kMoireSetUp) {
        release(r);
        kernel = new (std::nothrow) CKdiReduceMoire;
        if (kernel == nullptr)
            return kMoireNoMemory;
        // Stored before SetUp runs so that ReduceMoire can release it if SetUp fails.
        r.hReduceMoire = kernel;
        return kernel->SetUp(r);
    }
    if (r.ulCommand == kMoireRelease) {
        release(r);
        return 0;
    }
    if (kernel == nullptr || !needsPixels(dst) || !needsPixels(src) || dst->lHeight < 0)
        return kMoireInvalid;
    switch (r.ulCommand) {
    case kMoireFirstBand:
        r.lHeldLines = kernel->maskCount() - 1;
        return kernel->Band(*dst, *src, true);
    case kMoireNextBand:
        return kernel->Band(*dst, *src, false);
    case kMoireEndOfPage:
        return kernel->End(*dst);
    case kMoireWholePage: {
        r.lHeldLines = kernel->maskCount() - 1;
        // Band overwrites dst->lHeight, so the room is saved first. With 9 taps and 100 lines of
        // count 1, Band writes 96 and End adds the last 4 below them.
        const int32_t room = dst->lHeight;
        if (const int32_t e = kernel->Band(*dst, *src, true); e != 0)
            return e;
        const int32_t top = dst->lHeight;
        tagKDIIMAGEINFO rest = *dst;
        rest.pImg = kdiLine(*dst, top, 0);
        rest.lHeight = room - top;
        kernel->End(rest);
        dst->lHeight = std::min(top + rest.lHeight, r.lOutHeight);
        return 0;
    }
    default:
        return kMoireInvalid;
    }
}

} // namespace

int32_t ReduceMoire(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagREDUCEMOIREFILTERINFO* request) {
    if (request == nullptr)
        return kMoireInvalid;
    int32_t result = kMoireInvalid;
    if (request->ulSize == kReduceMoireFilterInfoSize && request->ulCommand <= kMoireWholePage) {
        try {
            result = run(dst, src, *request);
        } catch (const std::bad_alloc&) {
            result = kMoireNoMemory;
        }
    }
    // After a failure the handle is null, so the caller has to set up again before the next band.
    if (result != 0)
        release(*request);
    return result;
}
