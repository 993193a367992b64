#pragma once
// The printed content of one side of a generated test sheet, laid out once
// from the sheet's seed and then sampled at any point of the paper.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "SheetStack.h"

namespace qxsim {

using Rgb = std::array<uint8_t, 3>;

class AnalysisArtwork;
class WordArtwork;

class PageArtwork {
public:
    // width and length in 1/1200 inch.
    PageArtwork(SheetContent content, uint32_t width, uint32_t length, uint32_t seed);
    ~PageArtwork();

    // Colour at a point of the paper, 1/1200 inch from its top left corner.
    Rgb at(double u, double v) const;

private:
    struct TextLine {
        double baseline = 0;
        std::vector<uint8_t> glyphs; // one per character cell, 0 a space
    };
    struct Box {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool contains(double u, double v) const { return u >= x0 && u < x1 && v >= y0 && v < y1; }
    };

    // Character cells between the side margins.
    int cellsPerLine() const;
    void layOutText(double top, double bottom, double pitch, uint32_t seed);
    void layOutForm(uint32_t seed);
    bool inkAt(double u, double v) const;
    bool ruleAt(double u, double v) const;

    SheetContent content_;
    double width_, length_;
    double textLeft_ = 0;
    std::vector<TextLine> lines_;
    Box photo_{};
    Box header_{};
    std::vector<double> rows_;                  // ruled form: y of each horizontal rule
    std::vector<double> columns_;               // ruled form: x of each vertical rule
    std::unique_ptr<AnalysisArtwork> analysis_; // the page-analysis sheets
    std::unique_ptr<WordArtwork> words_;
};

} // namespace qxsim
