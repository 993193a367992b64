/*
 * Turns edge requests into kernels and drives them through start, continue and finish. The handle
 * field of a request has two lives: first a small selector, then the pointer of the kernel that
 * CreateEdgeFuncHandle made from it. The three step calls share runHandle, which passes old-size
 * requests to the single-image interface and otherwise finds or creates the kernel, asks whether
 * the images fit and runs the step. EdgeFuncEx treats a whole image as a start and, when lines are
 * still owed, a finish.
 */
#include "filters/KdiIp/EdgeFunc.h"
#include "filters/KdiIp/EdgeFuncFamily.h"
#include "filters/KdiIp/EdgeFuncOld.h"
#include "frame/AnswerCode.h"
#include "frame/LastError.h"

#include <algorithm>
#include <new>

namespace {

// Parameters of a version-3 kernel whose request has a zero denominator.
constexpr EdgeLevelRule kV3Defaults{255, 1, 16, 192, 1, 32};

template <class T> CEdgeFunc* makeKernel() {
    // A failed allocation gives null instead of throwing, so callers see it the same way as an
    // unknown level.
    return new (std::nothrow) T;
}

// Levels have gaps, such as 10 to 1025, so the tables are searched by level and not indexed.
struct EdgeKernelEntry {
    uint32_t level;
    CEdgeFunc* (*make)();
};

// Kernels of selector 0 or 1 without parameters, by level.
constexpr EdgeKernelEntry kGrayKernels[] = {
    {1, makeKernel<CEdgeFunc1>},
    {2, makeKernel<CEdgeFunc2>},
    {3, makeKernel<CEdgeFunc3>},
    {4, makeKernel<CEdgeFunc4>},
    {5, makeKernel<CEdgeFunc5>},
    {6, makeKernel<CEdgeFunc6>},
    {7, makeKernel<CEdgeFunc7>},
    {8, makeKernel<CEdgeFunc8>},
    {9, makeKernel<CEdgeFunc9>},
    {10, makeKernel<CEdgeFuncA>},
    {1025, makeKernel<CEdgeFuncMS1>},
    {1026, makeKernel<CEdgeFuncMS2>},
    {1027, makeKernel<CEdgeFuncMS3>},
    {1028, makeKernel<CEdgeFuncMS4>},
    {1029, makeKernel<CEdgeFuncMS5>},
    {3073, makeKernel<CEdgeFuncMSforGray1>},
    {3074, makeKernel<CEdgeFuncMSforGray2>},
    {3075, makeKernel<CEdgeFuncMSforGray3>},
    {3076, makeKernel<CEdgeFuncMSforGray4>},
    {3077, makeKernel<CEdgeFuncMSforGray5>},
};

// Kernels of selector 5 (pixel-order colour) without parameters, by level.
constexpr EdgeKernelEntry kPixelColorKernels[] = {
    {1, makeKernel<CEdgeFuncColorRGB1>},     {2, makeKernel<CEdgeFuncColorRGB2>},
    {3, makeKernel<CEdgeFuncColorRGB3>},     {4, makeKernel<CEdgeFuncColorRGB4>},
    {5, makeKernel<CEdgeFuncColorRGB5>},     {513, makeKernel<CEdgeFuncColorV2RGB1>},
    {514, makeKernel<CEdgeFuncColorV2RGB2>}, {515, makeKernel<CEdgeFuncColorV2RGB3>},
    {516, makeKernel<CEdgeFuncColorV2RGB4>}, {517, makeKernel<CEdgeFuncColorV2RGB5>},
};

template <size_t N> CEdgeFunc* kernelByLevel(const EdgeKernelEntry (&table)[N], uint32_t level) {
    const auto it =
        std::find_if(table, table + N, [level](const EdgeKernelEntry& e) { return e.level == level; });
    return it == table + N ? nullptr : it->make();
}

bool isOldForm(const tagEDGEINFO* info) {
    return info != nullptr && info->ulSize == kEdgeInfoOldSize;
}

// Longer requests pass too. A size that matches neither form is refused with -1 by the step calls.
bool isHandleForm(const tagEDGEINFO* info) {
    return info != nullptr && info->ulSize >= kEdgeInfoPlainSize;
}

// The live kernel of the request, created from its selector when it has none.
CEdgeFunc* kernelOf(tagEDGEINFO* info, const tagKDIIMAGEINFO* src) {
    // A null handle takes its selector from the samples per pixel of the source, with negative
    // counts read as 0. Without a source it stays null and is read as selector value 0.
    if (info->hEdgeFunc == nullptr && src != nullptr)
        info->hEdgeFunc = edgeSelector(static_cast<uintptr_t>(std::max(0, src->lSpp)));
    // The cast below needs a live kernel or null, and CreateEdgeFuncHandle leaves one of the two
    // in the field.
    if (!EdgeFuncIsLive(info->hEdgeFunc))
        CreateEdgeFuncHandle(info);
    return static_cast<CEdgeFunc*>(info->hEdgeFunc);
}

// The kernel ready for a call writing the source's lines plus extraLines, or
// null (last error 87) when the images do not fit it.
CEdgeFunc* readyKernel(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info, int32_t extraLines) {
    // Creation comes before the fit test, so a refused image still leaves the new kernel in the
    // request.
    CEdgeFunc* kernel = kernelOf(info, src);
    if (kernel == nullptr)
        return nullptr;
    if (!kernel->Accepts(dst, src, extraLines, *info)) {
        IpSetLastError(kLastErrorInvalidParameter);
        return nullptr;
    }
    return kernel;
}

} // namespace

