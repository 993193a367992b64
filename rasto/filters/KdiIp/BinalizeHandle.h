// Plain-function interface of the binarisers: a size-tagged request record
// names the kind, carries the slices and line count from band to band and,
// in its 24-byte form, owns the binariser object.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/RastoExport.h"

#include <cstdint>

class CBFunc;

// Version tags of the request record.
inline constexpr uint32_t kBinFuncInfoSize = 24;
inline constexpr uint32_t kBinFuncInfoOldSize = 20; // no hBinalize

// Binarisation kinds (lMethod).
enum BinalizeMethod : int32_t {
    kBinSlice = 0,
    kBinErrorDiffusion = 1,
    kBinASC = 2,
    kBinLineAE = 3,
    kBinToMonoChrome = 4,
    kBinMedian = 5,
    kBinLumeno = 6,
    kBinAdaptRegion = 8,
    kBinExtractEdge = 10,
    kBinDouble = 11,
    kBinDoubleLinear = 12,
    kBinDoubleCubic = 13,
};

struct tagBINFUNCINFO {
    uint32_t ulSize;
    int32_t lMethod;
    int32_t lSliceLevel;    // slice of a page's first line
    int32_t lCurSliceLevel; // slice of the following lines; written back after every call
    int32_t lLineCount;     // lines of the page done; 0 starts a page
    CBFunc* hBinalize;      // 24-byte form only; released with ReleaseBinalizeHandle
};

// The binariser in info->hBinalize, made on first use; null for a kind
// without a binariser, no memory, or a record that is not 24 bytes.
CBFunc* CreateBinalizeHandle(tagBINFUNCINFO* info);
// Binarises src's lHeight lines from its lYpos into dst from its lYpos.
// -1 for a refused record, a kind without a binariser or a null image; else
// 0, also when the binariser refused the images or failed, which the
// last-error word then tells.
int BinalizeRectEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info);
// One line through the process-wide binariser of kinds 0 to 6.
int BinalizeLineEx(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagBINFUNCINFO* info);
void ReleaseBinalizeHandle(tagBINFUNCINFO* info);

extern "C" RASTO_API int32_t BrightnessToSlicelevel(unsigned int brightness);

// Process-wide binarisers of the old interface, indexed by kind 0 to 6; the
// eighth entry is empty.
extern CBFunc* const BFunc[8];
