// The image palette: what its controls show and write, and when they can be used.
#include "BasicSettings.h"
#include "FKeyPanel.h"
#include "PaletteFixture.h"
#include "frame/Img.h"

namespace qxds::test {
namespace {

using namespace qxds::ui;

// Tests both directions between the image palette and the capability pool. A test either writes
// capabilities and calls initImageEnhanceUI or syncImageEnhanceUI to see what the controls show,
// or sets a control and calls changeImageEnhanceControl with its tag to see what is written.
// Several controls do not hold the stored value itself but a shifted, combined or inverted one,
// and these conversions are pinned down by tables.
class ImagePalette : public PaletteSource {};

TEST_F(ImagePalette, DropOutAndEnhancementShareOnePopup) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    (void)c;
    SetCapSIntValue(P(), custom::CCAP_KDI_DROPOUT, 1);
    SetCapSIntValue(P(), custom::CCAP_KDI_COLORENHANCE, 2);
    palettes->initImageEnhanceUI();
    QWidget* p = palettes->imagePalette();
    // Enhancement values follow the three drop-out colours in the list, so enhancement 2 is item 2
    // + 3 = 5. It is shown even though a drop-out of 1 is stored as well.
    EXPECT_EQ(GetItemIntValue(p, 362), 5);
    // Choosing one kind clears the other: item 6 writes enhancement 3 and drop-out 0, item 2 the
    // reverse. The last row leaves enhancement at 1 for the back side check.
    const struct {
        int item;
        int32_t dropOut, enhance;
    } kChoices[] = {{2, 2, 0}, {6, 0, 3}, {0, 0, 0}, {4, 0, 1}};
    for (const auto& choice : kChoices) {
        SetItemIntValue(p, 362, choice.item);
        palettes->changeImageEnhanceControl(362);
        EXPECT_EQ(S(custom::CCAP_KDI_DROPOUT), choice.dropOut) << choice.item;
        EXPECT_EQ(S(custom::CCAP_KDI_COLORENHANCE), choice.enhance) << choice.item;
    }
    // The back side's pop-up writes the back copies only.
    SetItemIntValue(p, 364, 5);
    palettes->changeImageEnhanceControl(364);
    // The bits 0x8800 in the number select the back side's copy of a capability.
    EXPECT_EQ(S(custom::CCAP_KDI_COLORENHANCE | 0x8800), 2);
    EXPECT_EQ(S(custom::CCAP_KDI_COLORENHANCE), 1);
}

TEST_F(ImagePalette, BiLevelSwitchesAndTheirBits) {
    Window();
    QWidget* p = palettes->imagePalette();
    // The switches are the inverted bits: 371 is on while bit 0 is clear, 372 while bit 1 is
    // clear. Value 1 thus gives 0 and 1. Value 7 is shown like 0 and is written back as 0.
    const struct {
        int32_t value;
        int first, second;
    } kRows[] = {{1, 0, 1}, {2, 1, 0}, {3, 0, 0}, {0, 1, 1}, {7, 1, 1}};
    for (const auto& row : kRows) {
        SetCapSIntValue(P(), custom::CCAP_KDI_BINIPFILTER, row.value);
        palettes->initImageEnhanceUI();
        EXPECT_EQ(GetItemIntValue(p, 371), row.first) << row.value;
        EXPECT_EQ(GetItemIntValue(p, 372), row.second) << row.value;
        // Nothing was altered in the controls, so this write must give back the value just shown.
        palettes->changeImageEnhanceControl(371);
        EXPECT_EQ(S(custom::CCAP_KDI_BINIPFILTER), row.value == 7 ? 0 : row.value);
    }
}

TEST_F(ImagePalette, EachControlIsUsableWhereItHasAnEffect) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    QWidget* p = palettes->imagePalette();
    auto enabled = [p](int tag) { return qx::ui::itemInViewFromTag(p, tag)->isEnabled(); };
    // Gray pages without page type detection: the bi-level controls have no effect and are off.
    SetCapSIntValue(P(), ICAP_PIXELTYPE, 1);
    SetCapSIntValue(P(), custom::CCAP_KDI_DETECTPAGETYPE, 0);
    palettes->syncImageEnhanceUI();
    for (int tag : {362, 364, 350, 351})
        EXPECT_TRUE(enabled(tag)) << tag;
    for (int tag : {370, 371, 372, 320})
        EXPECT_FALSE(enabled(tag)) << tag;

    // Detection may now deliver either kind of page, so 320 becomes usable while 362 goes off.
    SetCapSIntValue(P(), custom::CCAP_KDI_DETECTPAGETYPE, 1);
    SetCapSIntValue(P(), custom::CCAP_KDI_DETECTPAGETYPE_MODE, 1);
    palettes->syncImageEnhanceUI();
    EXPECT_TRUE(enabled(350));
    EXPECT_TRUE(enabled(320));
    for (int tag : {362, 340, 341})
        EXPECT_FALSE(enabled(tag)) << tag;

