// Colour thresholds by brightness derived from a sensitivity: the gamma of
// the scanner's colour output is undone, the level is lowered by a share
// that grows with the sensitivity, and the difference is the smallest
// colourfulness that counts.
#pragma once

#include <cstdint>

namespace Kdi::Rasto {

class ColorOrGrayThresholdBuilder {
public:
    virtual ~ColorOrGrayThresholdBuilder() = default;
    // A 256-entry table; false for another length or a sensitivity outside 1 to 7.
    virtual bool BuildThreshold(uint8_t* table, int32_t length) = 0;
    virtual int32_t SetGammaTable(const uint8_t* table, int32_t length) = 0;
    virtual int32_t getMinSensitivity() const { return 1; }
    virtual int32_t getMaxSensitivity() const { return 7; }
    virtual double getOffsetTable(int32_t sensitivity) const = 0;
    virtual double gmm(double x) const = 0;
    virtual double gmminv(double x) const = 0;

    // 0 with the offset of the sensitivity (0: the builder's own); 87 below
    // 1, 259 above the range.
    int32_t GetOffset(double* out, int32_t sensitivity) const;

    int32_t sensitivity() const { return m_sensitivity; }
    void setSensitivity(int32_t s) { m_sensitivity = s; }
    int32_t tableRow() const { return m_tableRow; }
    void setTableRow(int32_t row) { m_tableRow = row; }

protected:
    int32_t m_sensitivity = 1;
    int32_t m_tableRow = 0;
};

class ColorOrGrayThresholdBuilderImp : public ColorOrGrayThresholdBuilder {
public:
    ColorOrGrayThresholdBuilderImp() = default;
    // The table row comes from the light-calibration state.
    ColorOrGrayThresholdBuilderImp(int32_t sensitivity, int32_t tableRow);

    bool BuildThreshold(uint8_t* table, int32_t length) override;
    int32_t SetGammaTable(const uint8_t*, int32_t) override { return 0; }
    // The table has one row, used whatever row is set.
    double getOffsetTable(int32_t sensitivity) const override;
    double gmm(double x) const override;
    double gmminv(double x) const override;
};

} // namespace Kdi::Rasto
