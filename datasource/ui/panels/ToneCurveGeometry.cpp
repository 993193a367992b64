/*
 * Converts between view points and curve levels for the tone-curve editor. SGrid maps a clamped
 * point to a column and a level, from which DrawSegment fills table entries and PickGamma solves
 * for a gamma. Both limit the results again, since the far edges map to 256, one past the last
 * index.
 */
#include "ToneCurveGeometry.h"

#include "AccessFunctions.h"

#include <algorithm>
#include <cmath>

namespace qxds::ui::tonecurve {

int SGrid::columnOf(double x) const {
    return width > 0 ? static_cast<int>(std::trunc((x - 1) * kLevelCount / width)) : 0;
}

int SGrid::levelOf(double y) const {
    return height > 0 ? static_cast<int>(std::trunc((height - y) * kLevelCount / height)) : 0;
}

SPoint SGrid::clamp(SPoint p) const {
    // An empty grid must not put the upper bound below the lower one, which std::clamp does not
    // allow.
    p.x = std::clamp(p.x, 1.0, 1.0 + std::max(width, 0.0));
    if (p.y <= 1)
        p.y = 0;
    else if (p.y >= 1 + height)
        p.y = height;
    return p;
}

Table IdentityTable() {
    Table table;
    MakeLinearTable(table.data());
    return table;
}

Table GammaTable(float gamma) {
    Table table;
    MakeGammaTable(gamma, table.data());
    return table;
}

void DrawSegment(Table& table, const SGrid& grid, SPoint a, SPoint b) {
    if (grid.height <= 0)
        return;
    const SPoint& left = a.x <= b.x ? a : b;
    const SPoint& right = a.x <= b.x ? b : a;
    const int s = std::max(grid.columnOf(left.x), 0);
    const int e = std::min(grid.columnOf(right.x), kLevelCount);
    const int start = std::min(grid.levelOf(left.y), kLevelCount - 1);
    const int d = static_cast<int>(std::trunc((left.y - right.y) * kLevelCount / grid.height));
    const int n = e - s + 1;
    // On a 256 x 256 grid, a stroke from (1, 256) to (11, 236) has s = 0, e = 10, d = 20 and n =
    // 11, so column 9 gets 180 / 11 = 16. Column 10 is left for the next segment, which starts
    // there.
    for (int k = 0; k < e - s; ++k)
        table[static_cast<size_t>(s + k)] = static_cast<uint8_t>(std::clamp(start + k * d / n, 0, 255));
}

float PickGamma(const SGrid& grid, SPoint p) {
    const int gx = std::clamp(grid.columnOf(p.x), 0, kLevelCount - 1);
    const int gy = std::clamp(grid.levelOf(p.y), 0, kLevelCount - 1);
    // Solves y = x^(1 / gamma) for gamma: column 64 and level 128 give about 2.01.
    const float gamma = std::log(static_cast<float>(gx) / 255.0f) / std::log(static_cast<float>(gy) / 255.0f);
    if (std::isnan(gamma))
        return 1.0f;
    // Must come before the lower bound: level 255 divides by zero and gives minus infinity, which
    // would otherwise end up as the minimum.
    if (std::isinf(gamma))
        return kMaxGamma;
    // Also turns -0 into the bottom of the range.
    if (!(gamma >= kMinGamma))
        return kMinGamma;
    return std::min(gamma, kMaxGamma);
}

} // namespace qxds::ui::tonecurve
