// The values, texts and images that the panel browser, tool tips and scan
// information show for an input panel.
#include "app/foundation/InputModel.h"

#include "app/foundation/Localization.h"
#include "app/foundation/TwainBlocks.h"

#include <array>
#include <cmath>
#include <limits>

namespace pgw {

namespace {

std::string localized(const char* key) {
    return Localization::main()->localizedString(key);
}

// Driver paper size -> displayed paper size, by index 0..9.
constexpr std::array<int32_t, 10> kDriverPaperSizes = {1, 2, 8, 3, 9, 4, 5, 10, 6, 7};

// Colour-mode keys of the panel's own modes and of the driver's, by mode 0..7.
constexpr std::array<const char*, 8> kColorKeys = {"Color_ColBWDetector",
                                                   "Color_Color",
                                                   "Color_Color_Photo",
                                                   "Color_Gray",
                                                   "Color_Gray_Photo",
                                                   "Color_BW",
                                                   "",
                                                   ""};
// Photo modes 2 and 4 share the text of plain modes 1 and 3 here, and modes 6 and 7 have texts
// that the panel's own table leaves empty.
constexpr std::array<const char*, 8> kDriverColorKeys = {
    "Color_DrvColBWDetector", "Color_DrvColor", "Color_DrvColor", "Color_DrvGray",
    "Color_DrvGray",          "Color_DrvBW",    "Color_DrvED",    "Color_DrvLUX2"};

// Ends at 11: size 12, the custom size, has no fixed text and is handled in dispPaperSize.
constexpr std::array<const char*, 12> kPaperSizeKeys = {
    "PaperSize_Auto", "PaperSize_A4",  "PaperSize_A5",    "PaperSize_A6",
    "PaperSize_B5",   "PaperSize_B6",  "PaperSize_Legal", "PaperSize_Letter",
    "PaperSize_A5R",  "PaperSize_A6R", "PaperSize_B6R",   "PaperSize_MAX"};

// The index is the stored resolution type. kResolutionKeys must keep the same order, since
// dispResolution finds a position here and uses it there.
constexpr std::array<int32_t, 6> kResolutions = {-1, 150, 200, 300, 400, 600};
constexpr std::array<const char*, 6> kResolutionKeys = {"Resolution_Auto", "Resolution_150",
                                                        "Resolution_200",  "Resolution_300",
                                                        "Resolution_400",  "Resolution_600"};

constexpr std::array<const char*, 4> kReaderSideKeys = {"ReadPage_Skip", "ReadPage_One", "ReadPage_Both",
                                                        "ReadPage_Folio"};
constexpr std::array<const char*, 4> kReaderSideIcons = {"panel_blankskip.png", "panel_simplex.png",
                                                         "panel_duplex.png", "panel_folio.png"};

// Built-in icons by colour-mode group (row) and resolution column.
constexpr const char* kBuiltInIcons[4][3] = {
    {"icn_A600.icns", "icn_A300.icns", "icn_A150.icns"},
    {"icn_C600.icns", "icn_C300.icns", "icn_C150.icns"},
    {"icn_G600.icns", "icn_G300.icns", "icn_G150.icns"},
    {"icn_B600.icns", "icn_B300.icns", "icn_B150.icns"},
};
// Folds eight modes into four icon rows: plain and photo modes share a row, and modes 5, 6 and 7
// all use the last one.
constexpr std::array<int, 8> kIconRowOfColorMode = {0, 1, 1, 2, 2, 3, 3, 3};

// Returns null for an index outside the table. The negative test comes first because the cast
// would turn -1 into a huge unsigned number.
template <size_t N> const char* keyAt(const std::array<const char*, N>& keys, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < N ? keys[static_cast<size_t>(index)] : nullptr;
}

int32_t truncatedResolution(float dpi) {
    if (std::isnan(dpi)) {
        return 0;
    }
    if (std::fabs(dpi) >= 2147483648.0f) {
        return dpi < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(dpi);
}

} // namespace

int32_t InputModel::currentColorMode() const {
    if (!isUseDriverSetting) {
        return scnStColorType;
    }
    // Page type detection outranks the pixel type, so the mode is automatic whatever
    // icap_PIXELTYPE holds.
    if (ccap_KDI_DETECTPAGETYPE != 0) {
        return 0;
    }
    switch (icap_PIXELTYPE) {
    case 2:
        // Pixel type 2 is colour in TWAIN, 1 is grey and 0 black-and-white. Only a photo mode of
        // exactly 1 selects the photo variant.
        return ccap_KDI_PHOTOMODE == 1 ? 2 : 1;
    case 1:
        return ccap_KDI_PHOTOMODE == 1 ? 4 : 3;
    case 0:
        // Text enhancement is tested before the halftone, so a panel with both shows 7 and not 6.
        if (ccap_KDI_TEXTENHANCE != 0) {
            return 7;
        }
        // The halftone name must match exactly; the default block "None" gives 5.
        return TwainBlocks::textOfStr32(TwainBlocks::str32FromData(icap_HALFTONES.get())) == "Error Diffusion"
                   ? 6
                   : 5;
    default:
        // A pixel type the display does not know falls back to the panel-level mode.
        return scnStColorType;
    }
}

int32_t InputModel::currentPaperSize() const {
    if (!isUseDriverSetting) {
        return scnStPaperSizeType;
    }
    // Automatic size detection wins over any fixed size that is still stored.
    if (ccap_KDI_DETECTPAGESIZE != 0) {
        return 0;
    }
    // The driver numbers its sizes in another order: its 2 is shown as 8 (A5R) and its 3 as 3
    // (A6). The range test keeps -1 and -2 away from the array.
    if (ccap_KDIM_PAPERSIZE >= 0 && ccap_KDIM_PAPERSIZE < static_cast<int32_t>(kDriverPaperSizes.size())) {
        return kDriverPaperSizes[static_cast<size_t>(ccap_KDIM_PAPERSIZE)];
    }
    if (ccap_KDIM_PAPERSIZE == -1) {
        return 11;
    }
    if (ccap_KDIM_PAPERSIZE == -2) {
        return 12;
    }
    // Driver sizes such as 10 or -3 have no counterpart and show the panel-level size instead.
    return scnStPaperSizeType;
}

int32_t InputModel::currentResolution() const {
    if (!isUseDriverSetting) {
        // Type 3 gives 300; a stored type outside the table, such as 9, counts as automatic.
        bool known =
            scnStResolutionType >= 0 && scnStResolutionType < static_cast<int32_t>(kResolutions.size());
        return known ? kResolutions[static_cast<size_t>(scnStResolutionType)] : -1;
    }
    // Only the horizontal resolution is used, cut to whole dpi.
    return ccap_KDI_AUTORESOLUTION != 0 ? -1 : truncatedResolution(icap_XRESOLUTION);
}

int32_t InputModel::currentReaderSide() const {
    if (!isUseDriverSetting) {
        return scnStReaderSideType;
    }
    // The order sets the priority: a panel with blank skipping and duplex both on gives 0, and
    // folio also hides the duplex setting.
    if (ccap_KDI_BLANKSKIP != 0) {
        return 0;
    }
    if (ccap_KDI_FOLDLARGESIZE != 0) {
        return 3;
    }
    return cap_DUPLEXENABLED != 0 ? 2 : 1;
}

std::string InputModel::dispColorMode() const {
    // The text table follows the same switch as currentColorMode, so mode 1 reads Color_DrvColor
    // with driver settings and Color_Color without.
    const char* key = keyAt(isUseDriverSetting ? kDriverColorKeys : kColorKeys, currentColorMode());
    // A null key (mode outside the table) and an empty key (6 or 7 in the panel's own table) both
    // give an empty text.
    return key && *key ? localized(key) : std::string();
}

std::string InputModel::dispPaperSize() const {
    int32_t size = currentPaperSize();
    if (size == 12) {
        std::optional<std::string> name = TwainBlocks::nameOfBlock(ccap_KDIM_CUSTOMPAGESIZENAME.get());
        // The stored name itself serves as the localisation key; a block that yields no name gives
        // an empty text.
        return name ? Localization::main()->localizedString(*name) : std::string();
    }
    const char* key = keyAt(kPaperSizeKeys, size);
    return key ? localized(key) : std::string();
}

std::string InputModel::dispResolution() const {
    int32_t dpi = currentResolution();
    // The driver may hold any dpi, such as 240, so the number is formatted into the text instead
    // of being looked up.
    if (isUseDriverSetting) {
        return dpi == -1 ? localized("Resolution_DrvAuto")
                         : Localization::main()->localizedFormat("Resolution_DrvUnit", int64_t{dpi});
    }
    // With driver settings off, currentResolution returns only values from kResolutions, so this
    // search turns the value back into its table position.
    for (size_t i = 0; i < kResolutions.size(); ++i) {
        if (kResolutions[i] == dpi) {
            return localized(kResolutionKeys[i]);
        }
    }
    return {};
}

std::string InputModel::dispReaderSide() const {
    const char* key = keyAt(kReaderSideKeys, currentReaderSide());
    return key ? localized(key) : std::string();
}

OptImage InputModel::dispIcon() const {
    std::shared_ptr<WholeModel> whole = input_WholeModel.get();
    // The alternate icon is final: if its path yields no image, neither the panel's own icon nor a
    // built-in one is tried.
    if (whole && whole->useAlternateIcon) {
        return WholeModel::iconImageWithPath(whole->alternateIconPath.get());
    }
    // A missing common part and an empty path both lead on to the built-in icons.
    if (OptString icon = whole ? whole->iconPath.get() : std::nullopt; icon && !icon->empty()) {
        return WholeModel::iconImageWithPath(icon);
    }
    int32_t mode = currentColorMode();
    if (mode < 0 || mode >= static_cast<int32_t>(kIconRowOfColorMode.size())) {
        return std::nullopt; // a stored mode outside the table has no built-in icon
    }
    int32_t dpi = currentResolution();
    // Picks the nearest of three drawings: 400 dpi and above, or automatic (-1), use the 600 icon,
    // 200 to 399 the 300 icon and the rest the 150 icon. Mode 1 at 240 dpi thus shows
    // icn_C300.icns.
    int column = dpi >= 400 || dpi < 0 ? 0 : dpi >= 200 ? 1 : 2;
    return WholeModel::iconImageWithPath(
        std::string(kBuiltInIcons[kIconRowOfColorMode[static_cast<size_t>(mode)]][column]));
}

OptImage InputModel::dispReaderSideIcon() const {
    // A read side outside 0 to 3 has no icon.
    const char* name = keyAt(kReaderSideIcons, currentReaderSide());
    return name ? ImageCatalog::imageNamed(name) : std::nullopt;
}

OptImage InputModel::dispDeskewIcon() const {
    // Both deskew methods of the panel-level field, 1 and 2, show the same icon.
    bool on = isUseDriverSetting ? ccap_KDI_DESKEW != 0 : scnStSkewType != 0;
    return on ? ImageCatalog::imageNamed("panel_deskew.png") : std::nullopt;
}

OptImage InputModel::dispRecognizeDirectionIcon() const {
    // The switch decides which of the two settings counts; the other is ignored even when it is
    // on.
    bool on = isUseDriverSetting ? ccap_KDI_RECOGNIZE_DIRECTION != 0 : isRecCharDir;
    return on ? ImageCatalog::imageNamed("panel_textdir.png") : std::nullopt;
}

} // namespace pgw
