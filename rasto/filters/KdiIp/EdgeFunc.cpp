/*
 * Runs edge kernels over 8-bit image lines, a page at once or in bands. Start gives a page's first
 * two lines to operations of their own and passes the rest to Cont; Finish takes any last lines
 * and then writes the line still held. Window kernels keep three lines in a ring and bend each
 * response through a level table, so their output trails the input by one line. The kernel's
 * lLines ties the calls together: 0 opens a page, and from 2 on Cont works line by line. A
 * mutex-guarded set records which kernels are out as handles.
 */
#include "filters/KdiIp/EdgeFunc.h"

#include "filters/KdiIp/EdgeWindow.h"
#include "frame/KdiImageLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// Kernels handed out as handles; a handle that is not here is never used as
// an object.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::unordered_set<const void*>& registry() {
    static std::unordered_set<const void*> live;
    return live;
}

int64_t lineBytes(const tagKDIIMAGEINFO& info) {
    return Kdi::Rasto::kdiPlanes(info) * info.lSync;
}

// Line-order images are worked one plane at a time, so a line counts lWidth samples: 100 pixels of
// 3 samples give 100 here, but 300 in pixel order.
int32_t lineSamples(const tagKDIIMAGEINFO& info) {
    return info.ulRGBOrder == 1 ? info.lWidth : info.lWidth * info.lSpp;
}

unsigned char* lineAt(const tagKDIIMAGEINFO* info, int32_t y) {
    return Kdi::Rasto::kdiLine(*info, y, 0);
}

// 8-bit lines of the given samples, and lines [0, lines) inside the block.
bool holdsLines(const tagKDIIMAGEINFO& info, int32_t samples, int32_t lines) {
    if (info.lBps != 8 || (info.lSpp != 1 && info.lSpp != 3) || info.ulRGBOrder > 1)
        return false;
    if (lineSamples(info) != samples || info.lSync < (info.ulRGBOrder == 1 ? info.lWidth : samples))
        return false;
    if (lines <= 0)
        return true;
    // The last line needs only its samples, not its full pitch. The view of plane 2 in a two-line
    // image with 100-byte rows has 600 - 200 = 400 bytes left, exactly 300 + 100.
    return info.pImg != nullptr && int64_t(lines - 1) * lineBytes(info) + samples <= int64_t(info.tImageSize);
}

} // namespace

// Reads dst->lHeight as the room available, so it must run before Start, which overwrites that
// field with the number of lines written. Without a source the width comes from dst.
bool edgeLinesFit(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t extraLines,
                  int32_t heldLines, int32_t expectedSamples) {
    if (dst == nullptr)
        return false;
    const int32_t samples = lineSamples(src != nullptr ? *src : *dst);
    if (samples <= 0 || (expectedSamples != 0 && samples != expectedSamples))
        return false;
    const int32_t srcLines = src != nullptr ? std::max(0, src->lHeight) : 0;
    if (src != nullptr && !holdsLines(*src, samples, srcLines))
        return false;
    // An empty call still needs room when a line is held: no source lines, one held and one extra
    // make 1. With nothing held and nothing coming in, no room is asked for.
    const int32_t written = srcLines + (srcLines > 0 || heldLines > 0 ? extraLines : 0);
    return dst->lHeight >= written && holdsLines(*dst, samples, written);
}

bool UseParameter(const tagEDGEINFO* info) {
    // The size is tested before the flag is read, because shorter forms of the request do not
    // carry that field.
    return info != nullptr && info->ulSize > 43 && info->bUseParameter != 0;
}

