/*
 * Filters a line-order colour image by treating its three colour planes as separate gray images.
 * Start builds one gray kernel per plane for the requested level, and runPlanes hands the same
 * step to each of them through a gray view of its plane. The three kernels are made and dropped
 * together, so testing one pointer tells whether the set exists. The line count and height of the
 * third plane are reported back for the whole image.
 */
#include "filters/KdiIp/EdgeFunc.h"
#include "filters/KdiIp/EdgeFuncFamily.h"

#include <iterator>
#include <memory>

namespace {

// The three kernels are allocated before the array is written, so a throwing allocation frees
// those already made and leaves the array as it was. The caller takes ownership and must have
// released the old pointers, which are overwritten here.
template <class R, class G, class B> void makePlanes(CEdgeFuncGray* planes[3]) {
    auto r = std::make_unique<R>();
    auto g = std::make_unique<G>();
    auto b = std::make_unique<B>();
    planes[0] = r.release();
    planes[1] = g.release();
    planes[2] = b.release();
}

// Plane kernels by level 1..5.
using PlaneMaker = void (*)(CEdgeFuncGray* planes[3]);
constexpr PlaneMaker kPlaneKernels[] = {
    makePlanes<CEdgeFuncR1, CEdgeFuncG1, CEdgeFuncB1>, makePlanes<CEdgeFuncR2, CEdgeFuncG2, CEdgeFuncB2>,
    makePlanes<CEdgeFuncR3, CEdgeFuncG3, CEdgeFuncB3>, makePlanes<CEdgeFuncR4, CEdgeFuncG4, CEdgeFuncB4>,
    makePlanes<CEdgeFuncR5, CEdgeFuncG5, CEdgeFuncB5>,
};

// Null passes because a last call may come without a source. The order must be exactly 1, with no
// other bit set.
bool isLineOrderColor(const tagKDIIMAGEINFO* info) {
    return info == nullptr || (info->lSpp == 3 && info->ulRGBOrder == 1);
}

} // namespace

// Level 1 maps to entry 0. For level 0 or 6 the answer is false and the array stays untouched.
bool createEdgePlaneKernels(uint32_t level, CEdgeFuncGray* planes[3]) {
    if (level < 1 || level > std::size(kPlaneKernels))
        return false;
    kPlaneKernels[level - 1](planes);
    return true;
}

CEdgeFuncColor::~CEdgeFuncColor() {
    releasePlanes();
}

void CEdgeFuncColor::releasePlanes() {
    // Nulling each pointer makes a repeated release harmless and tells Cont and Finish that the
    // set is gone.
    for (CEdgeFuncGray*& plane : m_planes) {
        delete plane;
        plane = nullptr;
    }
}

bool CEdgeFuncColor::createPlanes(uint32_t level) {
    releasePlanes();
    return createEdgePlaneKernels(level, m_planes);
}

int32_t CEdgeFuncColor::HeldLines() const {
    return m_planes[2] != nullptr ? m_planes[2]->HeldLines() : 0;
}

bool CEdgeFuncColor::Accepts(const tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src, int32_t extraLines,
                             const tagEDGEINFO& request) const {
    if (!isLineOrderColor(dst) || !isLineOrderColor(src))
        return false;
    // The third plane ends last in the block, so it bounds all three.
    const tagKDIIMAGEINFO d = KDIIMAGEINFO_Color2Gray(dst, 2);
    const tagKDIIMAGEINFO s = KDIIMAGEINFO_Color2Gray(src, 2);
    // Accepts is asked before the step runs, so on a first start there are no planes yet to give
    // the answer.
    if (m_planes[2] != nullptr)
        return m_planes[2]->Accepts(dst ? &d : nullptr, src ? &s : nullptr, extraLines, request);
    // The planes come at the start; only level 2 makes planes without a window.
    return edgeLinesFit(dst ? &d : nullptr, src ? &s : nullptr, request.ulLevel == 2 ? 0 : extraLines, 0, 0);
}

int CEdgeFuncColor::runPlanes(Op op, tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    tagKDIIMAGEINFO dv[3];
    tagKDIIMAGEINFO sv[3];
    tagEDGEINFO request[3];
    for (int p = 0; p < 3; ++p) {
        dv[p] = KDIIMAGEINFO_Color2Gray(dst, p);
        sv[p] = KDIIMAGEINFO_Color2Gray(src, p);
        // Each plane works on its own copy of the request, so a line count changed by one plane is
        // not taken as the start position of the next.
        request[p] = *info;
        tagKDIIMAGEINFO* s = src != nullptr ? &sv[p] : nullptr;
        switch (op) {
        case Op::Start:
            // A failed plane ends the run before info and dst are updated, although the planes
            // before it have already started.
            if (m_planes[p]->Start(&dv[p], s, &request[p]) == 0)
                return 0;
            break;
        case Op::Cont:
            m_planes[p]->Cont(&dv[p], s, &request[p]);
            break;
        case Op::Finish:
            m_planes[p]->Finish(&dv[p], s, &request[p]);
            break;
        }
    }
    info->lLines = request[2].lLines;
    lLines = info->lLines;
    if (dst != nullptr)
        dst->lHeight = dv[2].lHeight;
    return 1;
}

int CEdgeFuncColor::Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    if (dst == nullptr || src == nullptr || info == nullptr)
        return 0;
    // A new page (or a kernel without planes) picks its plane kernels by level;
    // the six parameters do not apply here.
    if ((info->lLines == 0 || m_planes[0] == nullptr) && !createPlanes(info->ulLevel))
        return 0;
    return runPlanes(Op::Start, dst, src, info);
}

void CEdgeFuncColor::Cont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    // A step without a start builds the planes late. With a level outside 1..5 it returns and
    // writes nothing.
    if (dst == nullptr || info == nullptr || (m_planes[0] == nullptr && !createPlanes(info->ulLevel)))
        return;
    runPlanes(Op::Cont, dst, src, info);
}

void CEdgeFuncColor::Finish(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    if (dst == nullptr || info == nullptr || (m_planes[0] == nullptr && !createPlanes(info->ulLevel)))
        return;
    runPlanes(Op::Finish, dst, src, info);
}
