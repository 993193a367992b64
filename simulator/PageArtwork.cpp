/*
 * Lays out one side of a test sheet from its seed and then answers what colour any point of it
 * has, without ever holding a bitmap. The constructor fills only the state its content needs: text
 * lines as glyph codes with a baseline, the rules and header of a form, a photo box, or a separate
 * artwork object. Sampling reads that state and never changes it, so the answer for a point does
 * not depend on the order of calls. Text and form entries share one list of lines, which must stay
 * sorted by baseline because the ink lookup searches it by bisection.
 */
#include "PageArtwork.h"

#include "AnalysisArtwork.h"
#include "WordArtwork.h"

#include <algorithm>
#include <cmath>

namespace qxsim {
namespace {

constexpr Rgb kPaper = {250, 250, 246};
constexpr Rgb kInk = {25, 25, 30};
constexpr Rgb kHeaderTint = {205, 220, 240};
// Text geometry in 1/1200 inch: 1 inch margins, six lines per inch, a
// character cell of 70 with an x-height of 90, strokes of 14 (about 12 pt).
constexpr double kMargin = 1200;
// Equal to ascender plus descender, so neighbouring text lines touch at most and never overlap.
constexpr double kLinePitch = 200;
constexpr double kCell = 70;
constexpr double kXHeight = 90;
constexpr double kAscender = 150;
constexpr double kDescender = 50;
constexpr double kStroke = 14;
// Kept free on both sides of a cell, which leaves 16 units between neighbouring glyphs.
constexpr double kGlyphInset = 8;
// Ruled form: row pitch and rule weight.
constexpr double kRowPitch = 360;
constexpr double kRuleWeight = 10;

// Small deterministic generator so that every sheet looks the same on every run.
struct SeededRandom {
    uint32_t state;
    explicit SeededRandom(uint32_t seed) : state(seed * 2654435761u + 0x6D2B79F5u) {}
    uint32_t next() {
        uint32_t z = (state += 0x6D2B79F5u);
        z = (z ^ (z >> 15)) * (z | 1u);
        z ^= z + (z ^ (z >> 7)) * (z | 61u);
        return z ^ (z >> 14);
    }
    // Both ends are included, and hi must not be below lo. Each call takes one draw, so adding or
    // removing a call changes everything laid out after it.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
};

// A glyph code: bits for left stem, right stem, top, middle and bottom bars,
// ascender and descender. At least two strokes, never 0 (0 is a space).
uint8_t glyphCode(SeededRandom& rnd) {
    uint8_t code = uint8_t(rnd.next() & 0x7F);
    // Only the low five bits count as strokes, since ascender and descender merely lengthen the
    // left stem. 0x62 has just the right stem and becomes 0x73, gaining the left stem and the
    // bottom bar.
    if (__builtin_popcount(code & 0x1F) < 2)
        code |= 0x11;
    return code;
}

// Strokes are half-open ranges inside the cell: the left stem covers x from 8 to 22, the right
// stem 48 to 62, and the middle bar y from -52 to -38.
bool glyphInk(uint8_t code, double x, double y) {
    // x across the cell, y relative to the baseline (negative above it).
    if (x < kGlyphInset || x >= kCell - kGlyphInset)
        return false;
    const double top = (code & 0x20) ? -kAscender : -kXHeight;
    const double bottom = (code & 0x40) ? kDescender : 0;
    const bool inStemY = y >= top && y < bottom;
    if ((code & 0x01) && inStemY && x < kGlyphInset + kStroke)
        return true;
    if ((code & 0x02) && y >= -kXHeight && y < 0 && x >= kCell - kGlyphInset - kStroke)
        return true;
    auto bar = [&](double y0) { return y >= y0 && y < y0 + kStroke; };
    return ((code & 0x04) && bar(-kXHeight)) || ((code & 0x08) && bar(-kXHeight / 2 - kStroke / 2)) ||
           ((code & 0x10) && bar(-kStroke));
}

} // namespace

PageArtwork::PageArtwork(SheetContent content, uint32_t width, uint32_t length, uint32_t seed)
    : content_(content), width_(width), length_(length) {
    switch (content_) {
    case SheetContent::Blank:
        break;
    case SheetContent::Text:
        layOutText(kMargin, length_ - kMargin, kLinePitch, seed);
        break;
    case SheetContent::Photo:
        // Text is laid out over the whole page, and the picture hides what lies under it because
        // at() tests the photo box first.
        layOutText(kMargin, length_ - kMargin, kLinePitch, seed);
        photo_ = {width_ * 0.25, length_ * 0.3, width_ * 0.75, length_ * 0.6};
        break;
    case SheetContent::Rules:
        layOutForm(seed);
        break;
    case SheetContent::Words:
        words_ = std::make_unique<WordArtwork>(width, length, seed);
        break;
    default:
        if (AnalysisArtwork::handles(content_))
            analysis_ = std::make_unique<AnalysisArtwork>(content_, width, length, seed);
        break;
    }
}

// Defined here, where the two artwork classes are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
PageArtwork::~PageArtwork() = default;

int PageArtwork::cellsPerLine() const {
    // A sheet 10200 wide gives 7800 / 70, so 111 cells; one narrower than both margins gives 0
    // rather than a negative count.
    return std::max(0, int((width_ - 2 * kMargin) / kCell));
}

void PageArtwork::layOutText(double top, double bottom, double pitch, uint32_t seed) {
    SeededRandom rnd(seed);
    textLeft_ = kMargin;
    const int cells = cellsPerLine();
    int untilBreak = rnd.range(5, 9);
    for (double base = top + kAscender; base + kDescender < bottom; base += pitch) {
        TextLine line;
        line.baseline = base;
        line.glyphs.assign(size_t(cells), 0);
        // The counter covers the text lines of a paragraph. Starting at 5, it yields four full
        // lines, a fifth cut to 30 to 80 percent, and then this blank line.
        if (untilBreak-- == 0) { // blank line between paragraphs
            untilBreak = rnd.range(5, 9);
            lines_.push_back(std::move(line));
            continue;
        }
        const int end = untilBreak == 0 ? cells * rnd.range(30, 80) / 100 : cells;
        for (int c = 0; c < end;) {
            const int word = rnd.range(2, 9);
            for (int k = 0; k < word && c < end; ++k, ++c)
                line.glyphs[size_t(c)] = glyphCode(rnd);
            ++c; // space
        }
        lines_.push_back(std::move(line));
    }
}

void PageArtwork::layOutForm(uint32_t seed) {
    header_ = {kMargin, kMargin + 300, width_ - kMargin, kMargin + 600};
    for (double y = header_.y1 + kRowPitch; y < length_ - kMargin; y += kRowPitch)
        rows_.push_back(y);
    columns_ = {kMargin, width_ * 0.35, width_ * 0.65, width_ - kMargin};
    // A title line above the header, and one short entry in most cells.
    layOutText(kMargin - kAscender, kMargin + kDescender + 1, kRowPitch, seed);
    SeededRandom rnd(seed ^ 0xA5A5u);
    const int cells = cellsPerLine();
    // Written as r + 1 so that an empty list does not wrap around; the last rule only closes the
    // form and gets no entry beneath it.
    for (size_t r = 0; r + 1 < rows_.size(); ++r) {
        TextLine line;
        line.baseline = rows_[r] + kRowPitch - 100;
        line.glyphs.assign(size_t(cells), 0);
        for (size_t col = 0; col + 1 < columns_.size(); ++col) {
            if (rnd.next() % 4 == 0)
                continue;
            // Rounding down and adding 2 starts the entry more than one cell right of the rule. A
            // rule at 3570 gives cell 35, which begins at 3650.
            const int first = int((columns_[col] - kMargin) / kCell) + 2;
            const int count = rnd.range(3, 10);
            for (int k = 0; k < count && first + k < cells; ++k)
                line.glyphs[size_t(first + k)] = glyphCode(rnd);
        }
        lines_.push_back(std::move(line));
    }
}

bool PageArtwork::inkAt(double u, double v) const {
    // Must come before the cast to size_t: u can lie left of the margin, and even below 0 when
    // renderPage's warp shifts a sample off the sheet.
    if (lines_.empty() || u < textLeft_)
        return false;
    const size_t cell = size_t((u - textLeft_) / kCell);
    // Lines may be unevenly spaced (forms), so look at the nearest baselines.
    auto it = std::lower_bound(lines_.begin(), lines_.end(), v - kDescender,
                               [](const TextLine& l, double y) { return l.baseline < y; });
    // A line can ink from 150 above its baseline to 50 below. For v = 2100 the search starts at
    // baseline 2050 and stops beyond 2250.
    for (; it != lines_.end() && it->baseline - kAscender <= v; ++it) {
        if (cell < it->glyphs.size() && it->glyphs[cell] != 0 &&
            glyphInk(it->glyphs[cell], u - textLeft_ - double(cell) * kCell, v - it->baseline))
            return true;
    }
    return false;
}

// Needs columns_ to be filled, as layOutForm does. The added rule weight at the bottom and right
// closes the corners of the grid.
bool PageArtwork::ruleAt(double u, double v) const {
    const double top = header_.y0;
    const double bottom = rows_.empty() ? header_.y1 : rows_.back();
    if (v >= top && v < bottom + kRuleWeight)
        for (double x : columns_)
            if (u >= x && u < x + kRuleWeight)
                return true;
    if (u < columns_.front() || u >= columns_.back() + kRuleWeight)
        return false;
    if ((v >= header_.y0 && v < header_.y0 + kRuleWeight) ||
        (v >= header_.y1 && v < header_.y1 + kRuleWeight))
        return true;
    for (double y : rows_)
        if (v >= y && v < y + kRuleWeight)
            return true;
    return false;
}

Rgb PageArtwork::at(double u, double v) const {
    if (analysis_)
        return analysis_->at(u, v);
    switch (content_) {
    case SheetContent::Blank:
        return kPaper;
    case SheetContent::Photo:
        if (photo_.contains(u, v)) {
            // A smooth picture: colour gradients with a bright disc.
            const double x = u - photo_.x0, y = v - photo_.y0;
            const double w = photo_.x1 - photo_.x0, h = photo_.y1 - photo_.y0;
            const double dx = x - w * 0.7, dy = y - h * 0.3;
            // Falls from 1 at the disc's centre to 0 at a radius of a fifth of the picture's
            // height. Red could reach 330 with it, hence the clamp.
            const double sun = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / (h * 0.2));
            auto channel = [&](double base) { return uint8_t(std::clamp(base + 120 * sun, 0.0, 255.0)); };
            return {channel(60 + 120 * x / w + 30 * std::sin(y / 180.0)), channel(90 + 80 * y / h),
                    channel(170 - 90 * y / h + 25 * std::cos(x / 240.0))};
        }
        return inkAt(u, v) ? kInk : kPaper;
    case SheetContent::Rules:
        // Ink is tested before the tint so that rules stay visible across the header band.
        if (ruleAt(u, v) || inkAt(u, v))
            return kInk;
        return header_.contains(u, v) ? kHeaderTint : kPaper;
    case SheetContent::Text:
        return inkAt(u, v) ? kInk : kPaper;
    case SheetContent::Words:
        return words_->inkAt(u, v) ? kInk : kPaper;
    default:
        return kPaper;
    }
}

} // namespace qxsim
