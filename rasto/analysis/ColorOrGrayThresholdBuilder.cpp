/*
 * Builds a 256-entry table that gives, for each brightness, the colour difference needed to count
 * as colour. Each brightness goes through the gamma, is lowered by a share set by the sensitivity,
 * and comes back through the inverse gamma; the distance travelled is the entry.
 */
#include "analysis/ColorOrGrayThresholdBuilder.h"

#include <algorithm>
#include <cmath>

namespace Kdi::Rasto {
namespace {

constexpr int32_t kBelowRange = 87;
constexpr int32_t kAboveRange = 259;

// Share of the level taken off, by sensitivity 0 to 7.
constexpr double y_offsetTable[1][8] = {{0.0, 0.005, 0.045, 0.1, 0.16, 0.22, 0.29, 0.38}};

// The output gamma: linear near black, then a 1/2.2 power curve.
constexpr double kLinearSlope = 1.306;
constexpr double kGamma = 0.45454545454545453;
constexpr double kScale = 391.25;
constexpr double kOffset = 102.75;
// Levels at or below this after the gamma never count as colour.
constexpr double kDarkLimit = 45;

} // namespace

int32_t ColorOrGrayThresholdBuilder::GetOffset(double* out, int32_t sensitivity) const {
    // Zero is replaced by the builder's own sensitivity before the range checks, so an own value
    // of 0 still ends as below range.
    if (sensitivity == 0)
        sensitivity = m_sensitivity;
    if (sensitivity < 1)
        return kBelowRange;
    if (sensitivity > getMaxSensitivity() - getMinSensitivity() + 1)
        return kAboveRange;
    if (out != nullptr)
        *out = getOffsetTable(sensitivity);
    return 0;
}

ColorOrGrayThresholdBuilderImp::ColorOrGrayThresholdBuilderImp(int32_t sensitivity, int32_t tableRow) {
    m_sensitivity = sensitivity;
    m_tableRow = tableRow;
}

double ColorOrGrayThresholdBuilderImp::getOffsetTable(int32_t sensitivity) const {
    return y_offsetTable[0][std::clamp(sensitivity, 0, 7)];
}

double ColorOrGrayThresholdBuilderImp::gmm(double x) const {
    if (x <= 24)
        return kLinearSlope * x;
    return std::pow(x / 255, kGamma) * kScale - kOffset + 0.5;
}

// Inverse of gmm. The two branches of gmm meet near 31.4, so the switch here is at 32 on the
// output side.
double ColorOrGrayThresholdBuilderImp::gmminv(double x) const {
    if (x <= 32)
        return x / kLinearSlope;
    return std::pow((x + kOffset - 0.5) / kScale, 2.2) * 255;
}

bool ColorOrGrayThresholdBuilderImp::BuildThreshold(uint8_t* table, int32_t length) {
    double offset = 0;
    // Everything is checked before the first write, so a false return leaves the table untouched.
    if (table == nullptr || length != 256 || m_sensitivity < getMinSensitivity() ||
        m_sensitivity > getMaxSensitivity() || GetOffset(&offset, m_sensitivity) != 0)
        return false;
    for (int32_t v = 0; v < 256; ++v) {
        int32_t entry = v;
        // The curve reaches 289 at 255, so the upper levels are capped to 255.
        const double f = std::min(gmm(v), 255.0);
        if (f > kDarkLimit) {
            // The share grows steeply just above the dark limit and can push the result below
            // zero; the entry then stays at v. For v = 128 and sensitivity 4, f is about 183.8,
            // lowered 147.7 and g 95.2, which gives an entry of 33.
            const double lowered = f - (5 / (f - kDarkLimit) + offset) * f;
            if (lowered >= 0 && v > 0) {
                const double g = gmminv(lowered);
                const int32_t t = static_cast<int32_t>(v * ((v - g) / v) + 0.5);
                entry = std::min(t, v);
                if (entry < 1)
                    entry = 0;
            }
        }
        table[v] = static_cast<uint8_t>(entry);
    }
    return true;
}

} // namespace Kdi::Rasto
