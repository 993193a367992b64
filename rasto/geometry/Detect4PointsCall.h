// One call of the kind-13 detector by a four-point stage: the request and its
// scanner, scan and setting records, built afresh for every call (the
// detector copies what it keeps), and the stage's view of the answer.
#pragma once

#include "frame/IPBase.h"
#include "frame/KdiImageInfo.h"
#include "geometry/KdiIp/DetectSlantAndSizeExInfo.h"
#include "pipeline/FilterInfo.h"

#include <cstdint>
#include <initializer_list>

namespace Kdi::Rasto::QXT72 {

// Versions of the four-point record the stages know: the one-sided stage
// takes any from 84 bytes on and reads the trim widths from 100 on; the
// two-sided stage takes only the full record.
inline constexpr uint32_t kDetect4PointsInfoMinSize = 84;
inline constexpr uint32_t kDetect4PointsInfoWithTrim = 100;

struct CDetect4PointsCall {
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCANNER_INFO scanner{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SCAN_INFO scan{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_SETTING_INFO setting{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO carrier{};
    tagKDIIMAGEINFO back{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX request{};

    // A one-sided call: the front record's paper size and margins (not for
    // the release phase), its trim widths from size 100 on, and the feeding
    // direction for both sides.
    CDetect4PointsCall(int32_t phase, void* handle, const Kdi::tagPOINT sensorPos[2], int32_t shadowID,
                       const tagDETECT4POINTSINFO& front, bool direction180);
    CDetect4PointsCall(const CDetect4PointsCall&) = delete;
    CDetect4PointsCall& operator=(const CDetect4PointsCall&) = delete;

    // Makes it a two-sided call on the given back band.
    void setDuplex(int32_t duplexOffset, const tagDETECT4POINTSINFO& backInfo, bool direction180Back,
                   const tagKDIIMAGEINFO* backBand, bool carrierSheet);
};

// What the one-sided and two-sided stages share: the detector handle kept
// between the calls of one page, released at the page's end or with the stage.
class CDetect4PointsBase : public CIPBase {
public:
    ~CDetect4PointsBase() override;

    int IPFirst(CImg& band) override;
    int IPMiddle(CImg& band) override;
    // Last band, result, release.
    int IPLast(CImg& band) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }

    bool holdsDetector() const { return m_handle != nullptr; }

protected:
    // The detector entry; a test stage watches the requests here.
    virtual int detect(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    // One detector phase on a band (or the page's empty description).
    virtual int runPhase(int32_t phase, const tagKDIIMAGEINFO& image) = 0;
    // Phases in order, stopping at the first failure.
    int runPhases(std::initializer_list<int32_t> phases, const tagKDIIMAGEINFO& image);
    // A new page of the given size: a detector left from a page that failed
    // goes first, then a new one is started.
    int startPage(CImg& image, int32_t width, int32_t height);

    void* m_handle = nullptr;
};

// The page's description without pixels, as the detector's init phase gets it.
tagKDIIMAGEINFO Detect4PointsInitInfo(CImg& image, int32_t width, int32_t height);
// A band's description for the detector.
tagKDIIMAGEINFO Detect4PointsBandInfo(CImg& band);

// The paper size and margins, which the data source may learn only late in
// the page, from a later record into the kept one.
void CopyLateSettings(tagDETECT4POINTSINFO& kept, const tagDETECT4POINTSINFO& late);

// The detector's answer as a stage result: 0, 3 when memory was short, else 2.
int Detect4PointsResult(int detector);

// Writes the corners, the rectangle (as left, top, right, bottom) and the
// slant of a detector's results into a four-point record.
void WriteFourPoints(tagDETECT4POINTSINFO& info, const Kdi::tagPOINT& leftTop, const Kdi::tagPOINT& rightTop,
                     const Kdi::tagPOINT& leftBottom, const Kdi::tagPOINT& rightBottom,
                     const Kdi::tagPOINT& rectXY, const tagSLANTSIZE& rectSize, const Kdi::tagPOINT& slant);

} // namespace Kdi::Rasto::QXT72
