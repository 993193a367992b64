// Cubic interpolation between lines: keeps the last four source lines in a
// ring and makes an output line at t/64 of a line after the second of them.
#pragma once

#include <cstdint>
#include <vector>

namespace Kdi::Rasto {

class CBicubic {
public:
    // Steps between two source lines.
    static constexpr int32_t nFixParam_Bicubic = 64;

    explicit CBicubic(int32_t length);

    // Weights for a distance of s/64 of a line, scaled by 2^18.
    static int64_t GetInValue(int64_t s, int64_t k);  // s = 0..64
    static int64_t GetOutValue(int64_t s, int64_t k); // s = 64..128

    static void ExpandVertical_Bicubic(const unsigned char* l0, const unsigned char* l1,
                                       const unsigned char* l2, const unsigned char* l3, unsigned char* out,
                                       int32_t t, int32_t length, int32_t k);
    static void ExpandVertical_Bilinear(const unsigned char* l1, const unsigned char* l2, unsigned char* out,
                                        int32_t t, int32_t length);
    static void ExpandVertical_Bilinear_Last(const unsigned char* l1, unsigned char* out, int32_t length);

    void InputOneLine(const unsigned char* line);
    int32_t linesIn() const { return m_count; }
    // Output at t/64 after source line i; lines i - 1 .. i + 2 must be the
    // latest ones taken in, as far as the page has them.
    void OutputOneLine(unsigned char* out, int32_t i, int32_t t) const;

private:
    const unsigned char* ring(int32_t i) const;

    int32_t m_length;
    int32_t m_k = -8;
    int32_t m_count = 0;
    std::vector<unsigned char> m_ring;
};

} // namespace Kdi::Rasto
