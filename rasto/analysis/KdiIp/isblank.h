// Share of ink on a page: dark histogram levels of a gray or colour page,
// set pixels or black runs of a 1-bit page, compared with a threshold given
// as a percentage or as a rational number. Also the small rational types,
// the histogram class and the exported histogram function.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiRect.h"
#include "frame/RastoExport.h"

#include <concepts>
#include <cstdint>
#include <memory>

struct tagLONGRAT {
    int32_t lNum;
    int32_t lDen;
};

// Packed into one 32-bit word, the numerator in the low half.
struct tagSHORTRAT {
    int16_t sNum;
    int16_t sDen;
};
static_assert(sizeof(tagSHORTRAT) == 4);

inline int64_t RatNum(const tagLONGRAT& r) {
    return r.lNum;
}
inline int64_t RatDen(const tagLONGRAT& r) {
    return r.lDen;
}
inline int64_t RatNum(const tagSHORTRAT& r) {
    return r.sNum;
}
inline int64_t RatDen(const tagSHORTRAT& r) {
    return r.sDen;
}

template <class T>
concept Rational = std::same_as<T, tagLONGRAT> || std::same_as<T, tagSHORTRAT>;

// p/q against r/s compares p*s with r*q in 64 bits (non-negative parts).
template <Rational A, Rational B> bool operator<(const A& a, const B& b) {
    return RatNum(a) * RatDen(b) < RatNum(b) * RatDen(a);
}
template <Rational A, Rational B> bool operator>(const A& a, const B& b) {
    return b < a;
}
template <Rational A, Rational B> bool operator<=(const A& a, const B& b) {
    return !(b < a);
}
template <Rational A, Rational B> bool operator>=(const A& a, const B& b) {
    return !(a < b);
}
template <Rational A, Rational B> bool operator==(const A& a, const B& b) {
    return RatNum(a) * RatDen(b) == RatNum(b) * RatDen(a);
}
template <Rational A, Rational B> bool operator!=(const A& a, const B& b) {
    return !(a == b);
}

tagLONGRAT ToLONGRAT(tagSHORTRAT r);
// Halves both parts together until both fit 16 bits; negative parts are
// halved by magnitude, so they end too.
tagSHORTRAT ToSHORTRAT(tagLONGRAT r);
uint32_t PackShortRat(tagSHORTRAT r);
tagSHORTRAT UnpackShortRat(uint32_t word);

// 256-bin histogram of byte values with its dark and light peaks.
class CHist {
public:
    // The caller's 256 counts as they are, or zeroed ones of its own.
    explicit CHist(uint32_t* counts = nullptr, uint32_t total = 0);
    virtual ~CHist() = default;
    CHist(const CHist&) = delete;
    CHist& operator=(const CHist&) = delete;

    // False when its own counts could not be had.
    bool IsValid() const { return m_counts != nullptr; }
    // Clears its own counts (a caller's are left alone).
    void Init();
    void Add(const uint8_t* bytes, int64_t n);
    void Add(const uint8_t* bytes, int32_t width, int32_t height, int32_t sync);
    // Every 8-bit sample of one- or three-sample images; others add nothing.
    void Add(const tagKDIIMAGEINFO& image);

    // Split at the mean level plus one: the first highest level below it and
    // the first highest level from it on.
    void GetPeek(int32_t& dark, int32_t& light);
    int32_t Peek1();
    int32_t Peek2();

    const uint32_t* Counts() const { return m_counts; }
    uint32_t Total() const { return m_total; }

private:
    bool m_peeksKnown = false;
    int32_t m_dark = 0;
    int32_t m_light = 0;
    std::unique_ptr<uint32_t[]> m_own;
    uint32_t* m_counts = nullptr;
    uint32_t m_total = 0;
};

inline constexpr uint32_t kHistogramInfoSize = 1032;

struct tagGETHISTOGRAMINFO {
    uint32_t ulSize;  // 1032
    uint32_t ulTotal; // in: added to; out: the sum of the counts
    uint32_t ulCount[256];
};
static_assert(sizeof(tagGETHISTOGRAMINFO) == kHistogramInfoSize);

// Adds the image's 8-bit samples to the record's counts and answers the new
// total; -1 (last error 87) for a missing or wrongly sized record or image.
extern "C" RASTO_API int GetHistogram(tagKDIIMAGEINFO* image, tagGETHISTOGRAMINFO* record);

inline constexpr uint32_t kIsBlankInfoSize = 72;
inline constexpr uint32_t kIsBlankInfoLongSize = 84; // read as 72, and rewritten so

struct tagISBLANKINFO {
    uint32_t ulSize;
    tagLONGRAT lrCount;      // in/out: counted pixels or runs over the examined amount
    int32_t lLevel;          // histogram levels below it are ink; also the binarisation level
    uint32_t ulMeasure;      // out: a percentage, or the measured share as a packed tagSHORTRAT
    tagSHORTRAT srThreshold; // a percentage when the packed word is at most 100
    int32_t lPolarity;
    Kdi::tagRECT rcArea;  // left, top, right, bottom; read from size 44 on
    int32_t bDetectWidth; // find the area with DetectWidth first
    int32_t lDetectMinX;  // handed to DetectWidth: minimum runs in micrometres
    int32_t lDetectMinY;
    int32_t lDetectLevel; // size 60 and up: DetectWidth's binarisation level
    uint32_t ulMode;      // size 64 and up: low byte 1 counts black runs; second byte 1
                          // keeps the area as found and leaves out runs at its border
    uint32_t ulHRuns;     // out (size 72): black runs ended along the lines
    uint32_t ulVRuns;     // out (size 72): black runs ended down the columns
};
static_assert(sizeof(tagISBLANKINFO) == kIsBlankInfoSize);

// The result rule's bit: 1 when the page holds more ink than the threshold
// (less, with lPolarity). 0 also for a page without pixels (last error 8)
// and for depths other than 1, 8 and 24 bits.
extern "C" RASTO_API int IsBlankPageEx2(tagKDIIMAGEINFO* image, tagISBLANKINFO* info);
