// Whether a page holds a mark of ink: a connected group of dark cells larger
// than dust. A page with only a page number, one pen stroke or a pencil line
// has few edges, yet it must not be taken for blank.
#pragma once

#include "frame/KdiImageInfo.h"

#include <cstdint>

namespace Kdi::Rasto::Analysis {

// The smallest extent (mm, across or down) of a mark that counts as ink:
// below the digit of a page number at 8 pt, above dust of 1 mm.
inline constexpr double kInkMarkMm = 1.5;

// The page is reduced to cells of about 1/75 inch, a cell dark when a pixel
// of it is set (1 bit) or lies well below the paper's level (gray; colour
// pages by their green samples, where red and blue ink are dark too). True
// when the dark cells inside columns [left, right) and lines [top, bottom)
// hold a group, sides and corners touching, that spans at least minMm across
// or down. The area is clipped to the page; other layouts hold no mark.
bool HoldsInkMark(const tagKDIIMAGEINFO& page, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  double minMm = kInkMarkMm);

} // namespace Kdi::Rasto::Analysis
