/*
 * Lays out seeded random words as lines of text and tells for a given point of the paper whether
 * it falls on ink. The constructor does the layout once, fitting words into a grid of equal
 * character cells inside the margin. inkAt then turns a point into a line, a character and a
 * position in dots, and the glyph helpers decide from the font's bits. No bitmap is kept, so the
 * paper can be sampled at any resolution.
 */
#include "WordArtwork.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qxsim {
namespace {

// Rows top first, the leftmost dot in bit 4.
struct Glyph {
    char c;
    std::array<uint8_t, 7> rows;
};

// Digits have glyphs too, although kWords uses letters alone; space has none and so prints as a
// gap.
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

// Everyday words, each long enough for recognition to check it against its
// dictionary.
constexpr const char* kWords[] = {
    "THE",     "QUICK",   "BROWN",  "FOX",    "JUMPS",   "OVER",   "LAZY",    "DOG",    "PAPER",
    "LETTER",  "INVOICE", "NUMBER", "PAGE",   "OFFICE",  "REPORT", "MEETING", "MONDAY", "WINTER",
    "GARDEN",  "WATER",   "MARKET", "ORDER",  "PRICE",   "TOTAL",  "STREET",  "HOUSE",  "SUMMER",
    "TRAIN",   "STATION", "COFFEE", "WINDOW", "FRIDAY",  "NORTH",  "RIVER",   "BRIDGE", "SCHOOL",
    "MORNING", "ANSWER",  "SIMPLE", "PEOPLE", "HISTORY", "NATURE", "FAMILY",  "YELLOW", "SILVER",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// Geometry in 1/1200 inch: a dot of 24 gives capitals 168 high (about
// 10 pt); a cell is six dots across, a line ten dots down.
constexpr double kDot = 24;
// Five glyph columns and one blank make a cell 6 * 24 = 144 units wide; seven rows and three blank
// ones make a line pitch of 240.
constexpr int kCellDots = 6;
constexpr int kLineDots = 10;
constexpr double kLetterCell = kDot * kCellDots;
constexpr double kLetterLinePitch = kDot * kLineDots;
constexpr double kMaxMargin = 1200;

const std::array<uint8_t, 7>* glyphOf(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c)
            return &g.rows;
    return nullptr;
}

// Positions outside the 5 by 7 grid count as empty, which lets glyphInk ask for neighbours over
// the edge and keeps the gaps between letters blank.
bool dot(const std::array<uint8_t, 7>& rows, int x, int y) {
    return x >= 0 && x < 5 && y >= 0 && y < 7 && (rows[size_t(y)] >> (4 - x) & 1) != 0;
}

// Ink of a glyph at (x, y) in dots from its top left. Two dots that touch
// only at a corner are joined by filling the corner triangles beside them,
// so diagonal strokes read as strokes rather than as a chain of squares.
bool glyphInk(const std::array<uint8_t, 7>& rows, double x, double y) {
    const int i = int(std::floor(x)), j = int(std::floor(y));
    if (dot(rows, i, j))
        return true;
    const double fx = x - i, fy = y - j;
    const int dx = fx < 0.5 ? -1 : 1, dy = fy < 0.5 ? -1 : 1;
    // Distance to the nearest corner, summed along both axes. In 'A' the empty dot (0, 0) has ink
    // to its right and below: the point (0.9, 0.8) gives 0.1 + 0.2 = 0.3 and is filled, (0.6, 0.6)
    // gives 0.8 and is not.
    const double toCorner = (dx < 0 ? fx : 1 - fx) + (dy < 0 ? fy : 1 - fy);
    return toCorner < 0.5 && dot(rows, i + dx, j) && dot(rows, i, j + dy);
}

struct XorShiftRandom {
    uint32_t state;
    // The multiplier is odd, so different seeds give different states; the added constant keeps
    // seed 0 from starting at zero, where xorshift would stay.
    explicit XorShiftRandom(uint32_t seed) : state(seed * 2246822519u + 0x9E3779B9u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

} // namespace

bool WordArtwork::printable(char c) {
    return glyphOf(c) != nullptr;
}

WordArtwork::WordArtwork(uint32_t width, uint32_t length, uint32_t seed) {
    // Small sheets get narrow margins so that they still carry a few lines.
    margin_ = std::min({kMaxMargin, width / 12.0, length / 12.0});
    // An A5 sheet of 6992 by 9921 gets a margin of about 583, hence 40 cells and 36 rows.
    const int cells = int((width - 2 * margin_) / kLetterCell);
    // The last line needs no gap below it, so three dots (72 units) are added back before
    // dividing.
    const int rows = int((length - 2 * margin_ + (kLineDots - 7) * kDot) / kLetterLinePitch);
    XorShiftRandom rnd(seed);
    size_t word = rnd.next() % kWordCount;
    for (int r = 0; r < rows; ++r) {
        std::string line;
        for (;;) {
            const std::string next = kWords[word];
            const size_t needed = line.empty() ? next.size() : line.size() + 1 + next.size();
            // A word that does not fit is not skipped: the index stays as it is and the word opens
            // the next line.
            if (needed > size_t(std::max(cells, 0)))
                break;
            line += line.empty() ? next : " " + next;
            // A step of 1 to 3 keeps a word from following itself directly.
            word = (word + 1 + rnd.next() % 3) % kWordCount;
        }
        // The sheet is too narrow for this word, and as the next row would try the same one again,
        // the layout ends.
        if (line.empty())
            break;
        lines_.push_back(std::move(line));
    }
}

bool WordArtwork::inkAt(double u, double v) const {
    // Also keeps the differences below from being negative when they are cast to size_t.
    if (u < margin_ || v < margin_)
        return false;
    const double row = (v - margin_) / kLetterLinePitch;
    const size_t r = size_t(row);
    if (r >= lines_.size())
        return false;
    const double col = (u - margin_) / kLetterCell;
    const size_t c = size_t(col);
    if (c >= lines_[r].size())
        return false;
    const auto* rows = glyphOf(lines_[r][c]);
    if (rows == nullptr)
        return false;
    return glyphInk(*rows, (col - double(c)) * kCellDots, (row - double(r)) * kLineDots);
}

} // namespace qxsim
