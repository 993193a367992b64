// The image palette: edge emphasis, rotation, inversion, bleed-through,
// drop-out and colour enhancement of each side, saturation, shadow removal
// and the bi-level filters; and text orientation, in both views.
#include "BasicSettings.h"
#include "FKeyPanel.h"
#include "FStaticTextField.h"
#include "PaletteKit.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "twain/CustomCapabilities.h"
#include "twain/Twain.h"
#include "ui/ViewTag.h"

#include <QBoxLayout>
#include <QComboBox>

using namespace qxds::ui::kit;
namespace custom = qx::twain::custom;

namespace qxds::ui {

namespace {

// Set in a capability number to reach the back side's value; the bare number is used for the
// front.
constexpr uint16_t kBackSide = 0x8800;

// An on-first switch shows 0 for a capability that is on.
int OnFirstPosition(int32_t value) {
    // Any non-zero value counts as on, so 2 shows position 0 just as 1 does.
    return value != 0 ? 0 : 1;
}
int32_t OnFirstValue(int position) {
    return position == 0 ? 1 : 0;
}

} // namespace

namespace enhance {

// Item of a drop-out pop-up: 0-3 drop-out colours, 4 on the enhanced ones.
int DropOutItem(int32_t dropOut, int32_t enhance) {
    // Enhancement wins when both are set: drop-out 2 with enhancement 1 gives item 4, and the
    // drop-out is not shown.
    return enhance != 0 ? enhance + 3 : dropOut;
}
std::pair<int32_t, int32_t> DropOutValues(int item) {
    // A negative item clears both values, the same result as item 0.
    if (item < 0)
        return {0, 0};
    // At most one of the pair is non-zero, so picking one kind clears the other: item 2 gives {2,
    // 0} and item 5 gives {0, 2}, which DropOutItem turns back into 5.
    return item < 4 ? std::pair<int32_t, int32_t>{item, 0} : std::pair<int32_t, int32_t>{0, item - 3};
}

// The two bi-level switches (positions, 0 on) and the capability's bits.
std::pair<int, int> BinIPPositions(int32_t value) {
    // Position 0 is on, so value 1 is the first switch on and the second off. 0 and values outside
    // 1 to 3 show both off.
    switch (value) {
    case 1:
        return {0, 1};
    case 2:
        return {1, 0};
    case 3:
        return {0, 0};
    default:
        return {1, 1};
    }
}
int32_t BinIPValue(int first, int second) {
    if (first == 0 && second == 1)
        return 1;
    if (first == 1 && second == 0)
        return 2;
    if (first == 0 && second == 0)
        return 3;
    // Both off, and also the result when a position is neither 0 nor 1, so an odd pair stores 0.
    return 0;
}

} // namespace enhance

// Builds the palette and stores it in mImagePalette, which the set-up, sync and change methods
// below read, so it has to run before them.
void CPaletteSet::buildImagePalette() {
    auto* palette = new ComKelvarDevicesQxT72FKeyPanel;
    palette->setObjectName("QXUIImagePalette");
    palette->setWindowTitle(Text("ImagePaletteTitle"));
    auto* layout = new QVBoxLayout(palette);
    QBoxLayout* rows = nullptr;
    QWidget* group = Group(palette, "ImageGroup", &rows);
    Row(rows, "EdgeEmphasis",
        Popup(group, 302,
              {{"EdgeEmphasis 0", 0},
               {"EdgeEmphasis 1", 1},
               {"EdgeEmphasis 2", 2},
               {"EdgeEmphasis 3", 3},
               {"EdgeEmphasis 4", 4},
               {"EdgeEmphasis 5", 5}}));
    // The items run from 1 to 4 while the capability holds one more. Set-up subtracts 1 and the
    // change handler adds it back, so Rotate 0 is stored as 2 and Rotate 270 as 5; both places
    // must move together.
    Row(rows, "ImageRotate",
        Popup(group, 311, {{"Rotate 0", 1}, {"Rotate 90", 2}, {"Rotate 180", 3}, {"Rotate 270", 4}}));
    Row(rows, "Inverse", OnFirstSwitch(group, 320));
    Row(rows, "BleedThrough", OnFirstSwitch(group, 340));
    Row(rows, "BleedThroughLevel",
        Popup(group, 341,
              {{"Level 0", 0},
               {"Level 1", 1},
               {"Level 2", 2},
               {"Level 3", 3},
               {"Level 4", 4},
               {"Level 5", 5},
               {"Level 6", 6},
               {"Level 7", 7},
               {"Level 8", 8}}));
    Row(rows, "ColorSaturation", OnFirstSwitch(group, 350));
    Row(rows, "RemoveShadow", OnFirstSwitch(group, 351));
    // The basic settings fill and read the moiré pop-up: its choices follow the resolution.
    QComboBox* moire = Popup(group, kTagReduceMoire, {});
    QObject::connect(moire, &QComboBox::activated, moire,
                     [this, moire](int) { mController.basicSettings().changeReduceMoireControls(moire); });
    Row(rows, "ReduceMoire", moire);
    // One list serves both sides. The numbers must match DropOutItem and DropOutValues, which
    // split them at 4 between two capabilities.
    const std::vector<std::pair<std::string, int>> dropOut = {
        {"DropOut None", 0},     {"DropOut Red", 1},        {"DropOut Green", 2},    {"DropOut Blue", 3},
        {"ColorEnhance Red", 4}, {"ColorEnhance Green", 5}, {"ColorEnhance Blue", 6}};
    Row(rows, "DropOutFront", Popup(group, 362, dropOut));
    Row(rows, "DropOutBack", Popup(group, 364, dropOut));
    Row(rows, "EPubFilter",
        Popup(group, 370,
              {{"EPubFilter Off", 0}, {"EPubFilter 1", 1}, {"EPubFilter 2", 2}, {"EPubFilter 3", 3}}));
    Row(rows, "BinIPFilter1", OnFirstSwitch(group, 371));
    Row(rows, "BinIPFilter2", OnFirstSwitch(group, 372));
    layout->addWidget(group);
    // The photo mode sits in a group of its own, taken off at the first set-up.
    QWidget* photo = Group(palette, "PhotoModeGroup", &rows);
    Row(rows, "PhotoMode", OnFirstSwitch(photo, 380));
    layout->addWidget(photo);
    mImagePalette = palette;
    // OnChange looks each control up by tag, so this loop comes after the groups are in place. A
    // new control needs its tag here and a case in changeImageEnhanceControl.
    for (int tag : {302, 311, 320, 340, 341, 350, 351, 362, 364, 370, 371, 372, 380})
        OnChange(palette, tag, [this, tag] { changeImageEnhanceControl(tag); });
}

// Loads the capabilities into the controls through Put, which blocks their signals, so loading is
// not taken for a user's change. The simple view gets only control 330.
void CPaletteSet::initImageEnhanceUI() {
    QWidget* p = mImagePalette;
    const bool advanced = !simple();
    if (advanced) {
        Put(p, 370, capS(custom::CCAP_KDI_EPUBFILTER));
        Put(p, 302, capS(custom::CCAP_KDI_EDGEEMPHASIS));
        Put(p, 311, capS(custom::CCAP_KDI_DATAORIENTATION) - 1);
        Put(p, 320, OnFirstPosition(capS(custom::CCAP_KDI_REVERSESCANTYPE)));
        Put(p, 350, OnFirstPosition(capS(custom::CCAP_KDI_COLORSATURATION)));
        Put(p, 351, OnFirstPosition(capS(custom::CCAP_KDIM_REMOVESHADOW_ACTION)));
    }
    Put(current(), 330, capS(custom::CCAP_KDI_RECOGNIZE_DIRECTION));
    if (advanced) {
        Put(p, 340, OnFirstPosition(capS(custom::CCAP_KDI_BLEEDTHROUGH)));
        Put(p, 341, capS(custom::CCAP_KDI_BLEEDTHROUGH_THRESHOLD));
    }
    removeGroupOf(p, 380);
    if (advanced) {
        Put(p, 380, OnFirstPosition(capS(custom::CCAP_KDI_PHOTOMODE)));
        Put(p, 362,
            enhance::DropOutItem(capS(custom::CCAP_KDI_DROPOUT), capS(custom::CCAP_KDI_COLORENHANCE)));
        Put(p, 364,
            enhance::DropOutItem(capS(custom::CCAP_KDI_DROPOUT | kBackSide),
                                 capS(custom::CCAP_KDI_COLORENHANCE | kBackSide)));
        // One capability feeds two switches: 2 puts 371 at 1 (off) and 372 at 0 (on).
        const auto [first, second] = enhance::BinIPPositions(capS(custom::CCAP_KDI_BINIPFILTER));
        Put(p, 371, first);
        Put(p, 372, second);
    }
    syncImageEnhanceUI();
}

// Sets what is enabled, not what is shown. It reads the capabilities and not the controls, so a
// handler has to store its value before calling this. While hasImage() holds, each item set here
// is disabled.
void CPaletteSet::syncImageEnhanceUI() {
    const bool a = !hasImage();
    SetItemEnabled(current(), 330, a);
    if (simple())
        return;
    QWidget* p = mImagePalette;
    // In TWAIN, pixel type 0 is black and white, 1 is grey and 2 is RGB colour.
    const int32_t pixel = capS(ICAP_PIXELTYPE);
    const bool t = pixel == 0 && capS(custom::CCAP_KDI_TEXTENHANCE) != 0;
    const bool d = capS(custom::CCAP_KDI_DETECTPAGETYPE) != 0;
    const int32_t m = capS(custom::CCAP_KDI_DETECTPAGETYPE_MODE);
    const bool g = capS(custom::CCAP_KDIM_GAMMAMODE) != 0;
    SetItemEnabled(p, 302, a && !t);
    // A fixed rotation can be chosen only while direction recognition is off, which is why a
    // change of 330 calls this method again.
    SetItemEnabled(p, 311, a && capS(custom::CCAP_KDI_RECOGNIZE_DIRECTION) == 0);
    SetItemEnabled(p, 320, a && (pixel == 0 || d));
    SetItemEnabled(p, 340, a && !t && !d);
    // The level follows its switch as well as the conditions of 340, so changing 340 must sync
    // too.
    SetItemEnabled(p, 341, a && !t && !d && capS(custom::CCAP_KDI_BLEEDTHROUGH) != 0);
    SetItemEnabled(p, 362, a && pixel != 2 && !d);
    SetItemEnabled(p, 364, a && pixel != 2 && !d);
    // With page type detection off the pixel type decides, with it on only the mode does: pixel
    // type 0 with mode 1 enables saturation, pixel type 2 with mode 0 disables it.
    SetItemEnabled(p, 350, a && ((!d && (pixel == 1 || pixel == 2)) || (d && m == 1)));
    SetItemEnabled(p, 351, a);
    SetItemEnabled(advancedView(), 607, a);
    for (int tag : {370, 371, 372})
        SetItemEnabled(p, tag, a && !d && pixel == 0);
    SetItemEnabled(p, 380, a && !g && pixel != 0);
    ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(p);
}

// Stores the control tagged tag in its capability, and syncs where other items depend on that
// value.
void CPaletteSet::changeImageEnhanceControl(int tag) {
    QWidget* p = mImagePalette;
    switch (tag) {
    case 302:
        setS(custom::CCAP_KDI_EDGEEMPHASIS, GetItemIntValue(p, 302));
        break;
    case 311:
        setS(custom::CCAP_KDI_DATAORIENTATION, GetItemIntValue(p, 311) + 1);
        // A turned page changes the scan area; the area panel resets it.
        break;
    case 320:
        setS(custom::CCAP_KDI_REVERSESCANTYPE, OnFirstValue(GetItemIntValue(p, 320)));
        break;
    case 330:
        // Read from current() and not from the palette, because 330 belongs to whichever view is
        // in use.
        setS(custom::CCAP_KDI_RECOGNIZE_DIRECTION, GetItemIntValue(current(), 330));
        syncImageEnhanceUI();
        syncPreferencePalette();
        break;
    case 340:
        setS(custom::CCAP_KDI_BLEEDTHROUGH, OnFirstValue(GetItemIntValue(p, 340)));
        syncImageEnhanceUI();
        break;
    case 341:
        setS(custom::CCAP_KDI_BLEEDTHROUGH_THRESHOLD, GetItemIntValue(p, 341));
        syncImageEnhanceUI();
        break;
    case 350:
        setS(custom::CCAP_KDI_COLORSATURATION, OnFirstValue(GetItemIntValue(p, 350)));
        break;
    case 351:
        setS(custom::CCAP_KDIM_REMOVESHADOW_ACTION, OnFirstValue(GetItemIntValue(p, 351)));
        break;
    case 362:
    case 364: {
        // Both capabilities of the side are written each time. An enhancement left behind would
        // make DropOutItem show it in place of the drop-out just picked.
        const uint16_t side = tag == 364 ? kBackSide : 0;
        const auto [dropOut, colour] = enhance::DropOutValues(GetItemIntValue(p, tag));
        setS(custom::CCAP_KDI_DROPOUT | side, dropOut);
        setS(custom::CCAP_KDI_COLORENHANCE | side, colour);
        syncImageEnhanceUI();
        break;
    }
    case 370:
        setS(custom::CCAP_KDI_EPUBFILTER, GetItemIntValue(p, 370));
        break;
    case 371:
    case 372:
        // The capability combines both switches, so a change of either reads the two.
        setS(custom::CCAP_KDI_BINIPFILTER,
             enhance::BinIPValue(GetItemIntValue(p, 371), GetItemIntValue(p, 372)));
        break;
    case 380:
        // The lookup gives null once the photo group is gone, and the capability then keeps its
        // value.
        if (qx::ui::itemInViewFromTag(p, 380) != nullptr)
            setS(custom::CCAP_KDI_PHOTOMODE, OnFirstValue(GetItemIntValue(p, 380)));
        break;
    default:
        // An unknown tag leaves here, before the favourites are touched.
        return;
    }
    // Runs after the switch so that the new orientation is already stored when the hook is called;
    // an unset hook is skipped.
    if (tag == 311 && hooks.resetScanArea)
        hooks.resetScanArea();
    changeFavoriteControls();
}

void CPaletteSet::showHideImagePalette() {
    toggle(mImagePalette);
}

} // namespace qxds::ui