EdgeLevelRule edgeV3Rule(const tagEDGEINFO& info) {
    // One zero denominator discards the six parameters together, not just its own step. The
    // defaults turn 256 into 256/16 = 16, 200 into 200/32 = 6 and 192 into 0.
    if (info.lDenominator1 == 0 || info.lDenominator2 == 0)
        return kV3Defaults;
    return EdgeLevelRule{info.lThreshold1, info.lNumerator1, info.lDenominator1,
                         info.lThreshold2, info.lNumerator2, info.lDenominator2};
}

CEdgeFuncV3::CEdgeFuncV3(const tagEDGEINFO& info) : CEdgeFuncOn(edgeV3Rule(info)) {}

void* CreateEdgeFuncHandle(tagEDGEINFO* info) {
    if (!isHandleForm(info))
        return nullptr;
    // A live handle is returned as it is, so a repeated call makes no second kernel and a changed
    // level has no effect here.
    if (EdgeFuncIsLive(info->hEdgeFunc))
        return info->hEdgeFunc;
    // Parameters replace the level lookup for gray and pixel-order colour. The line-order kernel
    // is made the same way with or without them.
    const bool parameters = UseParameter(info);
    CEdgeFunc* kernel = nullptr;
    // A value that is neither a selector nor a live kernel gives no kernel.
    switch (reinterpret_cast<uintptr_t>(info->hEdgeFunc)) {
    case kEdgeSelectorLineColor:
        kernel = makeKernel<CEdgeFuncColor>();
        break;
    case kEdgeSelectorPixelColor:
        kernel = parameters ? new (std::nothrow) CEdgeFuncColorV3RGB(*info)
                            : kernelByLevel(kPixelColorKernels, info->ulLevel);
        break;
    case kEdgeSelectorGray0:
    case kEdgeSelectorGray1:
        kernel =
            parameters ? new (std::nothrow) CEdgeFuncV3(*info) : kernelByLevel(kGrayKernels, info->ulLevel);
        break;
    default:
        break;
    }
    // A kernel that could not be handed out would not count as live later and could not be
    // released through the request, so it is deleted at once.
    if (kernel != nullptr && !EdgeFuncHandOut(kernel)) {
        delete kernel;
        kernel = nullptr;
        IpSetLastError(kKdiNotEnoughMemory);
    }
    // Stored as a CEdgeFunc pointer, the type to which the later casts from void* return. On
    // failure null is stored, which also wipes the selector.
    info->hEdgeFunc = kernel;
    return kernel;
}

