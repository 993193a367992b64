/*
 * Makes lines that lie between source lines. InputOneLine copies each source line into a four-line
 * ring, and OutputOneLine chooses the method by how many lines after line i have come in: cubic
 * with two, linear with one, a plain copy with none. A line not yet taken in is treated like one
 * past the end of the page, so input has to run ahead of output.
 */
#include "filters/Bicubic.h"

#include <algorithm>
#include <cstring>

namespace Kdi::Rasto {
namespace {

constexpr int kRingLines = 4;
constexpr int kWeightShift = 18;

} // namespace

CBicubic::CBicubic(int32_t length) : m_length(length), m_ring(size_t(std::max(length, 0)) * kRingLines) {}

int64_t CBicubic::GetInValue(int64_t s, int64_t k) {
    return (s * (s * (k + 16) - 64 * k - 1536) * s + 0x200000) / 8;
}

int64_t CBicubic::GetOutValue(int64_t s, int64_t k) {
    return (32768 * s * k + s * s * k * (s - 320) - k * (int64_t(1) << 20)) / 8;
}

void CBicubic::ExpandVertical_Bicubic(const unsigned char* l0, const unsigned char* l1,
                                      const unsigned char* l2, const unsigned char* l3, unsigned char* out,
                                      int32_t t, int32_t length, int32_t k) {
    if (t == 0) {
        std::memcpy(out, l1, size_t(length));
        return;
    }
    // The four distances are measured from the output line to each source line. With k = -8 and t
    // = 32 the weights are -32768, 163840, 163840 and -32768, which sum to 2^18.
    const int64_t w0 = GetOutValue(t + 64, k), w1 = GetInValue(t, k);
    const int64_t w2 = GetInValue(64 - t, k), w3 = GetOutValue(128 - t, k);
    for (int32_t i = 0; i < length; ++i) {
        const int64_t v = (w0 * l0[i] + w1 * l1[i] + w2 * l2[i] + w3 * l3[i]) / (int64_t(1) << kWeightShift);
        // The outer weights can be negative, so sharp edges overshoot: 0, 255, 255, 0 at t = 32
        // gives 318.
        out[i] = static_cast<unsigned char>(std::clamp<int64_t>(v, 0, 255));
    }
}

void CBicubic::ExpandVertical_Bilinear(const unsigned char* l1, const unsigned char* l2, unsigned char* out,
                                       int32_t t, int32_t length) {
    if (t == 0) {
        std::memcpy(out, l1, size_t(length));
        return;
    }
    for (int32_t i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>((l1[i] * (64 - t) + l2[i] * t) / 64);
}

void CBicubic::ExpandVertical_Bilinear_Last(const unsigned char* l1, unsigned char* out, int32_t length) {
    std::memcpy(out, l1, size_t(length));
}

void CBicubic::InputOneLine(const unsigned char* line) {
    std::memcpy(m_ring.data() + size_t(m_count % kRingLines) * m_length, line, size_t(m_length));
    ++m_count;
}

// Needs at least one line taken in, or the clamp bounds cross. After six lines i is held to 2..5.
const unsigned char* CBicubic::ring(int32_t i) const {
    // Above the first line the first line stands in.
    i = std::clamp(i, std::max(0, m_count - kRingLines), m_count - 1);
    return m_ring.data() + size_t(i % kRingLines) * m_length;
}

void CBicubic::OutputOneLine(unsigned char* out, int32_t i, int32_t t) const {
    if (m_count == 0)
        return;
    if (i + 2 < m_count)
        ExpandVertical_Bicubic(ring(i - 1), ring(i), ring(i + 1), ring(i + 2), out, t, m_length, m_k);
    else if (i + 1 < m_count)
        ExpandVertical_Bilinear(ring(i), ring(i + 1), out, t, m_length);
    else
        ExpandVertical_Bilinear_Last(ring(i), out, m_length);
}

} // namespace Kdi::Rasto
