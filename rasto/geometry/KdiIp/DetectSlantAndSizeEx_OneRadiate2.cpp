/*
 * Fits two older engines to the phase calls of the detection entry. The classes for kinds 8 and 11
 * check the request in InitProc and make an inner detector, and the forwarding base hands it the
 * later calls, so InitProc has to come first. One inner detector drives DetectSlantAndSize through
 * a single record kept from phase to phase; the other feeds pairs of front and back bands to
 * CDetectSizeWithDuplex. Their ResultProc methods fetch the answer and write the fields that
 * dwFlags asks for.
 */
#include "geometry/KdiIp/DetectSlantAndSizeEx_OneRadiate2.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kNoDetector = 1;
// Engine codes of this family (bits 16 to 28) pass on as their low 16 bits.
constexpr uint32_t kPassedFamily = 7;

// The cast holds only if the caller's record really has this longer form. The kinds test cbsize in
// InitProc alone, so later calls need a record of the same form.
auto* oneRadiate(tagDETECTSLANTSIZEEXBASIC* request) {
    return static_cast<tagDETECTSLANTSIZEEX_ONERADIATE*>(request);
}

auto* withDuplex(tagDETECTSLANTSIZEEXBASIC* request) {
    return static_cast<tagDETECTSLANTSIZEEX_ONERADIATE_WITH_DUPLEX*>(request);
}

// Where one side's results go in a request.
struct ResultFields {
    Kdi::tagPOINT& rectXY;
    tagSLANTSIZE& rectSize;
    Kdi::tagPOINT* points[4]; // left-top, right-top, left-bottom, right-bottom
    Kdi::tagPOINT& slant;
};

void writeResults(uint32_t flags, const ResultFields& out, int32_t left, int32_t upper, int32_t right,
                  int32_t lower, const Kdi::tagPOINT points[4], Kdi::tagPOINT slant) {
    // Y grows downwards, so lower - upper is the height; left 10 and right 110 give a width of
    // 100. Fields without their flag keep what the caller had in them.
    if (flags & kWantRectangle) {
        out.rectXY = {left, upper};
        out.rectSize = {right - left, lower - upper};
    }
    if (flags & kWantCorners)
        for (int i = 0; i < 4; ++i)
            *out.points[i] = points[i];
    if (flags & kWantSlant)
        out.slant = slant;
}

ResultFields frontFields(tagDETECTSLANTSIZEEXBASIC& r) {
    return {r.rectXY, r.rectSize, {&r.leftTop, &r.rightTop, &r.leftBottom, &r.rightBottom}, r.slantVector};
}

ResultFields backFields(tagDETECTSLANTSIZEEX_ONERADIATE_WITH_DUPLEX& r) {
    return {r.rectXYBack,
            r.rectSizeBack,
            {&r.leftTopBack, &r.rightTopBack, &r.leftBottomBack, &r.rightBottomBack},
            r.slantVectorBack};
}

int duplexAnswer(int32_t r) {
    // Positive engine codes count as success too.
    if (r >= 0)
        return 0;
    const uint32_t u = static_cast<uint32_t>(r);
    // 0x80070057 has 7 in the masked bits and gives 0x57, that is 87; 0x80004005 has 0 there and
    // becomes 8.
    return ((u >> 16) & 0x1FFF) == kPassedFamily ? int(u & 0xFFFF) : kDetectNotEnoughMemory;
}

// The words from the sensor positions to the right margin go over in order.
void copySettings(const tagDETECTSLANTSIZEEX_ONERADIATE& from, tagSLANTSIZEINFO& to) {
    std::copy(std::begin(from.sensorPos), std::end(from.sensorPos), to.sensorPos);
    copy_result_words(to, from);
}

} // namespace

// The one-sided engine

CDetectSlantAndSizeBackShadow::CDetectSlantAndSizeBackShadow() {
    m_info.size = sizeof(tagSLANTSIZEINFO);
}

CDetectSlantAndSizeBackShadow::~CDetectSlantAndSizeBackShadow() {
    // Covers a page given up before its result. After a normal ResultProc this is a second
    // release, which the engine has to tolerate.
    phase(nullptr, kSlantSizeRelease);
}

