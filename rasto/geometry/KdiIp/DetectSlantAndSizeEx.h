// Slant-and-size detection entry: finds a document on a scanned page (four
// corners, upright rectangle, slant) through a phase-driven request. The entry
// keeps a detector behind the request's handle word from the init phase to the
// release phase and feeds it the page band by band or whole in between.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/RastoExport.h"
#include "geometry/KdiIp/DetectSlantAndSizeExInfo.h"

#include <cstdint>

// Base of every detector kind: turns phases into operations. image is the
// band or page (may be null), request the caller's record.
class CDetectSlantAndSizeBase {
public:
    virtual ~CDetectSlantAndSizeBase() = default;

    virtual bool CanBandProcess() = 0;
    virtual int InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    virtual int FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    virtual int MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    virtual int LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    virtual int ResultProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    // First band, an empty last band, then the result.
    virtual int PageProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    virtual int ImageProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
    // The phase dispatcher; remembers the phase of the call.
    virtual int Proc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);

private:
    int32_t m_lastPhase = -1;
};

extern "C" {

// 0 on success; 87 for a null or short request, an init on a live handle, a
// handle that names no live detector, a refused band phase or an unknown
// phase; 120 for an unknown kind; 8 when memory is short; otherwise the
// detector's own result.
RASTO_API int DetectSlantAndSizeEx(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request);
// Frees the request's detector and clears its handle; always 0.
RASTO_API int ReleaseSlantSizeExHandle(tagDETECTSLANTSIZEEXBASIC* request);
}
