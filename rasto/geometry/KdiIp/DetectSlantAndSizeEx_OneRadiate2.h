// Kinds 8 and 11 of the slant-and-size detection entry: the older one-sided
// engine through DetectSlantAndSize, and for two-sided pages the older
// two-sided engine. The pipeline uses kind 13 only.
#pragma once

#include "geometry/KdiIp/DetectSlantAndSizeEx.h"
#include "geometry/KdiIp/Img_detectsizeduplex.h"
#include "geometry/KdiIp/KdiDetectSlantAndSize.h"

#include <cstdint>
#include <memory>

inline constexpr int32_t kDetectKindOneRadiate = 8;
inline constexpr int32_t kDetectKindOneRadiateWithDuplex = 11;
// Sizes of the requests in the 32-bit layout, their version tags.
inline constexpr uint32_t kOneRadiateRequestSize = 120;
inline constexpr uint32_t kOneRadiateDuplexRequestSize = 208;

struct tagDETECTSLANTSIZEEX_ONERADIATE : tagDETECTSLANTSIZEEXBASIC {
    int32_t mode; // kind 8: 0 or 1; kind 11: 1 swaps front and back
    Kdi::tagPOINT sensorPos[2];
    int32_t reserved;
    int32_t paperLength;
    int32_t topMargin;
    int32_t lengthMargin;
    int32_t leftMargin;
    int32_t rightMargin;
};

struct tagDETECTSLANTSIZEEX_ONERADIATE_WITH_DUPLEX : tagDETECTSLANTSIZEEX_ONERADIATE {
    int32_t duplex;            // non-zero: two-sided
    tagKDIIMAGEINFO* pBackImg; // the back side's band, may be null
    int32_t lineOffset;        // of the back image against the front
    uint32_t unused[5];
    Kdi::tagPOINT rectXYBack; // out: the back side's results
    tagSLANTSIZE rectSizeBack;
    Kdi::tagPOINT leftTopBack;
    Kdi::tagPOINT rightTopBack;
    Kdi::tagPOINT leftBottomBack;
    Kdi::tagPOINT rightBottomBack;
    Kdi::tagPOINT slantVectorBack;
};

// The older one-sided engine, phase by phase through DetectSlantAndSize.
class CDetectSlantAndSizeBackShadow : public CDetectSlantAndSizeBase {
public:
    CDetectSlantAndSizeBackShadow();
    ~CDetectSlantAndSizeBackShadow() override;
    bool CanBandProcess() override { return false; }
    int InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int ResultProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;

private:
    int phase(tagKDIIMAGEINFO* image, int32_t phase);
    tagSLANTSIZEINFO m_info{};
};

// Hands the bands and the result to the inner detector that InitProc made;
// 1 when there is none.
class CDetectSlantAndSizeForward : public CDetectSlantAndSizeBase {
public:
    bool CanBandProcess() override { return true; }
    int FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int ResultProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;

protected:
    std::unique_ptr<CDetectSlantAndSizeBase> m_inner;
};

// Kind 8.
class CDetectSlantAndSize_OneRadiate : public CDetectSlantAndSizeForward {
public:
    int InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
};

// The older two-sided engine on the front band and the request's back band.
class CDetectSlantAndSize_OneRadiate_With_Duplex_Main : public CDetectSlantAndSizeBase {
public:
    bool CanBandProcess() override { return false; }
    int InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int ResultProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;

private:
    // A band step of the engine on the front band and the request's back band.
    template <class Step> int band(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request, Step step);
    std::unique_ptr<CDetectSizeWithDuplex> m_engine;
};

// Kind 11: two-sided when the request says so, else kind 8.
class CDetectSlantAndSize_OneRadiate_With_Duplex : public CDetectSlantAndSizeForward {
public:
    int InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
};