// Compares p as an address and never dereferences it, so a selector such as 3 can be asked about
// too.
bool EdgeFuncIsLive(const void* p) {
    if (p == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(registryMutex());
    return registry().count(p) != 0;
}

bool EdgeFuncHandOut(const CEdgeFunc* kernel) {
    if (kernel == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(registryMutex());
    try {
        registry().insert(kernel);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Lookup and removal happen under one lock, so when two threads take back the same kernel only one
// gets true and may delete it.
bool EdgeFuncTakeBack(const void* p) {
    if (p == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(registryMutex());
    return registry().erase(p) != 0;
}

// The band shares the pixels of the original and owns nothing. The count is cut at the image's
// end: lines from 8 with count 5 in a 10-line image give 2, and a start past the end gives 0.
tagKDIIMAGEINFO GetBand(const tagKDIIMAGEINFO& info, int32_t first, int32_t count) {
    tagKDIIMAGEINFO band = info;
    band.lXpos = 0;
    band.lYpos = 0;
    band.lHeight = std::max(0, std::min(info.lHeight - first, count));
    if (band.pImg != nullptr)
        band.pImg += int64_t(first) * lineBytes(info);
    band.tImageSize = static_cast<uint32_t>(band.lHeight * lineBytes(info));
    return band;
}

tagKDIIMAGEINFO KDIIMAGEINFO_Color2Gray(const tagKDIIMAGEINFO* info, int plane) {
    if (info == nullptr)
        return tagKDIIMAGEINFO{};
    tagKDIIMAGEINFO view = *info;
    // Tripling the pitch makes each step skip the other two planes. With 100-byte rows, plane 1
    // starts at byte 100 and its next line is at 400.
    view.lSync = info->lSync * 3;
    view.lSpp = 1;
    view.ulRGBOrder = 0;
    if (view.pImg != nullptr)
        view.pImg += int64_t(plane) * info->lSync;
    const int64_t size = int64_t(info->tImageSize) - int64_t(plane) * info->lSync;
    view.tImageSize = static_cast<uint32_t>(std::max<int64_t>(0, size));
    return view;
}

// --- CEdgeFunc ---------------------------------------------------------------

CEdgeFunc::CEdgeFunc() : tagEDGEINFO{} {}

CEdgeFunc::~CEdgeFunc() {
    // Drops the entry however the kernel is destroyed, and does nothing if it was already taken
    // back. The registry mutex is not recursive, so no kernel may be destroyed while it is held.
    EdgeFuncTakeBack(this);
}

int CEdgeFunc::Start(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagEDGEINFO*) {
    return 0;
}

void CEdgeFunc::Finish(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagEDGEINFO*) {}

void CEdgeFunc::Cont(tagKDIIMAGEINFO*, tagKDIIMAGEINFO*, tagEDGEINFO*) {}

bool CEdgeFunc::Accepts(const tagKDIIMAGEINFO*, const tagKDIIMAGEINFO*, int32_t, const tagEDGEINFO&) const {
    return true;
}

// --- CEdgeFuncGray: the line protocol ---------------------------------------

CEdgeFuncGray::~CEdgeFuncGray() = default;

void CEdgeFuncGray::Init() {
    m_pNext = m_pCur = m_pPrev = nullptr;
    m_levelAlloc.clear();
    m_pLevel = nullptr;
    m_lineBuffer.clear();
    m_bHolding = m_bHaveAbove = false;
}

// Refilling may move the storage, so line pointers from an earlier call are invalid until
// NewBuffer sets them again.
unsigned char* CEdgeFuncGray::GetBuffer(int32_t size) {
    m_lineBuffer.assign(static_cast<size_t>(std::max(0, size)), 0);
    return m_lineBuffer.data();
}

void CEdgeFuncGray::NewBuffer(unsigned char* buffer, int32_t lineSize) {
    if (UseLineBuffer() == 0)
        return;
    m_pNext = buffer;
    m_pCur = buffer + lineSize;
    m_pPrev = buffer + 2 * lineSize;
}

int32_t CEdgeFuncGray::DelayLineNum() const {
    return std::max(0, UseLineBuffer() - 1);
}

// Replaces the kernel's own record, lLines included, so the caller's count decides whether Start
// opens a new page. A request below the parameter size leaves the kernel's parameter fields as
// they were.
void CEdgeFuncGray::SetInfo(const tagEDGEINFO* info) {
    if (info == nullptr)
        return;
    const size_t bytes = std::min<size_t>(
        info->ulSize >= kEdgeInfoParamSize ? sizeof(tagEDGEINFO) : offsetof(tagEDGEINFO, bUseParameter),
        sizeof(tagEDGEINFO));
    std::memmove(static_cast<tagEDGEINFO*>(this), info, bytes);
}

int CEdgeFuncGray::LineStart1(unsigned char* out, const unsigned char* in, int32_t) {
    // Uses m_lSamples rather than the width, since a pixel-order colour line has three samples a
    // pixel. Working in place needs no copy.
    if (out != in)
        std::memmove(out, in, static_cast<size_t>(m_lSamples));
    return 1;
}

int CEdgeFuncGray::LineStart2(unsigned char* out, const unsigned char* in, int32_t width) {
    return LineStart1(out, in, width);
}

int CEdgeFuncGray::LineCont(unsigned char* out, const unsigned char* in, int32_t width) {
    return LineStart1(out, in, width);
}

int CEdgeFuncGray::LineFinish(unsigned char*, const unsigned char*, int32_t) {
    return 0;
}

bool CEdgeFuncGray::Accepts(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t extraLines,
                            const tagEDGEINFO& request) const {
    // Later lines of a page must be as wide as the lines the kernel holds;
    // only a kernel with a window writes a held line at the end.
    const int32_t samples = request.lLines != 0 ? m_lSamples : 0;
    return edgeLinesFit(dst, src, UseLineBuffer() != 0 ? extraLines : 0, HeldLines(), samples);
}

int CEdgeFuncGray::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    if (dst == nullptr || src == nullptr || info == nullptr)
        return 0;
    const int32_t n = std::max(0, src->lHeight);
    SetInfo(info);
    dst->lHeight = n;
    int32_t in = 0;
    int32_t out = 0;
    // The first two lines of a page have line operations of their own.
    const auto startLine = [&](int (CEdgeFuncGray::*line)(unsigned char*, const unsigned char*, int32_t)) {
        // A result of 0 means the line was taken but held back, so the output gets one line fewer
        // and the next input writes to the same output line.
        if ((this->*line)(lineAt(dst, out), lineAt(src, in), src->lWidth) == 0)
            --dst->lHeight;
        else
            ++out;
        ++in;
    };
    if (n > 0 && lLines == 0) {
        m_lSamples = lineSamples(*src);
        m_bHolding = m_bHaveAbove = false;
        if (UseLineBuffer() != 0)
            NewBuffer(GetBuffer(UseLineBuffer() * m_lSamples), m_lSamples);
        if (!MakeLevelTable())
            return 0;
        lLines = 1;
        startLine(&CEdgeFuncGray::LineStart1);
    }
    // Also reached by a later call when the page's first call brought just one line.
    if (in < n && lLines == 1) {
        lLines = 2;
        startLine(&CEdgeFuncGray::LineStart2);
    }
    // When no lines remain for Cont, this is the only place the caller's count is updated.
    info->lLines = lLines;
    if (in < n)
        takeLines(dst, src, info, in, out);
    return 1;
}

void CEdgeFuncGray::takeLines(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info, int32_t from,
                              int32_t outFrom) {
    // Cont numbers source and output lines from 0, so both must be cut to what remains. It writes
    // its line count into the local band, which keeps the height Start worked out for dst.
    tagKDIIMAGEINFO d = GetBand(*dst, outFrom, dst->lHeight - outFrom);
    tagKDIIMAGEINFO s = GetBand(*src, from, src->lHeight - from);
    Cont(&d, &s, info);
}

void CEdgeFuncGray::Cont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    if (dst == nullptr || src == nullptr || info == nullptr)
        return;
    // Fewer than two lines taken means the opening line operations are still due, and Start runs
    // them.
    if (lLines < 2) {
        Start(dst, src, info);
        return;
    }
    const int32_t n = std::max(0, src->lHeight);
    for (int32_t i = 0; i < n; ++i)
        LineCont(lineAt(dst, i), lineAt(src, i), src->lWidth);
    dst->lHeight = n;
    lLines += n;
    info->lLines = lLines;
}

void CEdgeFuncGray::Finish(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    if (dst == nullptr)
        return;
    if (src == nullptr || src->lHeight <= 0 || src->pImg == nullptr) {
        LineFinish(dst->pImg, nullptr, dst->lWidth);
        return;
    }
    tagKDIIMAGEINFO copy = *dst;
    Cont(&copy, src, info);
    LineFinish(lineAt(dst, copy.lHeight), nullptr, dst->lWidth);
}

// --- CEdgeFuncOn: the 3-line window -----------------------------------------

namespace {
// L(i) = i.
constexpr EdgeLevelRule kIdentityRule{kEdgeAlways, 1, 1, kEdgeNoStep, 0, 1};
} // namespace

CEdgeFuncOn::CEdgeFuncOn() : m_rule(kIdentityRule) {}

CEdgeFuncOn::CEdgeFuncOn(const EdgeLevelRule& rule) : m_rule(rule) {}

// Built when a page starts rather than in the constructor, because LevelRange is virtual and a
// base constructor would get 1024 instead of the 4096 of CEdgeFuncMS. m_pLevel points to the
// middle of the table, so negative responses index it directly.
bool CEdgeFuncOn::MakeLevelTable() {
    const int32_t range = LevelRange();
    m_levelAlloc.assign(static_cast<size_t>(2 * range), 0);
    m_pLevel = m_levelAlloc.data() + range;
    fillEdgeLevelTable(m_rule, m_pLevel, range);
    m_bSimd = edgeSimdSteps(m_rule, m_simd);
    return true;
}

void CEdgeFuncOn::WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                            const unsigned char* below) const {
    edgeRow3x3(out, above, cur, below, m_lSamples, 1, false, m_pLevel, m_bSimd ? &m_simd : nullptr);
}

int CEdgeFuncOn::LineStart1(unsigned char*, const unsigned char* in, int32_t) {
    if (m_pCur == nullptr)
        return 0;
    std::memcpy(m_pCur, in, static_cast<size_t>(m_lSamples));
    m_bHolding = true;
    // Keeps the previous page's last lines out of this page's first window.
    m_bHaveAbove = false;
    return 0;
}

// For lines A, B, C: A is only held, B writes the row of A with nothing above, and C writes the
// row of B between A and C. Only the slot pointers rotate. The input is copied before the output
// is written, so both may be the same line.
int CEdgeFuncOn::takeAndWrite(unsigned char* out, const unsigned char* in) {
    if (m_pNext == nullptr)
        return 1;
    if (!m_bHolding)
        return LineStart1(out, in, 0);
    std::memcpy(m_pNext, in, static_cast<size_t>(m_lSamples));
    WindowRow(out, m_bHaveAbove ? m_pPrev : nullptr, m_pCur, m_pNext);
    // previous <- current <- next <- the free slot
    unsigned char* freed = m_pPrev;
    m_pPrev = m_pCur;
    m_pCur = m_pNext;
    m_pNext = freed;
    m_bHaveAbove = true;
    return 1;
}

int CEdgeFuncOn::LineStart2(unsigned char* out, const unsigned char* in, int32_t) {
    return takeAndWrite(out, in);
}

int CEdgeFuncOn::LineCont(unsigned char* out, const unsigned char* in, int32_t) {
    return takeAndWrite(out, in);
}

int CEdgeFuncOn::LineFinish(unsigned char* out, const unsigned char*, int32_t) {
    if (!m_bHolding || m_pCur == nullptr)
        return 0;
    WindowRow(out, m_bHaveAbove ? m_pPrev : nullptr, m_pCur, nullptr);
    // A second finish then writes nothing, and HeldLines reports 0.
    m_bHolding = false;
    return 1;
}

void CEdgeFuncMS::WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                            const unsigned char* below) const {
    edgeRow5x3(out, above, cur, below, m_lSamples, m_pLevel);
}

void CEdgeFuncColorRGB::WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                                  const unsigned char* below) const {
    // The step of 3 compares each sample with the same channel of the neighbouring pixels.
    edgeRow3x3(out, above, cur, below, m_lSamples, 3, false, m_pLevel, m_bSimd ? &m_simd : nullptr);
}

namespace {
// i/8 when |i| > 192.
constexpr EdgeLevelRule kAveRule{192, 1, 8, kEdgeNoStep, 0, 1};
} // namespace

// Under this rule a response of 200 gives 25, while 192 and below give 0, so small differences
// leave no trace.
CEdgeFuncColorRGBAve::CEdgeFuncColorRGBAve() : CEdgeFuncOn(kAveRule) {}

void CEdgeFuncColorRGBAve::WindowRow(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                                     const unsigned char* below) const {
    // Passes no SIMD steps even when MakeLevelTable found some, so the row is worked from the
    // level table.
    edgeRow3x3(out, above, cur, below, m_lSamples, 3, true, m_pLevel, nullptr);
}
