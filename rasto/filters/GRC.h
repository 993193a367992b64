// Tone stage: maps every 8-bit sample through the table of its channel; the
// tables come with the record or are built from its brightness and contrast.
#pragma once

#include "filters/PixelPassStage.h"

#include <cstdint>

namespace Kdi::Rasto {

struct tagGRCINFO {
    uint32_t ulSize;      // 1032
    uint8_t ucBrightness; // 1..255, 128 neutral; 0 keeps the record's tables
    uint8_t ucContrast;   // 1..255; 0 keeps the record's tables
    uint8_t ucGrayTable[256];
    uint8_t ucRedTable[256];
    uint8_t ucGreenTable[256];
    uint8_t ucBlueTable[256];
};
static_assert(sizeof(tagGRCINFO) == 1032);
inline constexpr uint32_t kGRCInfoSize = 1032;

enum ColorMode : int32_t { kColorModeBinary = 0, kColorModeGray = 1, kColorModeColor = 2 };

class CGRC : public CPixelPassStage {
public:
    CGRC();

    const char* getName() const override { return "GRC"; }
    int setInfo(CImg& image, void* info) override;

    // The kind of output the tables are built for; the photo flag counts for
    // gray and colour, the error-diffusion flag for binary output.
    void setMode(ColorMode mode, bool photo, bool errorDiffusion);

    // Fills the record's tables from its brightness and contrast (nothing when
    // either is 0).
    void setGRCTable(tagGRCINFO& info) const;
    // Contrast 1..255 as the builder's level 1..7.
    static int32_t contrastLevel(uint8_t contrast);

    int GRC(CImg& image) const;

protected:
    int pass(CImg& image) override { return GRC(image); }

private:
    tagGRCINFO m_info;
    ColorMode m_mode = kColorModeGray;
    bool m_bPhoto = false;
    bool m_bErrorDiffusion = false;
};

} // namespace Kdi::Rasto
