/*
 * Puts free functions in front of the page pipeline, CSpecialFilter, either the object built at
 * load or one the caller made. The page filters meet in filterSimplex and filterDuplex, which pick
 * the phase through a member pointer, run it on the input image and hand the pixels to the output
 * with attachImg once the answer is kIPDone. keepingInputs wraps the calls that use up an input
 * image and restores it on failure; guarded wraps calls that work without such a copy. Both turn
 * exceptions into result codes.
 */
#include "pipeline/RastoQXT72.h"

#include "pipeline/SpecialFilter.h"

#include <new>

namespace Kdi::Rasto::QXT72 {

// The library's pipeline: built when the library is loaded (so the log file
// is looked for then) and destroyed at process exit.
CSpecialFilter SpecialFilter;

namespace {

using PageCall = int (CIPBase::*)(CImg&, void*);

// Runs a call into the pipeline so that nothing escapes the library and a
// failure leaves the caller's input images as they came: they are copied
// first and put back on any answer but 0.
template <class Run> int keepingInputs(CImg& in, CImg* inBack, Run&& run) {
    // A copy that comes out null from an image that was not null means memory ran out, and this is
    // noticed before the run has changed anything. An input that is null to begin with passes the
    // test, as its null copy is right.
    CImg savedIn(in), savedBack;
    if (!in.isNull() && savedIn.isNull())
        return kIPOutOfMemory;
    if (inBack != nullptr) {
        savedBack = *inBack;
        if (!inBack->isNull() && savedBack.isNull())
            return kIPOutOfMemory;
    }
    int r;
    try {
        r = run();
    } catch (const std::bad_alloc&) {
        r = kIPOutOfMemory;
    } catch (...) {
        // The result codes have none for an unexpected failure, so whatever is not bad_alloc is
        // reported as a bad parameter.
        r = kIPBadParameter;
    }
    // The run may have left the image half processed or already moved away, so the saved pixels
    // replace whatever is there. Code 1, not handled, restores too: only 0 counts as success.
    if (r != kIPDone) {
        in.attachImg(savedIn);
        if (inBack != nullptr)
            inBack->attachImg(savedBack);
    }
    return r;
}

// Single stages work in place; only exceptions need catching.
template <class Run> int guarded(Run&& run) {
    // No copy is taken here, so after a failure the image stays as the stage left it.
    try {
        return run();
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    } catch (...) {
        return kIPBadParameter;
    }
}

int filterSimplex(void* rasto, PageCall call, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    if (rasto == nullptr || info == nullptr)
        return kIPBadParameter;
    // The handle must have been a CSpecialFilter pointer when it became void*, as here and in
    // createRasto. The cast cannot check this, and going straight to CIPBase would be wrong if
    // that base lay at another address.
    auto& pipeline = *static_cast<CSpecialFilter*>(rasto);
    return keepingInputs(in, nullptr, [&] {
        const int r = (pipeline.*call)(in, info);
        if (r == kIPDone)
            out.attachImg(in);
        return r;
    });
}

// A null inBack means that in carries both sides as one raw stream and the pipeline splits it.
// Otherwise the two sides come as separate images, and attachImg takes the back pixels out of the
// caller's image until keepingInputs returns them on failure.
int filterDuplex(void* rasto, PageCall call, CImg& outFront, CImg& outBack, CImg& in, CImg* inBack,
                 tagFILTERDUPLEXINFO* info) {
    if (rasto == nullptr || info == nullptr)
        return kIPBadParameter;
    auto& pipeline = *static_cast<CSpecialFilter*>(rasto);
    return keepingInputs(in, inBack, [&] {
        CImg back;
        if (inBack != nullptr)
            back.attachImg(*inBack);
        pipeline.setBackImage(back);
        const int r = (pipeline.*call)(in, info);
        CImg result;
        pipeline.getBackImage(result);
        // The back side is fetched whatever the answer, but both outputs are set together and only
        // on success, so a caller does not get a new front with an old back.
        if (r == kIPDone) {
            outFront.attachImg(in);
            outBack.attachImg(result);
        }
        return r;
    });
}

void* global() {
    return &SpecialFilter;
}

} // namespace

int FilterSimplex(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    return filterSimplex(global(), &CIPBase::IPInterface, out, in, info);
}
int FilterSimplexFirst(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    return filterSimplex(global(), &CIPBase::IPFirstInterface, out, in, info);
}
int FilterSimplexMiddle(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    return filterSimplex(global(), &CIPBase::IPMiddleInterface, out, in, info);
}
int FilterSimplexLast(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    return filterSimplex(global(), &CIPBase::IPLastInterface, out, in, info);
}

int FilterDuplex(CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(global(), &CIPBase::IPInterface, outFront, outBack, in, nullptr, info);
}
int FilterDuplexFirst(CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(global(), &CIPBase::IPFirstInterface, outFront, outBack, in, nullptr, info);
}
int FilterDuplexMiddle(CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(global(), &CIPBase::IPMiddleInterface, outFront, outBack, in, nullptr, info);
}
int FilterDuplexLast(CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(global(), &CIPBase::IPLastInterface, outFront, outBack, in, nullptr, info);
}
// The one entry that passes a back image; it exists for whole pages, not for bands.
int FilterDuplex(CImg& outFront, CImg& outBack, CImg& in, CImg& inBack, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(global(), &CIPBase::IPInterface, outFront, outBack, in, &inBack, info);
}

int NormalFilterSimplex(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info, bool front) {
    if (info == nullptr)
        return kIPBadParameter;
    return keepingInputs(in, nullptr, [&] {
        const int r = SpecialFilter.NormalFilterSimplex(in, info, front);
        if (r == kIPDone)
            out.attachImg(in);
        return r;
    });
}

// The image must already hold both sides joined, since the folio chain starts after the joining
// step.
int NormalFilterFolio(CImg& out, CImg& in, tagFILTERDUPLEXINFO* info) {
    if (info == nullptr)
        return kIPBadParameter;
    return keepingInputs(in, nullptr, [&] {
        const int r = SpecialFilter.NormalFilterFolio(in, info);
        if (r == kIPDone)
            out.attachImg(in);
        return r;
    });
}

// Any exception, from the allocation or the constructor, becomes a null handle. The page filters
// answer kIPBadParameter for such a handle.
void* createRasto() {
    try {
        return new CSpecialFilter;
    } catch (...) {
        return nullptr;
    }
}

// The cast back is needed for the destructor to run. A null handle does nothing; the handle must
// come from createRasto, as the library's own pipeline is a static object and not on the heap.
void deleteRasto(void* rasto) {
    delete static_cast<CSpecialFilter*>(rasto);
}

int FilterSimplex(void* rasto, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    return filterSimplex(rasto, &CIPBase::IPInterface, out, in, info);
}
int FilterSimplexFirst(void* rasto, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    return filterSimplex(rasto, &CIPBase::IPFirstInterface, out, in, info);
}
int FilterSimplexMiddle(void* rasto, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    return filterSimplex(rasto, &CIPBase::IPMiddleInterface, out, in, info);
}
int FilterSimplexLast(void* rasto, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info) {
    return filterSimplex(rasto, &CIPBase::IPLastInterface, out, in, info);
}
int FilterDuplex(void* rasto, CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(rasto, &CIPBase::IPInterface, outFront, outBack, in, nullptr, info);
}
int FilterDuplexFirst(void* rasto, CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(rasto, &CIPBase::IPFirstInterface, outFront, outBack, in, nullptr, info);
}
int FilterDuplexMiddle(void* rasto, CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(rasto, &CIPBase::IPMiddleInterface, outFront, outBack, in, nullptr, info);
}
int FilterDuplexLast(void* rasto, CImg& outFront, CImg& outBack, CImg& in, tagFILTERDUPLEXINFO* info) {
    return filterDuplex(rasto, &CIPBase::IPLastInterface, outFront, outBack, in, nullptr, info);
}

int DropOutColor(CImg& image, tagDROPOUTCOLORINFO* info) {
    return guarded([&] { return SpecialFilter.DropOutColor(image, info); });
}
int EmphasisColor(CImg& image, tagEMPHASISCOLORINFO* info) {
    return guarded([&] { return SpecialFilter.EmphasisColor(image, info); });
}
int EraseBackPage(CImg& image, tagERASEBACKPAGEINFO* info) {
    return guarded([&] { return SpecialFilter.EraseBackPage(image, info); });
}
int ColorToGray(CImg& image) {
    return guarded([&] { return SpecialFilter.ColorToGray(image); });
}
// The pipeline's last argument is fixed to false, so callers of the library cannot choose it.
int GRC(CImg& image, tagGRCINFO* info, ColorMode mode, bool errorDiffusion) {
    return guarded([&] { return SpecialFilter.GRC(image, info, mode, errorDiffusion, false); });
}
int EmphasisEdge(CImg& image, tagEMPHASISEDGEINFO* info) {
    return guarded([&] { return SpecialFilter.EmphasisEdge(image, info); });
}
int GrayToBinary(CImg& image, tagGRAYTOBINARYINFO* info) {
    return guarded([&] { return SpecialFilter.GrayToBinary(image, info); });
}
int Inverse(CImg& image) {
    return guarded([&] { return SpecialFilter.Inverse(image); });
}
int PutImageOnSide(CImg& out, CImg& front, CImg& back) {
    return guarded([&] { return SpecialFilter.PutImageOnSide(out, front, back); });
}
int TextImageDirection(CImg& image, tagTEXTIMAGEDIRECTIONINFO* info) {
    return guarded([&] { return SpecialFilter.TextImageDirection(image, info); });
}
int Rotate90x(CImg& image, tagROTATE90XINFO* info) {
    return guarded([&] { return SpecialFilter.Rotate90x(image, info); });
}
int IsBlankPage(CImg& image, tagBLANKPAGEINFO* info) {
    return guarded([&] { return SpecialFilter.IsBlankPage(image, info); });
}

int AdjustLightFirst(tagADJUSTINFO* info, int32_t mode) {
    return guarded([&] { return SpecialFilter.AdjustLightFirst(info, mode); });
}
// The raw lines are reduced and moved out of the input on the way, so a successful call leaves it
// empty. The copy brings them back only on failure.
int AdjustLightNext(CImg& in, tagADJUSTINFO* info) {
    return keepingInputs(in, nullptr, [&] { return SpecialFilter.AdjustLightNext(in, info); });
}
// Only the input is restored. In a duplex run outBack is filled before the later steps, so its
// content counts only when the answer is kIPDone.
int AdjustLightLast(CImg& outFront, CImg& outBack, CImg& in, tagADJUSTINFO* info) {
    return keepingInputs(in, nullptr,
                         [&] { return SpecialFilter.AdjustLightLast(outFront, outBack, in, info); });
}
int AdjustLightFix(CImg& white, CImg& second, tagADJUSTINFO* info, tagSIDE side, unsigned char* curve,
                   uint32_t length) {
    return guarded([&] { return SpecialFilter.makeShadingData(white, second, info, side, curve, length); });
}

int32_t getDummyPixelCount(int32_t) {
    const tagDUMMYPIXELS dummy = SpecialFilter.getDummyPixels(0);
    return int32_t(dummy.left + dummy.middle + dummy.right);
}

void setOffset(int32_t micrometres) {
    SpecialFilter.setOffset(micrometres);
}

int32_t getOffset(int32_t dpi) {
    return SpecialFilter.offsetLines(dpi);
}

int setOcrPath(const char* path) {
    return SpecialFilter.setOcrPath(path);
}

} // namespace Kdi::Rasto::QXT72