int CDetectSlantAndSizeBackShadow::phase(tagKDIIMAGEINFO* image, int32_t phase) {
    // The same record goes to the engine each time, so what it leaves there carries over to the
    // next phase.
    m_info.phase = phase;
    return DetectSlantAndSize(image, &m_info);
}

int CDetectSlantAndSizeBackShadow::InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    copySettings(*oneRadiate(request), m_info);
    return phase(image, kSlantSizeInit);
}

int CDetectSlantAndSizeBackShadow::FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC*) {
    return phase(image, kSlantSizeFirstBand);
}

int CDetectSlantAndSizeBackShadow::MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC*) {
    return phase(image, kSlantSizeMiddleBand);
}

int CDetectSlantAndSizeBackShadow::LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC*) {
    return phase(image, kSlantSizeLastBand);
}

int CDetectSlantAndSizeBackShadow::ResultProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    // Copied again, so the words of this request count, not those given at init.
    copySettings(*oneRadiate(request), m_info);
    int r = phase(image, kSlantSizeResult);
    // The engine is released before the request is written, and the answers are then read from
    // m_info. If either phase fails, the caller's fields stay untouched.
    if (r == 0)
        r = phase(image, kSlantSizeRelease);
    if (r != 0)
        return r;
    const tagSLANTSIZEINFO& i = m_info;
    writeResults(request->dwFlags, frontFields(*request), i.left, i.upper, i.right, i.lower, i.point,
                 i.slant);
    return 0;
}

// Forwarding

int CDetectSlantAndSizeForward::FirstProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    // The entry asks only the outer object's CanBandProcess, so bands arrive here although the
    // engine adapters at the end of the chain answer false.
    return m_inner ? m_inner->FirstProc(image, request) : kNoDetector;
}

int CDetectSlantAndSizeForward::MidProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return m_inner ? m_inner->MidProc(image, request) : kNoDetector;
}

int CDetectSlantAndSizeForward::LastProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return m_inner ? m_inner->LastProc(image, request) : kNoDetector;
}

int CDetectSlantAndSizeForward::ResultProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    return m_inner ? m_inner->ResultProc(image, request) : kNoDetector;
}

// Kind 8

int CDetectSlantAndSize_OneRadiate::InitProc(tagKDIIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* request) {
    // The size has to match exactly; a longer record is refused too.
    if (request->cbsize != kOneRadiateRequestSize)
        return kDetectInvalidParameter;
    const int32_t mode = oneRadiate(request)->mode;
    if (mode != 0 && mode != 1)
        return kDetectNotSupported;
    m_inner.reset(new (std::nothrow) CDetectSlantAndSizeBackShadow);
    if (!m_inner)
        return kDetectNotEnoughMemory;
    return m_inner->InitProc(image, request);
}

// The two-sided engine

int CDetectSlantAndSize_OneRadiate_With_Duplex_Main::InitProc(tagKDIIMAGEINFO* image,
                                                              tagDETECTSLANTSIZEEXBASIC* request) {
    const auto& r = *withDuplex(request);
    m_engine.reset(new (std::nothrow) CDetectSizeWithDuplex);
    if (!m_engine)
        return kDetectNotEnoughMemory;
    CDetectSizeWithDuplex::tagOPTION o{};
    o.size = CDetectSizeWithDuplex::kOptionSize;
    std::copy(std::begin(r.sensorPos), std::end(r.sensorPos), o.sensorPos);
    o.levelDiff1 = o.levelDiff2 = o.cornerMargin = o.trimSpan = -1;
    o.sideOffset = r.lineOffset;
    o.stepThreshold[0] = o.stepThreshold[1] = 40;
    o.darkLevel[0] = o.darkLevel[1] = 100;
    // No back band is read at init: the engine starts with the front image's description for both
    // sides, and pBackImg comes in with the band steps.
    CImg::tagIMGSET front = ImgSetOf(image), back = front;
    return duplexAnswer(m_engine->Initialize(front, back, o, r.mode == 1));
}

