// The invisible text layer of a searchable PDF: recognised words drawn in
// text render mode 3 with a font that has no visible glyphs, so a reader
// finds and selects them while the page shows only the scanned image.
#pragma once

#include "platform/pageanalysis/PdfDocument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::dox {

// The font's one glyph advance, in thousandths of the font size.
constexpr int32_t kGlyphlessAdvance = 500;
// Its ascent and descent: a word's box runs from ascent to descent, so
// that readers mark a hit over the word as it is seen.
constexpr int32_t kGlyphlessAscent = 800;
constexpr int32_t kGlyphlessDescent = -200;

// Content-stream operators that place the words over a page of `height`
// user units; `scaleX`, `scaleY` turn pixels into user units.  The words
// use font resource /F0; a code is the word's UTF-16 unit.
std::string invisibleText(const std::vector<RecognizedWord>& words, double scaleX, double scaleY,
                          double height);
// A TrueType program with an empty glyph of width kGlyphlessAdvance.
std::vector<uint8_t> glyphlessFont();
// Two-byte codes to the same Unicode values.
std::string identityToUnicode();
// The sRGB ICC profile (version 2) of the PDF/A output intent.
std::vector<uint8_t> srgbProfile();

} // namespace qx::dox
