// The library's page pipeline as the data source calls it: page filters
// (whole page, or first, middle and last band), the single stages, the
// calibration steps and a few settings, all acting on one pipeline object
// made when the library is loaded.
//
// A filter call that answers 0 moves the input image's pixels into the output
// image and leaves the input empty; any other answer leaves both images as
// they were. The calls share one unlocked pipeline and must not overlap.
#pragma once

#include "filters/BinIPFilter.h"
#include "filters/DropOutColor.h"
#include "filters/EmphasisColor.h"
#include "filters/EraseBackPage.h"
#include "filters/GRC.h"
#include "filters/RastoQXTamrin/EmphasisEdge.h"
#include "filters/RastoQXTamrin/GrayToBinary.h"
#include "frame/Img.h"
#include "frame/RastoExport.h"
#include "pipeline/AdjustInfo.h"
#include "pipeline/FilterInfo.h"
#include "pipeline/NormalFilterInfo.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

// Page filters; result codes 0 done, 1 not handled, 2 bad parameter, 3 out
// of memory, 4 wrong state, 5 settings that cannot be combined.
RASTO_API int FilterSimplex(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
RASTO_API int FilterSimplexFirst(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
RASTO_API int FilterSimplexMiddle(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
RASTO_API int FilterSimplexLast(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
// One two-sided raw stream in; the finished front and back sides out.
RASTO_API int FilterDuplex(CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info);
RASTO_API int FilterDuplexFirst(CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info);
RASTO_API int FilterDuplexMiddle(CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info);
RASTO_API int FilterDuplexLast(CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info);
// Front and back given as two images (inBack is emptied on success too).
RASTO_API int FilterDuplex(CImg& outFront, CImg& outBack, CImg& in, CImg& inBack, tagFILTERDUPLEXINFO* info);

// Only the normal chain (front or back settings), or only the folio chain, on a whole image.
RASTO_API int NormalFilterSimplex(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info, bool front);
RASTO_API int NormalFilterFolio(CImg& out, CImg& in, tagFILTERDUPLEXINFO* info);

// The same page filters on a pipeline object of createRasto instead of the library's own.
RASTO_API void* createRasto();
RASTO_API void deleteRasto(void* rasto);
RASTO_API int FilterSimplex(void* rasto, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
RASTO_API int FilterSimplexFirst(void* rasto, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
RASTO_API int FilterSimplexMiddle(void* rasto, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
RASTO_API int FilterSimplexLast(void* rasto, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
RASTO_API int FilterDuplex(void* rasto, CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info);
RASTO_API int FilterDuplexFirst(void* rasto, CImg& outFront, CImg& outBack, CImg& in,
                                tagFILTERDUPLEXINFO* info);
RASTO_API int FilterDuplexMiddle(void* rasto, CImg& outFront, CImg& outBack, CImg& in,
                                 tagFILTERDUPLEXINFO* info);
RASTO_API int FilterDuplexLast(void* rasto, CImg& outFront, CImg& outBack, CImg& in,
                               tagFILTERDUPLEXINFO* info);

// One stage of the normal chain on a whole image, changed in place.
RASTO_API int DropOutColor(CImg& image, tagDROPOUTCOLORINFO* info);
RASTO_API int EmphasisColor(CImg& image, tagEMPHASISCOLORINFO* info);
RASTO_API int EraseBackPage(CImg& image, tagERASEBACKPAGEINFO* info);
RASTO_API int ColorToGray(CImg& image);
// errorDiffusion: the curve of a binary page is built for error diffusion.
RASTO_API int GRC(CImg& image, tagGRCINFO* info, ColorMode mode, bool errorDiffusion);
RASTO_API int EmphasisEdge(CImg& image, tagEMPHASISEDGEINFO* info);
RASTO_API int GrayToBinary(CImg& image, tagGRAYTOBINARYINFO* info);
RASTO_API int Inverse(CImg& image);
RASTO_API int PutImageOnSide(CImg& out, CImg& front, CImg& back);
RASTO_API int TextImageDirection(CImg& image, tagTEXTIMAGEDIRECTIONINFO* info);
RASTO_API int Rotate90x(CImg& image, tagROTATE90XINFO* info);
RASTO_API int IsBlankPage(CImg& image, tagBLANKPAGEINFO* info);

// Calibration: first, then next until the record says it is finished, then
// last and fix per side.
RASTO_API int AdjustLightFirst(tagADJUSTINFO* info, int32_t mode);
RASTO_API int AdjustLightNext(CImg& in, tagADJUSTINFO* info);
RASTO_API int AdjustLightLast(CImg& outFront, CImg& outBack, CImg& in, tagADJUSTINFO* info);
RASTO_API int AdjustLightFix(CImg& white, CImg& second, tagADJUSTINFO* info, tagSIDE side,
                             unsigned char* curve, uint32_t length);

// Sensor pixels this model drops: none.
RASTO_API int32_t getDummyPixelCount(int32_t resolution);
// Distance between the front and back sensor lines in micrometres (-8500 at load).
RASTO_API void setOffset(int32_t micrometres);
// The distance in lines at dpi, truncated toward zero.
RASTO_API int32_t getOffset(int32_t dpi);
// The text-orientation data; -1 for a null path or one of 1024 characters or more.
RASTO_API int setOcrPath(const char* path);

} // namespace Kdi::Rasto::QXT72
