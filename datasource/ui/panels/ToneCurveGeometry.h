// The arithmetic of the tone-curve editor: where a point of the view falls
// on the curve's grid, how a stroke writes a drawn table, and which gamma
// passes through a picked point.  No widgets: the view and its tests share it.
#pragma once

#include <array>
#include <cstdint>

namespace qxds::ui::tonecurve {

inline constexpr int kChannelCount = 8;
inline constexpr int kMethodCount = 2;
inline constexpr int kMethodGamma = 0;
inline constexpr int kMethodDrawn = 1;
inline constexpr int kLevelCount = 256;
// The range a picked gamma is kept in (an infinite one counts as the top).
inline constexpr float kMinGamma = 0.2f;
inline constexpr float kMaxGamma = 5.0f;

using Table = std::array<uint8_t, kLevelCount>;

struct SPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const SPoint&, const SPoint&) = default;
};

// The grid inside the view's one-point frame: inner width W = w - 2 and
// height H = h - 2; y grows downwards, the top row is level 255.
struct SGrid {
    double width = 0;
    double height = 0;

    static SGrid ofView(double viewWidth, double viewHeight) { return {viewWidth - 2, viewHeight - 2}; }
    // trunc((x - 1) * 256 / W)
    int columnOf(double x) const;
    // trunc((H - y) * 256 / H)
    int levelOf(double y) const;
    // x into [1, 1 + W]; y at or above the top edge becomes 0, at or below
    // the bottom edge H.
    SPoint clamp(SPoint p) const;
};

Table IdentityTable();
// Entry i = trunc(255 * (i / 255)^(1 / gamma)), in single precision.
Table GammaTable(float gamma);

// Writes the stroke from a to b (either order) into a drawn table: the
// columns from the left end up to, not including, the right end's column,
// on a straight line from the left end's level.
void DrawSegment(Table& table, const SGrid& grid, SPoint a, SPoint b);

// The gamma whose curve passes through p, kept within [0.2, 5.0]; the two
// corners where the quotient is undefined give the identity's 1.0.
float PickGamma(const SGrid& grid, SPoint p);

} // namespace qxds::ui::tonecurve
