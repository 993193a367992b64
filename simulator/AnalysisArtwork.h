#pragma once
// Sheets for the page-analysis tests: paper with texture, speckle and dust,
// nearly blank sheets (a page number, a faint pencil line, a stamp, a pen
// stroke, one line of text), gray and colour photographs, colour text, and
// blank sheets with punch holes, show-through or a strip of belt.
// Laid out from the seed once, then sampled at any point of the paper.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "SheetStack.h"

namespace qxsim {

class PageArtwork;
using Rgb = std::array<uint8_t, 3>;

class AnalysisArtwork {
public:
    static bool handles(SheetContent content);

    // width and length in 1/1200 inch.
    AnalysisArtwork(SheetContent content, uint32_t width, uint32_t length, uint32_t seed);
    ~AnalysisArtwork();

    Rgb at(double u, double v) const;

private:
    struct Dot {
        double u, v, radius;
        uint8_t level;
    };

    Rgb paper(double u, double v) const;
    // Darkens c by the specks and dust on the sheet.
    Rgb soiled(Rgb c, double u, double v) const;
    bool pageNumberAt(double u, double v) const;
    double pencilAt(double u, double v) const; // 0 none .. 1 full stroke
    bool stampAt(double u, double v) const;
    bool penAt(double u, double v) const;
    Rgb photoAt(double u, double v, bool colour) const;
    // Text whose strokes are a little bolder or lighter from glyph to glyph,
    // as print is; the glyph's toner density in *shade (0 full).
    bool textAt(double u, double v, double* shade) const;
    // The belt seen through a punch hole, or the paper (false).
    bool holeAt(double u, double v, Rgb* c) const;
    // How much of the other side's text shows through here: 0 .. 1.
    double showThroughAt(double u, double v) const;
    bool beltStripAt(double u, double v) const;

    SheetContent content_;
    double width_, length_;
    uint32_t seed_;
    std::vector<Dot> dots_;
    // Dots by cell of a coarse grid, so that a sample looks at few of them.
    std::vector<std::vector<uint16_t>> dotCells_;
    int cellsAcross_ = 0, cellsDown_ = 0;
    int pageNumber_ = 0;
    double pencilY_ = 0, pencilX0_ = 0, pencilX1_ = 0;
    double stampU_ = 0, stampV_ = 0;
    double penU_ = 0, penV_ = 0, penTurn_ = 0; // start of the pen stroke, its turn (radians)
    double textLineV_ = 0;                     // top of the single line of text
    bool blackBelt_ = true;                    // what the punch holes show
    bool stripAlongBottom_ = false;
    double stripWidth_ = 0, stripRun_ = 0; // the belt wedge: its width at the corner, its length
    std::unique_ptr<PageArtwork> text_;    // the text of the text sheets
};

} // namespace qxsim