void ReleaseEdgeFuncHandle(tagEDGEINFO* info) {
    IpSetLastError(0);
    if (!isHandleForm(info))
        return;
    // A selector or an already released pointer is not taken back and so is not deleted.
    if (EdgeFuncTakeBack(info->hEdgeFunc))
        delete static_cast<CEdgeFunc*>(info->hEdgeFunc);
    info->hEdgeFunc = nullptr;
}

namespace {

enum class HandleOp { Start, Cont, Finish };

// A kernel that ran out of memory part-way keeps its handle in the request,
// for the caller to release.
int failedEntry(int code) {
    IpSetLastError(code);
    return -1;
}

int runHandle(HandleOp op, tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    // Cleared first, so an error read after the call belongs to this call and not to an earlier
    // one.
    IpSetLastError(0);
    if (isOldForm(info)) {
        if (op == HandleOp::Start)
            oldEdgeFuncStart(dst, src, info);
        else if (op == HandleOp::Cont)
            oldEdgeFuncCont(dst, src, info);
        else
            oldEdgeFuncFinish(dst, src, info);
        return 0;
    }
    if (!isHandleForm(info))
        return -1;
    // The last call writes the held line after the source's lines.
    CEdgeFunc* kernel = readyKernel(dst, src, info, op == HandleOp::Finish ? 1 : 0);
    if (kernel == nullptr)
        return -1;
    if (op == HandleOp::Start) {
        kernel->Start(dst, src, info);
    } else if (op == HandleOp::Cont) {
        kernel->Cont(dst, src, info);
    } else {
        kernel->Finish(dst, src, info);
        // Finish ends the life of the kernel and nulls the handle. A finish refused above returns
        // earlier, so its kernel stays live for another try or an explicit release.
        ReleaseEdgeFuncHandle(info);
    }
    return 0;
}

} // namespace

int EdgeFuncStartEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    // answerCode receives failedEntry as its failure answer: the code goes into the last error and
    // the caller gets -1.
    return Kdi::Rasto::answerCode([&] { return runHandle(HandleOp::Start, dst, src, info); }, failedEntry);
}

int EdgeFuncContEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    return Kdi::Rasto::answerCode([&] { return runHandle(HandleOp::Cont, dst, src, info); }, failedEntry);
}

int EdgeFuncFinishEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    return Kdi::Rasto::answerCode([&] { return runHandle(HandleOp::Finish, dst, src, info); }, failedEntry);
}

int EdgeFuncEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info) {
    IpSetLastError(0);
    if (isOldForm(info) && dst == nullptr && src == nullptr) {
        info->ulLevel = 1;
        info->lLines = 0;
        return 0;
    }
    if (!isOldForm(info) && !isHandleForm(info))
        return -1;
    if (dst == nullptr || src == nullptr)
        return -1;
    // The start step reports its written lines in the height of its image, so it gets a copy and
    // dst keeps the full height for the band below.
    tagKDIIMAGEINFO work = *dst;
    // A kernel that cannot start leaves the image as it was; one that ran
    // out of memory leaves it part-done, which is no result.
    if (EdgeFuncStartEx(&work, src, info) != 0 && IpGetLastError() == kKdiNotEnoughMemory)
        return -1;
    const int32_t n = src->lHeight;
    const int32_t k = work.lHeight;
    if (k < n) {
        tagKDIIMAGEINFO rest = GetBand(*dst, k, std::min(n, dst->lHeight) - k);
        if (EdgeFuncFinishEx(&rest, nullptr, info) != 0 && IpGetLastError() == kKdiNotEnoughMemory)
            return -1;
    }
    dst->lHeight = n;
    return 0;
}
