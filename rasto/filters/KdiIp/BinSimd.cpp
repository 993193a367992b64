/*
 * Packs 8-bit samples into bits, eight to a byte with the first sample in bit 7; a sample strictly
 * below its threshold sets its bit. SliceBytes compares with one threshold and SliceBytesRow with
 * one per sample, and both pick SSE2 or plain code at run time with equal results. SliceLine
 * builds on SliceBytes and adds the partial byte at the end of a line.
 */
#include "filters/KdiIp/BinSimd.h"

#include "frame/CpuFeatures.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BinSimd {

namespace {

// The count is in output bytes, so 8 * bytes samples are read.
void SliceBytesPlain(uint8_t* dst, const uint8_t* src, int32_t bytes, int32_t slice) {
    for (int32_t i = 0; i < bytes; ++i, src += 8)
        dst[i] = static_cast<uint8_t>((src[0] < slice) << 7 | (src[1] < slice) << 6 | (src[2] < slice) << 5 |
                                      (src[3] < slice) << 4 | (src[4] < slice) << 3 | (src[5] < slice) << 2 |
                                      (src[6] < slice) << 1 | (src[7] < slice));
}

void SliceBytesRowPlain(uint8_t* dst, const uint8_t* src, const uint8_t* s, int32_t bytes) {
    for (int32_t i = 0; i < bytes; ++i, src += 8, s += 8)
        dst[i] = static_cast<uint8_t>((src[0] < s[0]) << 7 | (src[1] < s[1]) << 6 | (src[2] < s[2]) << 5 |
                                      (src[3] < s[3]) << 4 | (src[4] < s[4]) << 3 | (src[5] < s[5]) << 2 |
                                      (src[6] < s[6]) << 1 | (src[7] < s[7]));
}

#if defined(__SSE2__)
// Two bytes of bits, most significant bit first, from the byte mask m.
inline void StoreMask16(uint8_t* dst, __m128i m) {
    // movemask takes byte 0 as bit 0; reverse each half so pixel 0 lands in bit 7.
    m = _mm_or_si128(_mm_slli_epi16(m, 8), _mm_srli_epi16(m, 8));
    // With the bytes of each word already swapped, reversing the four words completes the reversal
    // of each half: sample 0 goes to byte 1, then byte 7, and so to bit 7 of dst[0].
    m = _mm_shufflelo_epi16(m, _MM_SHUFFLE(0, 1, 2, 3));
    m = _mm_shufflehi_epi16(m, _MM_SHUFFLE(0, 1, 2, 3));
    const int bits = _mm_movemask_epi8(m);
    dst[0] = static_cast<uint8_t>(bits);
    dst[1] = static_cast<uint8_t>(bits >> 8);
}

// Mask of the bytes of p below s (unsigned).
inline __m128i Below(__m128i p, __m128i s) {
    // SSE2 has no unsigned byte less-than. The maximum equals p exactly when p >= s, so the
    // complement of that test is the mask; equal values, such as 100 and 100, count as not below.
    return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_max_epu8(p, s), p), _mm_set1_epi8(-1));
}

void SliceBytesSSE2(uint8_t* dst, const uint8_t* src, int32_t bytes, int32_t slice) {
    int32_t i = 0;
    // Such a threshold does not fit a byte lane, and every sample lies below it, so all bits are
    // set as in the plain loop. Negative ones can become 0, since no unsigned sample is below
    // either.
    if (slice > 255) {
        std::memset(dst, 0xFF, static_cast<size_t>(bytes));
        return;
    }
    const __m128i s = _mm_set1_epi8(static_cast<char>(slice < 0 ? 0 : slice));
    // Each step loads 16 samples, so it runs only while two output bytes remain; an odd last byte
    // goes to the plain loop, which keeps the load from reading past the samples.
    for (; i + 2 <= bytes; i += 2)
        StoreMask16(dst + i, Below(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * i)), s));
    if (i < bytes)
        SliceBytesPlain(dst + i, src + 8 * i, bytes - i, slice);
}

void SliceBytesRowSSE2(uint8_t* dst, const uint8_t* src, const uint8_t* s, int32_t bytes) {
    int32_t i = 0;
    for (; i + 2 <= bytes; i += 2)
        StoreMask16(dst + i, Below(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * i)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * i))));
    if (i < bytes)
        SliceBytesRowPlain(dst + i, src + 8 * i, s + 8 * i, bytes - i);
}
#endif

} // namespace

bool UseSSE2() {
#if defined(__SSE2__)
    return Kdi::Rasto::UseCpuFeature(Kdi::Rasto::CpuFeature::Sse2);
#else
    return false;
#endif
}

void SliceBytes(uint8_t* dst, const uint8_t* src, int32_t bytes, int32_t slice) {
#if defined(__SSE2__)
    if (UseSSE2())
        return SliceBytesSSE2(dst, src, bytes, slice);
#endif
    SliceBytesPlain(dst, src, bytes, slice);
}

void SliceBytesRow(uint8_t* dst, const uint8_t* src, const uint8_t* slices, int32_t bytes) {
#if defined(__SSE2__)
    if (UseSSE2())
        return SliceBytesRowSSE2(dst, src, slices, bytes);
#endif
    SliceBytesRowPlain(dst, src, slices, bytes);
}

void SliceLine(uint8_t* dst, const uint8_t* src, int32_t width, int32_t slice) {
    const int32_t whole = width / 8;
    SliceBytes(dst, src, whole, slice);
    // Only the upper rest bits of the last byte are replaced. Width 13 leaves rest 5 and keep
    // 0x07, so the low three bits survive; a width divisible by 8 does not touch dst[whole].
    if (const int32_t rest = width % 8) {
        const uint8_t keep = static_cast<uint8_t>(0xFFu >> rest);
        dst[whole] = static_cast<uint8_t>((dst[whole] & keep) | SliceBits(src + 8 * whole, rest, slice));
    }
}

} // namespace BinSimd
