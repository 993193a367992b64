// The record behind an image, as the kernels and the file writers see it.
#pragma once

#include "frame/Img.h"

namespace frame_test {

inline Kdi::tagIMAGEINFO& rec(Kdi::Rasto::CImg& image) {
    return *static_cast<Kdi::tagIMAGEINFO*>(image);
}

inline const Kdi::tagIMAGEINFO& rec(const Kdi::Rasto::CImg& image) {
    return *static_cast<const Kdi::tagIMAGEINFO*>(image);
}

} // namespace frame_test
