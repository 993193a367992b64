// The filter parameters the controls stand for.
#include "PaletteFixture.h"
#include "PaletteKit.h"

namespace qxds::test {
namespace {

using namespace qxds::ui;
using qx::foundation::Dictionary;

// Checks the dictionary of image filter parameters that the palettes derive from their controls.
// With puts the pixel type, text enhancement and gamma mode into the pool, brings the pop-ups and
// gamma controls in line, and returns the dictionary. The tests then look at which keys are
// present as well as at their values, since a missing key means that the setting is not applied.
class FilterParams : public PaletteSource {
protected:
    // The refresh calls must follow the pool writes, because the parameters are taken from the
    // controls.
    Dictionary With(int32_t pixelType, int32_t textEnhance, int32_t gammaMode) {
        SetCapSIntValue(P(), ICAP_PIXELTYPE, pixelType);
        SetCapSIntValue(P(), custom::CCAP_KDI_TEXTENHANCE, textEnhance);
        SetCapSIntValue(P(), custom::CCAP_KDIM_GAMMAMODE, gammaMode);
        ShowPoolInBasicPopups();
        palettes->buildGammaControls();
        palettes->updateGammaControls();
        return palettes->currentImageFilterParam();
    }
};

TEST_F(FilterParams, ToneCurvesTakeThePlaceOfBrightnessAndContrast) {
    Window();
    // RGB with a gamma in force: three tables of 256 entries, one for each byte value, replace
    // brightness and contrast.
    Dictionary d = With(2, 0, 1);
    for (const char* key : {"RedGammaTable", "GreenGammaTable", "BlueGammaTable"}) {
        ASSERT_TRUE(d.count(key)) << key;
        EXPECT_EQ(d.at(key).bytes()->size(), 256u);
    }
    EXPECT_FALSE(d.count("Brightness"));
    EXPECT_FALSE(d.count("GrayGammaTable"));
    EXPECT_FALSE(d.count("GrayToBin"));
    EXPECT_FALSE(d.count("Inverse"));

    // Bi-level with text enhancement keeps brightness and contrast beside the gray table.
    d = With(0, 1, 1);
    EXPECT_TRUE(d.count("GrayGammaTable"));
    EXPECT_TRUE(d.count("Brightness"));
    EXPECT_TRUE(d.count("Contrast"));
    EXPECT_EQ(d.at("GrayToBin").intValue(), 8);

    // Without a gamma, the middle slider positions 128 and 4 are passed on.
    d = With(1, 0, 0);
    EXPECT_EQ(d.at("Brightness").intValue(), 128);
    EXPECT_EQ(d.at("Contrast").intValue(), 4);
    EXPECT_FALSE(d.count("GrayGammaTable"));
}

TEST_F(FilterParams, ImageSettingsAsTheFilterCountsThem) {
    Window();
    QWidget* image = palettes->imagePalette();
    // These are set in the controls without calling a change handler, and With leaves the image
    // palette's controls as they are.
    SetItemIntValue(image, 302, 2);
    SetItemIntValue(image, 311, 3);
    SetItemIntValue(image, 350, 0);
    SetItemIntValue(image, 320, 0);
    SetItemIntValue(image, 370, 2);
    Dictionary d = With(0, 0, 0);
    // Strength 2 goes into the upper 16 bits and 1 into the lower: 131073.
    EXPECT_EQ(d.at("EmphasisEdge").intValue(), (2 << 16) | 1);
    // The filter counts from 1, so item 3 becomes 4.
    EXPECT_EQ(d.at("Orientation").intValue(), 4);
    EXPECT_EQ(d.at("ColorSaturation").intValue(), 1);
    EXPECT_EQ(d.at("GrayToBin").intValue(), 0);
    EXPECT_EQ(d.at("Inverse").intValue(), 1);
    EXPECT_EQ(d.at("EPubFilter").intValue(), 1);
    EXPECT_EQ(d.at("AutoResolution").intValue(), 0);
    SetCapSIntValue(P(), custom::CCAP_KDI_AUTORESOLUTION, 1);
    ShowPoolInBasicPopups();
    EXPECT_EQ(palettes->currentImageFilterParam().at("AutoResolution").intValue(), 1);
    EXPECT_EQ(ColorModeOfPool(0, 0, 1), 2);
}

} // namespace
} // namespace qxds::test
