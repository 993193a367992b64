/*
 * Runs one orientation detection per page on the page-analysis library and keeps the angle in
 * degrees and radians for the result getters. setInfo must first supply a non-zero language, or
 * the run is refused. Each run then opens the library, describes the page's pixels to it in place,
 * and closes it again. The language and code page noted at opening double as the open flag that
 * closing checks.
 */
#include "analysis/TextImageDirection.h"

#include "frame/RastoLog.h"
#include "platform/pageanalysis/dovlib2.h"

#include <algorithm>
#include <cinttypes>

namespace Kdi::Rasto {

namespace {

// Limit in pixels for each side, applied by cropping and not by scaling: a 12000 x 9000 page is
// described as 10200 x 9000.
constexpr int32_t kMaxSide = 10200;

// The library's memory codes are the stage's lack of memory; any other
// error, and a warning where one is not expected, is a refusal.
int mapFailure(int code, bool warningIsSuccess) {
    // Positive codes are warnings. Opening passes false, so a warning there stops the run;
    // detection and closing pass true and carry on.
    if (code > 0) {
        return warningIsSuccess ? kIPDone : kIPBadParameter;
    }
    if (code == -1904 || code == -1902 || code == -1002) {
        return kIPOutOfMemory;
    }
    return kIPBadParameter;
}

} // namespace

CTextImageDirection::CTextImageDirection(const char* path) {
    if (path != nullptr && path[0] != '\0') {
        const int r = DOXC_changepath(path);
        KdiLogger::writeLog("CTextImageDirection::setOcrPath DOXC_changepath return %d", r);
    }
}

CTextImageDirection::~CTextImageDirection() {
    closeLibrary();
}

int CTextImageDirection::setInfo(CImg&, void* info) {
    const auto* record = static_cast<const tagTEXTIMAGEDIRECTIONINFO*>(info);
    // A refused record leaves the earlier settings and results untouched.
    if (record == nullptr || record->ulSize != kTextImageDirectionInfoSize)
        return kIPBadParameter;
    m_info.ulSize = record->ulSize;
    m_info.tidlang = record->tidlang;
    m_info.tidcodepage = record->tidcodepage;
    // Cleared here because a run does not reset them itself.
    m_nDeg = 0;
    m_dRad = 0.0;
    return kIPDone;
}

int CTextImageDirection::TextImageDirection(CImg& page) {
    int r = openLibrary();
    if (r == kIPDone)
        r = execLibrary(page);
    // Closing also follows a failed open or detection, so the library does not stay open between
    // pages. The earlier failure wins; the closing code counts only when all else succeeded.
    const int closed = closeLibrary();
    return r != kIPDone ? r : closed;
}

int CTextImageDirection::openLibrary() {
    if (m_info.tidlang == 0)
        return kIPBadParameter;
    int code = DOXC_exmodeset(1, m_info.tidlang, m_info.tidcodepage);
    if (code != 0) {
        KdiLogger::writeLog("CTextImageDirection::openLibrary DOXC_exmodeset return %d", code);
        return mapFailure(code, false);
    }
    code = DOXC_exopen(nullptr, 6, 0);
    if (code != 0) {
        KdiLogger::writeLog("CTextImageDirection::openLibrary DOXC_exopen return %d", code);
        return mapFailure(code, false);
    }
    // Set only once both calls have succeeded. The language is non-zero by now, so closeLibrary
    // sees an open library even with code page 0.
    m_openLang = m_info.tidlang;
    m_openCodepage = m_info.tidcodepage;
    return kIPDone;
}

int CTextImageDirection::execLibrary(CImg& page) {
    const tagIMAGEINFO& img = *static_cast<const tagIMAGEINFO*>(page);
    int32_t type = 0;
    if (img.lSpp == 3 && img.lBps == 8)
        type = DOX_IMAGE_RGB;
    else if (img.lSpp == 1 && img.lBps == 8)
        type = DOX_IMAGE_GRAY;
    else if (img.lSpp == 1 && img.lBps == 1)
        type = DOX_IMAGE_BILEVEL;
    else
        return kIPBadParameter;
    // A larger page is read from its top-left corner, with its own line length.
    const DOXPAGE description{static_cast<const uint8_t*>(img.pImg),
                              img.lSync,
                              std::min(img.lWidth, kMaxSide),
                              std::min(img.lHeight, kMaxSide),
                              img.lXResolution,
                              img.lYResolution,
                              type,
                              0,
                              0};
    const int code = DOXD_spdetect(&description, &m_nDeg, &m_dRad);
    if (code == 0)
        return kIPDone;
    KdiLogger::writeLog("CTextImageDirection::execLibrary DOXD_spdetect return %d", code);
    KdiLogger::writeLog("CTextImageDirection::execLibrary DOXD_spdetect Img=%" PRIxPTR
                        " Width=%d Height=%d Sync=%d Spp=%d Bps=%d XRes=%d YRes=%d",
                        reinterpret_cast<uintptr_t>(img.pImg), img.lWidth, img.lHeight, img.lSync, img.lSpp,
                        img.lBps, img.lXResolution, img.lYResolution);
    // A warning still counts as done, with whatever angle the library stored.
    return mapFailure(code, true);
}

int CTextImageDirection::closeLibrary() {
    if (m_openLang == 0 && m_openCodepage == 0)
        return kIPDone;
    const int code = DOXC_exclose(0);
    // Reset before the code is checked, so a failed close is not repeated by the destructor.
    m_openLang = 0;
    m_openCodepage = 0;
    if (code == 0)
        return kIPDone;
    KdiLogger::writeLog("CTextImageDirection::closeLibrary DOXC_exclose return %d", code);
    return mapFailure(code, true);
}

} // namespace Kdi::Rasto