// The step picks the engine's first, mid or last; the check for an engine, the pairing of bands
// and the translation of codes are shared. The image can be null, as in PageProc's last band.
template <class Step>
int CDetectSlantAndSize_OneRadiate_With_Duplex_Main::band(tagKDIIMAGEINFO* image,
                                                          tagDETECTSLANTSIZEEXBASIC* request, Step step) {
    if (!m_engine)
        return kNoDetector;
    CImg::tagIMGSET front = ImgSetOf(image), back = ImgSetOf(withDuplex(request)->pBackImg);
    return duplexAnswer(step(*m_engine, front, back));
}

int CDetectSlantAndSize_OneRadiate_With_Duplex_Main::FirstProc(tagKDIIMAGEINFO* image,
                                                               tagDETECTSLANTSIZEEXBASIC* request) {
    return band(image, request, [](auto& e, auto& f, auto& b) { return e.first(f, b); });
}

int CDetectSlantAndSize_OneRadiate_With_Duplex_Main::MidProc(tagKDIIMAGEINFO* image,
                                                             tagDETECTSLANTSIZEEXBASIC* request) {
    return band(image, request, [](auto& e, auto& f, auto& b) { return e.mid(f, b); });
}

int CDetectSlantAndSize_OneRadiate_With_Duplex_Main::LastProc(tagKDIIMAGEINFO* image,
                                                              tagDETECTSLANTSIZEEXBASIC* request) {
    return band(image, request, [](auto& e, auto& f, auto& b) { return e.last(f, b); });
}

int CDetectSlantAndSize_OneRadiate_With_Duplex_Main::ResultProc(tagKDIIMAGEINFO*,
                                                                tagDETECTSLANTSIZEEXBASIC* request) {
    if (!m_engine)
        return kNoDetector;
    auto& r = *withDuplex(request);
    CDetectSizeWithDuplex::tagOPTION o{};
    o.size = CDetectSizeWithDuplex::kOptionSize;
    copy_result_words(o, r);
    // The front goes first, so if the back fails, its code is returned with the front's results
    // already written.
    for (const bool front : {true, false}) {
        o.frontSide = front ? 1 : 0;
        CDetectSizeWithDuplex::tagDETECTSIZEINFO info{};
        const int answer = duplexAnswer(m_engine->result(info, o));
        if (answer != 0)
            return answer;
        // Both images share the front page's geometry.
        const CImg::tagIMGSET& g = m_engine->firstGeometry();
        Kdi::tagPOINT points[4];
        order_slant_points(info.corner, info.slant, true, g.xdpi, g.ydpi, points);
        writeResults(r.dwFlags, front ? frontFields(r) : backFields(r), info.rect.left, info.rect.upper,
                     info.rect.right, info.rect.lower, points, info.slant);
    }
    return 0;
}

// Kind 11

int CDetectSlantAndSize_OneRadiate_With_Duplex::InitProc(tagKDIIMAGEINFO* image,
                                                         tagDETECTSLANTSIZEEXBASIC* request) {
    // Both forms read the words up to the right margin; the two-sided form
    // also the back side's words.
    if (request == nullptr || request->cbsize < kOneRadiateRequestSize)
        return kDetectInvalidParameter;
    // The size is tested before duplex is read, as a 120-byte record ends ahead of that word. With
    // cbsize 120 or duplex 0 the page is one-sided; 124 with duplex set counts as two-sided but is
    // refused below for being under 208.
    const bool duplex = request->cbsize >= kOneRadiateRequestSize + 4 && withDuplex(request)->duplex != 0;
    if (duplex) {
        if (request->cbsize < kOneRadiateDuplexRequestSize)
            return kDetectInvalidParameter;
        m_inner.reset(new (std::nothrow) CDetectSlantAndSize_OneRadiate_With_Duplex_Main);
    } else {
        // Kind 8 accepts only this exact size, so a longer one-sided record has its cbsize
        // rewritten, in the caller's request itself. The chain is then two deep: the kind 8 object
        // and, behind it, the engine adapter.
        request->cbsize = kOneRadiateRequestSize;
        m_inner.reset(new (std::nothrow) CDetectSlantAndSize_OneRadiate);
    }
    if (!m_inner)
        return kDetectNotEnoughMemory;
    // If this fails, m_inner stays set, so later calls still reach the inner detector instead of
    // answering 1 here.
    return m_inner->InitProc(image, request);
}
