#pragma once
// A page of real words in capitals, printed in a 5 by 7 dot font of our own,
// so that text recognition has something to read back.

#include <cstdint>
#include <string>
#include <vector>

namespace qxsim {

class WordArtwork {
public:
    // width and length in 1/1200 inch; the words follow from the seed.
    WordArtwork(uint32_t width, uint32_t length, uint32_t seed);

    // Whether a point of the paper (1/1200 inch from its top left) is inked.
    bool inkAt(double u, double v) const;
    // The printed lines, top first, words separated by single spaces.
    const std::vector<std::string>& lines() const { return lines_; }

    // Whether the font has a glyph for this character (space aside).
    static bool printable(char c);

private:
    double margin_ = 0;
    std::vector<std::string> lines_;
};

} // namespace qxsim