    // With the direction recognised automatically, the page can no longer be turned by hand.
    SetCapSIntValue(P(), custom::CCAP_KDI_RECOGNIZE_DIRECTION, 1);
    palettes->syncImageEnhanceUI();
    EXPECT_FALSE(enabled(311));

    // A preview freezes every setting of the image.
    SetCapSIntValue(P(), custom::CCAP_KDI_RECOGNIZE_DIRECTION, 0);
    Kdi::Rasto::CImg image;
    ASSERT_TRUE(image.createImg(40, 30, 8, 1, 0, 100, 100));
    // No sync call follows, so giving the window an image must freeze the controls by itself. Item
    // 311 was released just before, so that its state here is due to the preview.
    c.setScanImage(image, 100, false);
    for (int tag : {302, 311, 320, 340, 341, 350, 351, 362, 364, 370, 371, 372})
        EXPECT_FALSE(enabled(tag)) << tag;
    // This control sits in the main view and not in the palette, but it is frozen too.
    EXPECT_FALSE(qx::ui::itemInViewFromTag(c.currentView(), 330)->isEnabled());
}

TEST_F(ImagePalette, ThePhotoModeGroupGoesOnceAndThePaletteShrinks) {
    Window();
    QWidget* p = palettes->imagePalette();
    EXPECT_EQ(qx::ui::itemInViewFromTag(p, 380), nullptr);
    // The group is already gone once the window exists. A second set-up must not take its height
    // off again.
    const int height = p->height();
    palettes->initImageEnhanceUI();
    EXPECT_EQ(p->height(), height);
    SetCapSIntValue(P(), ICAP_PIXELTYPE, 1);
    ShowPoolInBasicPopups();
    const qx::foundation::Dictionary d = palettes->currentImageFilterParam();
    // The filter still expects the key, so it is sent as 0 although no control stands for it.
    ASSERT_TRUE(d.count("PhotoMode"));
    EXPECT_EQ(d.at("PhotoMode").intValue(), 0);
}

TEST_F(ImagePalette, TheMoireChoicesOfTheResolutionAreInThePalette) {
    Window();
    auto* moire =
        qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(palettes->imagePalette(), kTagReduceMoire));
    ASSERT_NE(moire, nullptr);
    // The finer the resolution, the fewer choices remain: three at 200 dpi, two at 300, one at
    // 600.
    for (auto [dpi, choices] : {std::pair{200.0f, 3}, {300.0f, 2}, {600.0f, 1}}) {
        SetCapFloatValue(P(), ICAP_XRESOLUTION, dpi);
        controller->basicSettings().buildReduceMoireControls();
        EXPECT_EQ(moire->count(), choices) << dpi;
    }
    // Back to the resolution with the full list, so that the choice with data 3 can be found.
    SetCapFloatValue(P(), ICAP_XRESOLUTION, 200);
    controller->basicSettings().buildReduceMoireControls();
    moire->setCurrentIndex(moire->findData(3));
    // Selecting from code does not send activated, so the signal a user's choice would send is
    // given by hand.
    emit moire->activated(moire->currentIndex());
    EXPECT_EQ(S(custom::CCAP_KDI_REDUCE_MOIRE), 3);
}

TEST_F(ImagePalette, TurningThePageResetsTheAreaAndForgetsTheFavourite) {
    Window();
    int resets = 0;
    palettes->hooks.resetScanArea = [&resets] { ++resets; };
    // The first byte is the number of characters, followed by two bytes for each, low byte first:
    // "Fav1".
    uint8_t name[66] = {4, 'F', 0, 'a', 0, 'v', 0, '1', 0};
    SetCapStrValue(P(), custom::CCAP_KDIM_FAVORITENAME, name);
    // The stored orientation counts from 1 and the control from 0: 1 is shown as 0, and item 2 is
    // stored as 3.
    SetCapSIntValue(P(), custom::CCAP_KDI_DATAORIENTATION, 1);
    palettes->initImageEnhanceUI();
    EXPECT_EQ(GetItemIntValue(palettes->imagePalette(), 311), 0);
    SetItemIntValue(palettes->imagePalette(), 311, 2);
    palettes->changeImageEnhanceControl(311);
    EXPECT_EQ(S(custom::CCAP_KDI_DATAORIENTATION), 3);
    EXPECT_EQ(resets, 1);
    GetCapStrValue(P(), custom::CCAP_KDIM_FAVORITENAME, name);
    // A length byte of 0 is the empty name.
    EXPECT_EQ(name[0], 0);
}

} // namespace
} // namespace qxds::test
