// Detector of kind 13: a front end over the page-finding methods (black
// background behind the page, page in a carrier sheet, duplex page read front
// and back together, one-sided page). It picks one method per page at init,
// fills its engine's options from the request's records, passes the bands on,
// and turns the engine's answer into the request's results.
#pragma once

#include "geometry/KdiIp/CornerTrim.h"
#include "geometry/KdiIp/DetectSlantAndSizeEx.h"

#include <cstdint>
#include <memory>

// What every page-finding method sees of the detector: its request records,
// the descriptions and trim widths of the page's init.
struct tagONERADIATESTATE {
    bool duplex = false;
    bool blackBack = false;
    bool carrierSheet = false;
    tagTRIMWIDTHS reviseFront{};
    tagTRIMWIDTHS reviseBack{};
    tagKDIIMAGEINFO infoFront{};
    tagKDIIMAGEINFO infoBack{};
};

// One page-finding method of the detector; owns its engine. The request
// handed in always has its scanner and scan records.
class COneRadiateMethod {
public:
    virtual ~COneRadiateMethod() = default;
    virtual int init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) = 0;
    // phase is kPhaseFirstBand, kPhaseMiddleBand or kPhaseLastBand.
    virtual int band(int32_t phase, tagKDIIMAGEINFO* band, tagONERADIATESTATE& state,
                     tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) = 0;
    virtual int page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
                     tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) = 0;
    virtual int result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) = 0;
};

class CDetectSlantAndSize_OneRadiateEx : public CDetectSlantAndSizeBase {
public:
    // Methods in the order they are tested at init.
    enum class Method { BlackBackground, CarrierSheet, Duplex, Simplex };

    bool CanBandProcess() override { return true; }
    int InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int ResultProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;
    int PageProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) override;

    // The method chosen at the last init.
    Method method() const { return m_method; }
    // In carrier-sheet mode 1 once the page's folder was recognised, else 0.
    int32_t carrierStep() const;

private:
    int band(int32_t phase, tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    // Null when the method has no engine in this library yet.
    static std::unique_ptr<COneRadiateMethod> makeMethod(Method method);

    tagONERADIATESTATE m_state;
    Method m_method = Method::Simplex;
    std::unique_ptr<COneRadiateMethod> m_pds;
};

// The kind-13 request behind a common request; null when it is too short or
// lacks its scanner or scan record.
tagDETECTSLANTSIZEEX_ONERADIATE_EX* OneRadiateRequest(tagDETECTSLANTSIZEEXBASIC* request);

// Copy of an image description as far as its size word reaches, with the
// size word set to 52.
tagKDIIMAGEINFO CopyImageInfoPrefix(const tagKDIIMAGEINFO& info);

// Trim widths of 1 mm at the description's resolutions (top and bottom
// vertical, left and right horizontal).
tagTRIMWIDTHS DefaultTrimWidths(const tagKDIIMAGEINFO& info);
// Each width of the setting record that is not negative replaces the default.
void OverrideTrimWidths(tagTRIMWIDTHS& trim, const int32_t revise[4]);

// True when a band description can be read: no lines, or a block that holds
// all of its lines.
bool BandReadable(const tagKDIIMAGEINFO* band);
