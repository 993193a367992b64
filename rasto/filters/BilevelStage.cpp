/*
 * Lets only 1-bit, single-sample pages whose rows fit their block reach the derived filter, and
 * turns an allocation failure inside it into a return code.
 */
#include "filters/BilevelStage.h"

#include "filters/StagePixels.h"

#include <new>

namespace Kdi::Rasto {

int CBilevelStage::IP(CImg& image) {
    const Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (info.lBps != 1)
        return kIPBadParameter;
    if (hasNoPixels(info))
        return kIPDone;
    if (info.lSpp != 1 || !rowsFit(info, (int64_t(info.lWidth) + 7) / 8))
        return kIPBadParameter;
    try {
        return filter(image);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

} // namespace Kdi::Rasto
