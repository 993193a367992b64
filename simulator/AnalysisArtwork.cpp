#include "AnalysisArtwork.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "PageArtwork.h"

namespace qxsim {
namespace {

// Office paper is slightly warm and never quite uniform.
constexpr Rgb kWarmPaper = {247, 246, 241};
// Fibre blotches of about 1 mm, and grain on the 1/1200-inch grid.
constexpr double kFibreCell = 48;
constexpr double kFibreDepth = 4;
constexpr double kGrainDepth = 3;
// Specks: dark fibres and toner dust of 0.05 to 0.1 mm; dust dots 0.2 to 0.4 mm.
constexpr int kSpecks = 60;
constexpr int kDustDots = 5;
// Digits of the page number: cells of 60 x 100, strokes of 12 (about 10 pt).
constexpr double kDigitWidth = 60, kDigitHeight = 100, kDigitStroke = 12;
// A pencil line: 0.3 mm wide, 200 on the paper at full pressure.
constexpr double kPencilWidth = 14;
constexpr double kPencilDepth = 50;
// A stamp: a ring of 25 mm with a stroke of 1 mm.
constexpr double kStampRadius = 590;
constexpr double kStampStroke = 47;
constexpr Rgb kStampInk = {196, 48, 52};
// A ballpoint stroke: 0.3 mm wide, 10 mm long, a little turned.
constexpr double kPenWidth = 14, kPenLength = 472;
constexpr Rgb kPenInk = {28, 30, 52};
// Lines of the text layout: their pitch, and the top of the first one.
constexpr double kTextLine = 200, kTextTop = 1200;
// Punch holes of 6 mm, their centres 12 mm in from the side and 80 mm apart.
constexpr double kHoleRadius = 142, kHoleInset = 567, kHoleSpacing = 3780;
// Show-through: the other side's text some 8 to 16 levels under the paper.
constexpr double kShowThroughDepth = 16, kShowThroughSpread = 10;
constexpr Rgb kBlackBelt = {24, 24, 26}, kWhiteBelt = {238, 238, 236};
constexpr double kDotCell = 64;

uint32_t hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

// Uniform in [-1, 1) from a cell of the grid.
double unit(uint32_t h) {
    return double(h) / 2147483648.0 - 1.0;
}

// Smooth value noise in [-1, 1] over cells of the given size.
double valueNoise(double u, double v, double cell, uint32_t seed) {
    const double x = u / cell, y = v / cell;
    const double fx = std::floor(x), fy = std::floor(y);
    const auto corner = [&](double cx, double cy) {
        return unit(hash(uint32_t(int64_t(cx)), uint32_t(int64_t(cy)), seed));
    };
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = corner(fx, fy) + (corner(fx + 1, fy) - corner(fx, fy)) * sx;
    const double bottom = corner(fx, fy + 1) + (corner(fx + 1, fy + 1) - corner(fx, fy + 1)) * sx;
    return top + (bottom - top) * sy;
}

uint8_t clampByte(double v) {
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

Rgb scaled(const Rgb& c, double f) {
    return {clampByte(c[0] * f), clampByte(c[1] * f), clampByte(c[2] * f)};
}

// Seven-segment digit: segments a (top) to g (middle), clockwise from the top.
bool digitInk(int digit, double x, double y) {
    static constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const uint8_t s = kSegments[digit % 10];
    const double w = kDigitWidth - 16, h = kDigitHeight, t = kDigitStroke;
    if (x < 0 || x >= w || y < 0 || y >= h)
        return false;
    const bool left = x < t, right = x >= w - t;
    const bool upper = y < h / 2, lower = !upper;
    return ((s & 0x01) && y < t) || ((s & 0x40) && std::abs(y - h / 2) < t / 2) ||
           ((s & 0x08) && y >= h - t) || ((s & 0x02) && right && upper) || ((s & 0x04) && right && lower) ||
           ((s & 0x10) && left && lower) || ((s & 0x20) && left && upper);
}

} // namespace

bool AnalysisArtwork::handles(SheetContent content) {
    switch (content) {
    case SheetContent::BlankPaper:
    case SheetContent::PageNumber:
    case SheetContent::PencilLine:
    case SheetContent::Stamp:
    case SheetContent::GrayPhoto:
    case SheetContent::ColourPhoto:
    case SheetContent::ColourText:
    case SheetContent::PrintedText:
    case SheetContent::PenStroke:
    case SheetContent::TextLine:
    case SheetContent::PunchHoles:
    case SheetContent::ShowThrough:
    case SheetContent::BeltStrip:
        return true;
    default:
        return false;
    }
}

AnalysisArtwork::AnalysisArtwork(SheetContent content, uint32_t width, uint32_t length, uint32_t seed)
    : content_(content), width_(width), length_(length), seed_(seed) {
    uint32_t n = 0;
    const auto next = [&] { return double(hash(seed, ++n, 0xD07u)) / 4294967296.0; };
    for (int i = 0; i < kSpecks; ++i)
        dots_.push_back({next() * width_, next() * length_, 3 + 3 * next(), uint8_t(120 + 80 * next())});
    for (int i = 0; i < kDustDots; ++i)
        dots_.push_back({next() * width_, next() * length_, 5 + 7 * next(), uint8_t(60 + 60 * next())});
    cellsAcross_ = int(width_ / kDotCell) + 1;
    cellsDown_ = int(length_ / kDotCell) + 1;
    dotCells_.resize(size_t(cellsAcross_) * size_t(cellsDown_));
    for (size_t i = 0; i < dots_.size(); ++i) {
        const Dot& d = dots_[i];
        for (int cy = std::max(0, int((d.v - d.radius) / kDotCell));
             cy <= std::min(cellsDown_ - 1, int((d.v + d.radius) / kDotCell)); ++cy)
            for (int cx = std::max(0, int((d.u - d.radius) / kDotCell));
                 cx <= std::min(cellsAcross_ - 1, int((d.u + d.radius) / kDotCell)); ++cx)
                dotCells_[size_t(cy) * size_t(cellsAcross_) + size_t(cx)].push_back(uint16_t(i));
    }
    pageNumber_ = 1 + int(next() * 240);
    pencilY_ = length_ * (0.3 + 0.4 * next());
    pencilX0_ = width_ * (0.2 + 0.1 * next());
    pencilX1_ = pencilX0_ + width_ * (0.3 + 0.2 * next());
    stampU_ = width_ * (0.6 + 0.15 * next());
    stampV_ = length_ * (0.12 + 0.1 * next());
    penU_ = width_ * (0.25 + 0.5 * next());
    penV_ = length_ * (0.2 + 0.6 * next());
    penTurn_ = -0.6 + 1.2 * next();
    // One of the first lines of the text layout, which are never the blank
    // line between paragraphs.
    textLineV_ = kTextTop + kTextLine * std::floor(4 * next());
    blackBelt_ = seed % 2 == 0;
    stripAlongBottom_ = seed % 2 == 1;
    stripWidth_ = 283 + 189 * next(); // 6 to 10 mm at the corner
    stripRun_ = 1890 + 1890 * next(); // gone after 40 to 80 mm
    if (content_ == SheetContent::ColourText || content_ == SheetContent::PrintedText ||
        content_ == SheetContent::TextLine || content_ == SheetContent::ShowThrough)
        text_ = std::make_unique<PageArtwork>(SheetContent::Text, width, length, seed);
}

AnalysisArtwork::~AnalysisArtwork() = default;

Rgb AnalysisArtwork::paper(double u, double v) const {
    const double fibre = kFibreDepth * valueNoise(u, v, kFibreCell, seed_);
    const double grain =
        kGrainDepth * unit(hash(uint32_t(int64_t(u)), uint32_t(int64_t(v)), seed_ ^ 0x5EEDu));
    const double shift = fibre + grain;
    return {clampByte(kWarmPaper[0] + shift), clampByte(kWarmPaper[1] + shift),
            clampByte(kWarmPaper[2] + shift)};
}

Rgb AnalysisArtwork::soiled(Rgb c, double u, double v) const {
    const int cx = int(u / kDotCell), cy = int(v / kDotCell);
    if (cx < 0 || cy < 0 || cx >= cellsAcross_ || cy >= cellsDown_)
        return c;
    for (const uint16_t i : dotCells_[size_t(cy) * size_t(cellsAcross_) + size_t(cx)]) {
        const Dot& d = dots_[i];
        const double du = u - d.u, dv = v - d.v;
        if (du * du + dv * dv < d.radius * d.radius)
            return scaled(c, d.level / 255.0);
    }
    return c;
}

bool AnalysisArtwork::pageNumberAt(double u, double v) const {
    // Centred 12 mm above the bottom edge.
    const double top = length_ - 567 - kDigitHeight;
    const int digits = pageNumber_ >= 100 ? 3 : pageNumber_ >= 10 ? 2 : 1;
    const double left = width_ / 2 - digits * kDigitWidth / 2;
    if (v < top || v >= top + kDigitHeight || u < left || u >= left + digits * kDigitWidth)
        return false;
    const int k = int((u - left) / kDigitWidth);
    int value = pageNumber_;
    for (int i = digits - 1; i > k; --i)
        value /= 10;
    return digitInk(value % 10, u - left - k * kDigitWidth, v - top);
}

double AnalysisArtwork::pencilAt(double u, double v) const {
    if (u < pencilX0_ || u > pencilX1_)
        return 0;
    // A hand-drawn line wanders a little, and the pressure varies.
    const double y = pencilY_ + 40 * std::sin((u - pencilX0_) / 900.0) + 10 * std::sin(u / 170.0);
    const double d = std::abs(v - y);
    if (d > kPencilWidth / 2)
        return 0;
    const double pressure = 0.7 + 0.3 * std::sin(u / 300.0 + seed_);
    const double grit = 0.75 + 0.25 * unit(hash(uint32_t(int64_t(u)), uint32_t(int64_t(v)), seed_ ^ 0xB0Bu));
    return pressure * grit;
}

bool AnalysisArtwork::stampAt(double u, double v) const {
    const double du = u - stampU_, dv = v - stampV_;
    const double r = std::sqrt(du * du + dv * dv);
    if (std::abs(r - kStampRadius) < kStampStroke / 2)
        return true;
    // Three bars of lettering inside the ring, worn in places.
    if (r > kStampRadius * 0.7)
        return false;
    const bool bar = std::abs(dv) < 25 || std::abs(dv - 150) < 18 || std::abs(dv + 150) < 18;
    const bool worn = unit(hash(uint32_t(int64_t(u / 20)), uint32_t(int64_t(v / 20)), seed_)) > 0.6;
    return bar && std::abs(du) < kStampRadius * 0.55 && !worn;
}

bool AnalysisArtwork::penAt(double u, double v) const {
    // Along and across the stroke, which bows a little as a hand's does.
    const double c = std::cos(penTurn_), s = std::sin(penTurn_);
    const double du = u - penU_, dv = v - penV_;
    const double along = c * du + s * dv;
    const double across = -s * du + c * dv - 20 * std::sin(along / kPenLength * 3.14159);
    return along >= 0 && along <= kPenLength && std::abs(across) < kPenWidth / 2;
}

Rgb AnalysisArtwork::photoAt(double u, double v, bool colour) const {
    // A photograph over the middle of the sheet with a white border around it.
    const double x0 = width_ * 0.12, x1 = width_ * 0.88, y0 = length_ * 0.15, y1 = length_ * 0.7;
    const double x = (u - x0) / (x1 - x0), y = (v - y0) / (y1 - y0);
    // Sky, a horizon, hills and a bright disc, with fine texture.
    const double hill = 0.55 + 0.08 * std::sin(x * 7 + seed_) + 0.04 * std::sin(x * 23);
    const double sunDx = x - 0.7, sunDy = y - 0.25;
    const double sun = std::max(0.0, 1 - std::sqrt(sunDx * sunDx + sunDy * sunDy) / 0.12);
    const double texture = 6 * valueNoise(u, v, 30, seed_ ^ 0xF00Du) + 10 * valueNoise(u, v, 200, seed_);
    double r, g, b;
    if (y < hill) {
        r = 90 + 90 * y;
        g = 130 + 80 * y;
        b = 210 - 30 * y;
    } else {
        const double depth = (y - hill) / (1 - hill);
        r = 70 + 60 * depth;
        g = 120 - 50 * depth;
        b = 50 + 20 * depth;
    }
    r += 120 * sun + texture;
    g += 110 * sun + texture;
    b += 60 * sun + texture;
    if (!colour) {
        const double l = 0.3 * r + 0.59 * g + 0.11 * b;
        r = g = b = l;
    }
    return {clampByte(r), clampByte(g), clampByte(b)};
}

bool AnalysisArtwork::textAt(double u, double v, double* shade) const {
    // The glyph cells and lines of the text layout: 70 across, 200 down.
    const uint32_t h = hash(uint32_t(int64_t(u / 70)), uint32_t(int64_t(v / 200)), seed_ ^ 0x7E47u);
    const double bolder = 1 + 8 * double(h & 0xFF) / 255.0;
    *shade = double((h >> 8) & 0xFF) / 255.0;
    const auto ink = [&](double x, double y) { return text_->at(x, y)[0] < 128; };
    return ink(u, v) || ink(u - bolder, v) || ink(u, v - bolder * 0.6);
}

bool AnalysisArtwork::holeAt(double u, double v, Rgb* c) const {
    const double du = u - kHoleInset;
    for (const double centre : {length_ / 2 - kHoleSpacing / 2, length_ / 2 + kHoleSpacing / 2}) {
        const double dv = v - centre;
        const double r = std::sqrt(du * du + dv * dv);
        if (r >= kHoleRadius + 3)
            continue;
        if (blackBelt_)
            *c = kBlackBelt;
        else
            // The white belt lies a little below the paper: the cut edge
            // throws a thin shadow.
            *c = r > kHoleRadius - 4 ? Rgb{176, 176, 174} : kWhiteBelt;
        return true;
    }
    return false;
}

double AnalysisArtwork::showThroughAt(double u, double v) const {
    // Mirrored, and soft: the light spreads in the paper.
    const double x = width_ - u;
    int ink = 0;
    for (const auto& [dx, dy] :
         {std::pair{0.0, 0.0}, std::pair{kShowThroughSpread, 0.0}, std::pair{-kShowThroughSpread, 0.0},
          std::pair{0.0, kShowThroughSpread}, std::pair{0.0, -kShowThroughSpread}})
        ink += text_->at(x + dx, v + dy)[0] < 128 ? 1 : 0;
    return ink / 5.0;
}

bool AnalysisArtwork::beltStripAt(double u, double v) const {
    // A crop a little turned against the sheet: a wedge of belt in the
    // lower right corner, along the bottom or the right side.
    const double along = stripAlongBottom_ ? width_ - u : length_ - v;
    const double in = stripAlongBottom_ ? length_ - v : width_ - u;
    return along < stripRun_ && in < stripWidth_ * (1 - along / stripRun_);
}

Rgb AnalysisArtwork::at(double u, double v) const {
    const Rgb base = paper(u, v);
    switch (content_) {
    case SheetContent::PageNumber:
        if (pageNumberAt(u, v))
            return {30, 30, 34};
        break;
    case SheetContent::PencilLine:
        if (const double p = pencilAt(u, v); p > 0)
            return soiled(scaled(base, 1 - p * kPencilDepth / 255.0), u, v);
        break;
    case SheetContent::Stamp:
        if (stampAt(u, v))
            return kStampInk;
        break;
    case SheetContent::PenStroke:
        if (penAt(u, v))
            return soiled(kPenInk, u, v);
        break;
    case SheetContent::TextLine: {
        double shade = 0;
        if (v >= textLineV_ && v < textLineV_ + kTextLine && textAt(u, v, &shade)) {
            const uint8_t k = uint8_t(18 + 22 * shade);
            return {k, k, uint8_t(k + 4)};
        }
        break;
    }
    case SheetContent::PunchHoles: {
        Rgb hole{};
        if (holeAt(u, v, &hole))
            return hole;
        break;
    }
    case SheetContent::ShowThrough:
        if (const double t = showThroughAt(u, v); t > 0)
            return soiled(scaled(base, 1 - t * kShowThroughDepth / 255.0), u, v);
        break;
    case SheetContent::BeltStrip:
        if (beltStripAt(u, v))
            return kBlackBelt;
        break;
    case SheetContent::GrayPhoto:
    case SheetContent::ColourPhoto:
        if (u >= width_ * 0.12 && u < width_ * 0.88 && v >= length_ * 0.15 && v < length_ * 0.7)
            return photoAt(u, v, content_ == SheetContent::ColourPhoto);
        break;
    case SheetContent::PrintedText: {
        double shade = 0;
        if (textAt(u, v, &shade)) {
            const uint8_t k = uint8_t(18 + 22 * shade);
            return {k, k, uint8_t(k + 4)};
        }
        break;
    }
    case SheetContent::ColourText: {
        double shade = 0;
        if (textAt(u, v, &shade)) {
            // Lines of blue, with a red and a green line now and then.
            const int line = int(v / 200);
            return line % 7 == 3 ? Rgb{190, 30, 40} : line % 11 == 5 ? Rgb{30, 130, 60} : Rgb{30, 50, 170};
        }
        break;
    }
    default:
        break;
    }
    return soiled(base, u, v);
}

} // namespace qxsim
