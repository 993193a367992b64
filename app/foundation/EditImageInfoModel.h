// The parameters of the edit the user is making to the page in the page
// editor; each editing run (on its own thread) reads them.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace pgw {

// A rectangle of fractions of the page (origin x, origin y, width, height).
struct RatioRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    bool operator==(const RatioRect&) const = default;
};

// One of the nine typical samples: the colour treatment and the brightness.
struct TypicalSample {
    enum Treatment { KeepColor, Gray, BlackAndWhite };
    Treatment treatment;
    int32_t brightness; // contrast is 0 for every sample
};

// The 3 by 3 grid of `sampleType`: rows colour, gray, black-and-white; columns -50, 0, +50.
constexpr std::array<TypicalSample, 9> kTypicalSamples = {{
    {TypicalSample::KeepColor, -50},
    {TypicalSample::KeepColor, 0},
    {TypicalSample::KeepColor, 50},
    {TypicalSample::Gray, -50},
    {TypicalSample::Gray, 0},
    {TypicalSample::Gray, 50},
    {TypicalSample::BlackAndWhite, -50},
    {TypicalSample::BlackAndWhite, 0},
    {TypicalSample::BlackAndWhite, 50},
}};

class EditImageInfoModel {
public:
    // The middle sample of the row that fits a page of `bitsPerPixel`:
    // what the editor shows after reverting the page.
    static int32_t revertedSampleType(int32_t bitsPerPixel) {
        return bitsPerPixel >= 24 ? 1 : bitsPerPixel >= 8 ? 4 : 7;
    }

    // Read and written as one unit, so an editing thread never sees half a rectangle.
    RatioRect ratioOfCropInfo() const {
        std::lock_guard lock(cropMutex_);
        return crop_;
    }
    void setRatioOfCropInfo(RatioRect r) {
        std::lock_guard lock(cropMutex_);
        crop_ = r;
    }

    int32_t imageProcessType = 0; // 0 tone and colour, 1 straighten and trim, 2 rotate
    bool isTypicalMode = true;    // a typical sample, else the custom values below
    int32_t sampleType = 1;
    int32_t brightnessValue = 0;
    int32_t contrastValue = 0;
    bool isGray = false;
    bool isBW = false;
    float slantValue = 0.0f; // degrees; the editing run straightens by its negation
    float trim_T = 0.0f;     // pixels, filled from the crop rectangle
    float trim_B = 0.0f;
    float trim_L = 0.0f;
    float trim_R = 0.0f;
    int32_t rotateValue = 0; // 90 or 270

private:
    mutable std::mutex cropMutex_;
    RatioRect crop_;
};

} // namespace pgw
