/*
 * Carries out binarisation requests: the kind in lMethod picks a binariser object, and that
 * object's Rect or Line does the pixel work. A 24-byte record keeps its own object in hBinalize,
 * made on the first band and reused until it is released, while a 20-byte record and the line call
 * go to process-wide objects. Each entry point first clears the last-error word, and short memory
 * is reported there. A separate compile-time table turns a brightness into a slice.
 */
#include "filters/KdiIp/BinalizeHandle.h"

#include "filters/KdiIp/cbfunc.h"
#include "filters/KdiIp/cbfunc_adaptregion.h"
#include "filters/KdiIp/cbfunc_color.h"
#include "filters/KdiIp/cbfunc_double.h"
#include "filters/KdiIp/cbfunc_ed.h"
#include "filters/KdiIp/cbfunc_extractedge.h"
#include "filters/KdiIp/cbfunc_median.h"
#include "frame/LastError.h"

#include <array>
#include <new>

namespace {

// round(35 + 97 i / 128) up to 128 and round(132 + 113 (i - 128) / 127)
// above, halves rounded up.
constexpr std::array<int32_t, 256> MakeBr2th() {
    std::array<int32_t, 256> t{};
    // Numerator and denominator are doubled and half the denominator is added, so integer division
    // rounds: i = 1 gives (8960 + 194 + 128) / 256 = 36 for 35.76.
    for (int32_t i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = i <= 128 ? (2 * 35 * 128 + 2 * 97 * i + 128) / 256
                                             : (2 * 132 * 127 + 2 * 113 * (i - 128) + 127) / 254;
    return t;
}

constexpr std::array<int32_t, 256> br2th = MakeBr2th();
static_assert(br2th[0] == 35 && br2th[128] == 132 && br2th[254] == 244 && br2th[255] == 245);

// Slices of a record reset by the old interface.
constexpr int32_t kResetSlice = 128;
// Bounds the index into BFunc, so kinds from 7 up are refused before the table is read.
constexpr int32_t kOldKinds = 7;

// These objects have static storage. Their addresses must not be put into hBinalize, because
// ReleaseBinalizeHandle deletes what it finds there.
CBFunc BFuncObject;
CBFuncED BFuncEDObject;
CBFuncASC BFuncASCObject;
CBFuncLineAE BFuncLineAEObject;
CBFuncToMonoChrome BFuncToMonoChrome;
CBFuncMedian BFuncMedianObject;
CBFuncLumeno BFuncLumeno;

// The nothrow form gives null when the object itself finds no memory, but a constructor can still
// throw, so the caller needs its catch as well.
CBFunc* NewBinariser(int32_t method) {
    switch (method) {
    case kBinSlice:
        return new (std::nothrow) CBFunc;
    case kBinErrorDiffusion:
        return new (std::nothrow) CBFuncED;
    case kBinASC:
        return new (std::nothrow) CBFuncASC;
    case kBinLineAE:
        return new (std::nothrow) CBFuncLineAE;
    case kBinToMonoChrome:
        return new (std::nothrow) CBFuncToMonoChrome;
    case kBinMedian:
        return new (std::nothrow) CBFuncMedian;
    case kBinLumeno:
        return new (std::nothrow) CBFuncLumeno;
    case kBinAdaptRegion:
        return new (std::nothrow) CBFuncAdaptRegion;
    case kBinExtractEdge:
        return new (std::nothrow) CBFuncExtractEdge;
    case kBinDouble:
        return new (std::nothrow) CBFuncDouble;
    case kBinDoubleLinear:
        return new (std::nothrow) CBFuncDouble_Linear;
    case kBinDoubleCubic:
        return new (std::nothrow) CBFuncDouble_Cubic;
    default:
        return nullptr;
    }
}

CBFunc* StaticBinariser(int32_t method) {
    return method >= 0 && method < kOldKinds ? BFunc[method] : nullptr;
}

// Runs a band through a binariser; no exception leaves the library.
int RunBand(CBFunc* bin, tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    try {
        bin->Rect(dst, src, info);
        return 0;
    } catch (const std::bad_alloc&) {
        IpSetLastError(kKdiNotEnoughMemory);
        return -1;
    }
}

} // namespace

CBFunc* const BFunc[8] = {&BFuncObject,       &BFuncEDObject,     &BFuncASCObject, &BFuncLineAEObject,
                          &BFuncToMonoChrome, &BFuncMedianObject, &BFuncLumeno,    nullptr};

CBFunc* CreateBinalizeHandle(tagBINFUNCINFO* info) {
    IpSetLastError(0);
    if (info == nullptr || info->ulSize != kBinFuncInfoSize)
        return nullptr;
    // An object already present is returned even if lMethod has changed since. To switch kinds,
    // release the handle first.
    if (info->hBinalize == nullptr) {
        // A constructor's own buffers may fail too; that is short memory as well.
        try {
            info->hBinalize = NewBinariser(info->lMethod);
        } catch (const std::bad_alloc&) {
            info->hBinalize = nullptr;
        }
    }
    return info->hBinalize;
}

int BinalizeRectEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    IpSetLastError(0);
    if (info == nullptr)
        return -1;
    if (info->ulSize == kBinFuncInfoOldSize) {
        // A 20-byte record with both images null is a reset: it prepares the record for a new page
        // and touches no binariser. A single null image is refused below.
        if (dst == nullptr && src == nullptr) {
            info->lMethod = kBinSlice;
            info->lSliceLevel = kResetSlice;
            info->lCurSliceLevel = kResetSlice;
            info->lLineCount = 0;
            return 0;
        }
        CBFunc* bin = StaticBinariser(info->lMethod);
        if (bin == nullptr || dst == nullptr || src == nullptr)
            return -1;
        return RunBand(bin, dst, src, info);
    }
    if (info->ulSize != kBinFuncInfoSize || dst == nullptr || src == nullptr)
        return -1;
    CBFunc* bin = info->hBinalize != nullptr ? info->hBinalize : CreateBinalizeHandle(info);
    if (bin == nullptr)
        return -1;
    return RunBand(bin, dst, src, info);
}

int BinalizeLineEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info) {
    IpSetLastError(0);
    // The line call wants the newer record size yet does not use hBinalize; kinds above 6
    // therefore fail here although BinalizeRectEx accepts some of them.
    if (info == nullptr || info->ulSize < kBinFuncInfoSize)
        return -1;
    CBFunc* bin = StaticBinariser(info->lMethod);
    if (bin == nullptr)
        return -1;
    try {
        // Line reports success as non-zero, the opposite of the 0 answered here.
        return bin->Line(dst, src, info) != 0 ? 0 : -1;
    } catch (const std::bad_alloc&) {
        IpSetLastError(kKdiNotEnoughMemory);
        return -1;
    }
}

void ReleaseBinalizeHandle(tagBINFUNCINFO* info) {
    IpSetLastError(0);
    // The size is tested before hBinalize is read, since the 20-byte record ends in front of that
    // field.
    if (info == nullptr || info->ulSize < kBinFuncInfoSize || info->hBinalize == nullptr)
        return;
    delete info->hBinalize;
    // With the field cleared, a second release does nothing and the next band makes a new object.
    info->hBinalize = nullptr;
}

extern "C" int32_t BrightnessToSlicelevel(unsigned int brightness) {
    IpSetLastError(0);
    // The last entry is never handed out: 255 answers -1.
    return brightness <= 254 ? br2th[brightness] : -1;
}
