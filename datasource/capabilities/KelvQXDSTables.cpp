// The scanner's capability tables: its descriptor rows, the handler rows
// that give single capabilities their side effects, and the capabilities
// that the window resets.
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"

#include <array>
#include <iterator>

namespace qxds {

namespace {

using QXDS = CKelvQXDS;

// Descriptor rows take their starting value by address, so each scalar here needs static storage
// and a C++ type as wide as the row's item type: uint16_t for TWTY_UINT16, int32_t for TWTY_INT32,
// float for kFloat. The compiler cannot check the match, because the same field also takes the
// list and range structs. A TWTY_INT32 row pointed at kOne16, for example, would name four bytes
// where only two exist.
constexpr uint16_t kOne16 = 1;
// These constants are shared between unrelated rows. To change the default of one capability,
// point its row at another constant; editing k0 itself would move every row that uses it.
constexpr int32_t k0 = 0;
constexpr int32_t k1 = 1;
constexpr int32_t k2 = 2;
constexpr int32_t k3 = 3;
constexpr int32_t k4 = 4;
constexpr int32_t k9 = 9;
constexpr int32_t k10 = 10;
constexpr int32_t k128 = 128;
// Separate from k0 so that the TWTY_UINT32 row of CCAP_KDIM_GAMMAMETHOD points at a value of its
// own unsigned type.
constexpr uint32_t kZeroU32 = 0;
constexpr float kOneFloat = 1.0f;

// Lengths in 1/1200 inch.
constexpr float kPhysicalHeight = 16800.0f;
// 10208 / 1200 is about 8.51 inches, just above the 10200 units of US Letter and Legal width. The
// height above, 16800 / 1200, is exactly the 14 inches of US Legal.
constexpr float kPhysicalWidth = 10208.0f;
// One value serves both the minimum width and the minimum height: 256 / 1200 is about 0.21 inch.
constexpr float kMinimumSide = 256.0f;

// The elements are float because the rows that use this list have the item type kFloat. Their
// order matters too, since the defaults are chosen by position.
constexpr float kResolutionList[] = {100, 150, 200, 240, 300, 400, 600};
// The 7 is the length of the list and has to follow it by hand, as the struct receives a bare
// pointer. The two 4s are zero-based positions, so both select 300 (100, 150, 200, 240, 300).
// Inserting a value before 300 without raising them to 5 would silently make 240 the choice. The X
// and Y rows share this struct, so both axes start equal.
constexpr SCapEnumInit kResolutions = {7, kResolutionList, 4, 4};
constexpr float kNativeResolutionList[] = {300, 600};
// Position 0 selects 300 for both axes.
constexpr SCapEnumInit kNativeResolutions = {2, kNativeResolutionList, 0, 0};
// A4 comes first because kSupportedSizes selects position 0; reordering the list changes the
// default size. The uint16_t elements match the TWTY_UINT16 item type of the row.
constexpr uint16_t kSizeList[] = {TWSS_A4, TWSS_JISB5, TWSS_USLETTER, TWSS_USLEGAL,
                                  TWSS_A5, TWSS_A6,    TWSS_JISB6};
constexpr SCapEnumInit kSupportedSizes = {7, kSizeList, 0, 0};
// Each row is a complete 34-byte TW_STR32 slot: a length byte, the characters, then zeros to the
// end. The fixed width puts the second name at byte 34, so the block can be walked by item size.
// The length must be kept in step with the text: "None" has 4 characters, and "Error Diffusion"
// has 15 with its space.
constexpr uint8_t kHalftoneNames[2][34] = {
    {4, 'N', 'o', 'n', 'e'},
    {15, 'E', 'r', 'r', 'o', 'r', ' ', 'D', 'i', 'f', 'f', 'u', 's', 'i', 'o', 'n'},
};
// The 2 counts names, not bytes, and position 0 selects "None".
constexpr SCapEnumInit kHalftones = {2, kHalftoneNames, 0, 0};

// Current, default, maximum, minimum, step.  Brightness moves in 127 steps
// and contrast in 3 on each side of 0, as the scanner's levels do.
constexpr float kThresholdValues[] = {128, 128, 255, 0, 1};
// The five values are told apart only by their position. TWAIN's own TW_RANGE runs minimum,
// maximum, step, default, current, so numbers taken from there must be reordered first.
constexpr SCapRangeInit kThreshold = {kThresholdValues};
// The step is about 7.87, so level 64 of 127 lies near 503.9. The division has to be done in
// float: 1000 / 127 in integers is 7, and 127 such steps would end at 889 instead of 1000. Since
// the step is not a round number, match a value to its nearest level rather than testing for
// equality.
constexpr float kBrightnessValues[] = {0, 0, 1000, -1000, 1000.0f / 127.0f};
constexpr SCapRangeInit kBrightness = {kBrightnessValues};
// A step of about 333.33 gives seven positions: -1000, -666.7, -333.3, 0, 333.3, 666.7 and 1000.
// An integer step of 333 would stop at 999.
constexpr float kContrastValues[] = {0, 0, 1000, -1000, 1000.0f / 3.0f};
constexpr SCapRangeInit kContrast = {kContrastValues};

// 66 bytes is a whole TW_STR64 slot, the kNameSlotSize of NameSlot.h, so a copy of the full item
// stays inside the array. The first byte is the character count, so NameFromSlot turns this slot
// into an empty string.
constexpr uint8_t kEmptyName[66] = {};
// A tone curve that changes nothing: entry i is i.
constexpr std::array<uint8_t, 256> kIdentityCurve = [] {
    // The braces are needed: before C++20, constant evaluation does not accept an uninitialised
    // local array, even one that is filled straight afterwards.
    std::array<uint8_t, 256> table{};
    // The counter is wider than the entries on purpose. A uint8_t would wrap from 255 to 0 and
    // never reach 256, so the loop would not end.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
    return table;
}();
// The gray, red, green and blue curve rows of both sides share this one table. A TWTY_STR255 item
// is 256 bytes, which is exactly one byte per tone; here byte 0 is the output for tone 0, not a
// length as in the name slots. The pointer can be constexpr only because kIdentityCurve has static
// storage.
constexpr const uint8_t* kCurve = kIdentityCurve.data();

} // namespace

// The container type decides what the fourth column must point at: the item itself for
// TWON_ONEVALUE, an SCapEnumInit for TWON_ENUMERATION, an SCapRangeInit for TWON_RANGE. A wrong
// pairing still compiles. The last column is 1 on rows that describe the device, such as physical
// size, native resolution and paper detection, and 0 on adjustable settings such as brightness. A
// BackCopyId row is a capability of its own that starts with the same type and value as its front
// row, so change the two together if both sides should still start alike.
const SMakeCapDesc sQXDSCapDesc[] = {
    {CAP_DUPLEXENABLED, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {CAP_DUPLEX, TWON_ONEVALUE, TWTY_UINT16, &kOne16, 1},
    {CAP_FEEDERENABLED, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 0},
    {CAP_FEEDERLOADED, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 1},
    {CAP_AUTOFEED, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 0},
    {CAP_AUTOSCAN, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 0},
    {CAP_PAPERDETECTABLE, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 1},
    {ICAP_PHYSICALHEIGHT, TWON_ONEVALUE, kFloat, &kPhysicalHeight, 1},
    {ICAP_PHYSICALWIDTH, TWON_ONEVALUE, kFloat, &kPhysicalWidth, 1},
    {ICAP_MINIMUMWIDTH, TWON_ONEVALUE, kFloat, &kMinimumSide, 1},
    {ICAP_MINIMUMHEIGHT, TWON_ONEVALUE, kFloat, &kMinimumSide, 1},
    {ICAP_XRESOLUTION, TWON_ENUMERATION, kFloat, &kResolutions, 0},
    {ICAP_YRESOLUTION, TWON_ENUMERATION, kFloat, &kResolutions, 0},
    {ICAP_XNATIVERESOLUTION, TWON_ENUMERATION, kFloat, &kNativeResolutions, 1},
    {ICAP_YNATIVERESOLUTION, TWON_ENUMERATION, kFloat, &kNativeResolutions, 1},
    {ICAP_SUPPORTEDSIZES, TWON_ENUMERATION, TWTY_UINT16, &kSupportedSizes, 0},
    {ICAP_HALFTONES, TWON_ENUMERATION, TWTY_STR32, &kHalftones, 0},
    {ICAP_AUTOMATICDESKEW, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {ICAP_THRESHOLD, TWON_RANGE, kFloat, &kThreshold, 0},
    {ICAP_MAXFRAMES, TWON_ONEVALUE, TWTY_UINT16, &kOne16, 1},
    {CCAP_KDI_TEXTENHANCE, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_TEXTENHANCE_BRIGHTNESS, TWON_ONEVALUE, TWTY_INT32, &k128, 0},
    {CCAP_KDI_TEXTENHANCE_CONTRAST, TWON_ONEVALUE, TWTY_INT32, &k128, 0},
    {CCAP_KDIM_UNIT, TWON_ONEVALUE, TWTY_INT32, &k2, 0},
    {CCAP_KDIM_CUSTOM_SCANAREA, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_MARGINLENGTH, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_DETECTPAGETYPE, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_DETECTPAGETYPE_THRESHOLD, TWON_ONEVALUE, TWTY_INT32, &k2, 0},
    {CCAP_KDI_DETECTPAGETYPE_AMOUNT, TWON_ONEVALUE, TWTY_INT32, &k2, 0},
    {CCAP_KDIM_DETECTPAGETYPE_BWMODE, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_DETECTPAGETYPE_MODE, TWON_ONEVALUE, TWTY_INT32, &k1, 0},
    {CCAP_KDI_DETECTPAGETYPE_GRAY_THRESHOLD, TWON_ONEVALUE, TWTY_INT32, &k2, 0},
    {CCAP_KDI_DETECTPAGETYPE_GRAY_AMOUNT, TWON_ONEVALUE, TWTY_INT32, &k2, 0},
    {CCAP_KDI_EPUBFILTER, TWON_ONEVALUE, TWTY_INT32, &k1, 0},
    {CCAP_KDI_BLANKSKIPSLICE3, TWON_ONEVALUE, TWTY_INT32, &k10, 0},
    {CCAP_KDIM_PAPERSIZE, TWON_ONEVALUE, TWTY_INT32, &k9, 0},
    {CCAP_KDI_DETECTPAGESIZE, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDIM_CUSTOMPAGESIZENAME, TWON_ONEVALUE, TWTY_STR64, kEmptyName, 0},
    {CCAP_KDI_BLANKSKIP, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_FOLDLARGESIZE, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_DESKEW, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_SKEWMETHOD, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_REDUCE_MOIRE, TWON_ONEVALUE, TWTY_INT32, &k1, 0},
    {CCAP_KDI_REMOVESHADOW, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 0},
    {CCAP_KDIM_REMOVESHADOW_ACTION, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 0},
    {CCAP_KDI_COLORSATURATION, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {CCAP_KDI_PHOTOMODE, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {ICAP_BRIGHTNESS, TWON_RANGE, kFloat, &kBrightness, 0},
    {CCAP_KDIM_BACKBRIGHTNESSENABLED, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {BackCopyId(ICAP_BRIGHTNESS), TWON_RANGE, kFloat, &kBrightness, 0},
    {ICAP_CONTRAST, TWON_RANGE, kFloat, &kContrast, 0},
    {CCAP_KDIM_BACKCONTRASTENABLED, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {BackCopyId(ICAP_CONTRAST), TWON_RANGE, kFloat, &kContrast, 0},
    {CCAP_KDI_EDGEEMPHASIS, TWON_ONEVALUE, TWTY_INT32, &k3, 0},
    {CCAP_KDI_DATAORIENTATION, TWON_ONEVALUE, TWTY_INT32, &k1, 0},
    {CCAP_KDI_REVERSESCANTYPE, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_RECOGNIZE_DIRECTION, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_BLEEDTHROUGH, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_BLEEDTHROUGH_THRESHOLD, TWON_ONEVALUE, TWTY_INT32, &k4, 0},
    {CCAP_KDI_DROPOUT, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_COLORENHANCE, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {BackCopyId(CCAP_KDI_DROPOUT), TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {BackCopyId(CCAP_KDI_COLORENHANCE), TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_ROTATEFEEDINGDIRECTION, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {CCAP_KDI_FEEDER_JAMLESS, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_DETECTDBLFEED_LENGTH, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_DETECTDBLFEED_ULTRASONIC, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_MANUALFEED, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_AUTOSTARTDELAY, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_PRESCAN, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDIM_WINDOW, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDIM_GRAYCURVE, TWON_ONEVALUE, TWTY_STR255, kCurve, 0},
    {CCAP_KDIM_REDCURVE, TWON_ONEVALUE, TWTY_STR255, kCurve, 0},
    {CCAP_KDIM_GREENCURVE, TWON_ONEVALUE, TWTY_STR255, kCurve, 0},
    {CCAP_KDIM_BLUECURVE, TWON_ONEVALUE, TWTY_STR255, kCurve, 0},
    {CCAP_KDIM_GRAYGAMMA, TWON_ONEVALUE, kFloat, &kOneFloat, 0},
    {CCAP_KDIM_REDGAMMA, TWON_ONEVALUE, kFloat, &kOneFloat, 0},
    {CCAP_KDIM_GREENGAMMA, TWON_ONEVALUE, kFloat, &kOneFloat, 0},
    {CCAP_KDIM_BLUEGAMMA, TWON_ONEVALUE, kFloat, &kOneFloat, 0},
    {BackCopyId(CCAP_KDIM_GRAYCURVE), TWON_ONEVALUE, TWTY_STR255, kCurve, 0},
    {BackCopyId(CCAP_KDIM_REDCURVE), TWON_ONEVALUE, TWTY_STR255, kCurve, 0},
    {BackCopyId(CCAP_KDIM_GREENCURVE), TWON_ONEVALUE, TWTY_STR255, kCurve, 0},
    {BackCopyId(CCAP_KDIM_BLUECURVE), TWON_ONEVALUE, TWTY_STR255, kCurve, 0},
    {BackCopyId(CCAP_KDIM_GRAYGAMMA), TWON_ONEVALUE, kFloat, &kOneFloat, 0},
    {BackCopyId(CCAP_KDIM_REDGAMMA), TWON_ONEVALUE, kFloat, &kOneFloat, 0},
    {BackCopyId(CCAP_KDIM_GREENGAMMA), TWON_ONEVALUE, kFloat, &kOneFloat, 0},
    {BackCopyId(CCAP_KDIM_BLUEGAMMA), TWON_ONEVALUE, kFloat, &kOneFloat, 0},
    {CCAP_KDIM_GAMMAMODE, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDIM_GAMMAMETHOD, TWON_ONEVALUE, TWTY_UINT32, &kZeroU32, 0},
    {CCAP_KDIM_CUSTOMGAMMANAME, TWON_ONEVALUE, TWTY_STR64, kEmptyName, 0},
    {CCAP_KDIM_FAVORITENAME, TWON_ONEVALUE, TWTY_STR64, kEmptyName, 0},
    {CCAP_KDI_AUTORESOLUTION, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {CCAP_KDIM_TRIMMING, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {CCAP_KDI_DFDINDIFFERENT_START_POSOFY, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_DFDINDIFFERENT_END_POSOFY, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
    {CCAP_KDI_SEPARATIONRETRY, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 0},
    {CCAP_KDI_SKEWDETECT, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {CCAP_KDI_THINPAPER, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {CCAP_KDI_NONSEPARATIONFEED, TWON_ONEVALUE, TWTY_BOOL, &kFalse, 0},
    {CCAP_KDI_BINIPFILTER, TWON_ONEVALUE, TWTY_INT32, &k0, 0},
};
// Adding or dropping a row stops the build until this number is changed as well. It cannot notice
// a repeated capability or a value of the wrong type.
static_assert(std::size(sQXDSCapDesc) == 100);

// The casts turn pointers to CKelvQXDS members into the common CapHandler type. Such a pointer may
// only be called on an object that really is a CKelvQXDS, so these rows must not be reused for
// another source class. Related capabilities share a handler: both resolutions, automatic feed and
// scan, the four scan area values, and the front tone settings. The BackCopyId capabilities have
// no row here. A row does not depend on sQXDSCapDesc either: CAP_XFERCOUNT and the scan area
// capabilities have a handler but no descriptor there.
const SCapHandler sQXDSCapHandlers[] = {
    {CAP_FEEDERENABLED, static_cast<CapHandler>(&QXDS::HandleFeederEnabled)},
    {ICAP_XRESOLUTION, static_cast<CapHandler>(&QXDS::HandleResolution)},
    {ICAP_YRESOLUTION, static_cast<CapHandler>(&QXDS::HandleResolution)},
    {ICAP_THRESHOLD, static_cast<CapHandler>(&QXDS::HandleThreshold)},
    {ICAP_MINIMUMWIDTH, &CDataSource::HandlePhysicalSize},
    {ICAP_MINIMUMHEIGHT, &CDataSource::HandlePhysicalSize},
    {CAP_XFERCOUNT, static_cast<CapHandler>(&QXDS::HandleXferCount)},
    {CAP_DUPLEXENABLED, static_cast<CapHandler>(&QXDS::HandleDuplexEnabled)},
    {CAP_AUTOFEED, static_cast<CapHandler>(&QXDS::HandleAutoFeed)},
    {CAP_AUTOSCAN, static_cast<CapHandler>(&QXDS::HandleAutoFeed)},
    {ICAP_AUTOMATICDESKEW, static_cast<CapHandler>(&QXDS::HandleAutomaticDeskew)},
    {ICAP_SUPPORTEDSIZES, static_cast<CapHandler>(&QXDS::HandleSupportedSize)},
    {CCAP_KDIM_PAPERSIZE, static_cast<CapHandler>(&QXDS::HandleDocumentSize)},
    {CCAP_KDIM_SCANAREA_X, static_cast<CapHandler>(&QXDS::HandleScanArea)},
    {CCAP_KDIM_SCANAREA_Y, static_cast<CapHandler>(&QXDS::HandleScanArea)},
    {CCAP_KDIM_SCANAREA_WIDTH, static_cast<CapHandler>(&QXDS::HandleScanArea)},
    {CCAP_KDIM_SCANAREA_HEIGHT, static_cast<CapHandler>(&QXDS::HandleScanArea)},
    {ICAP_BRIGHTNESS, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {ICAP_CONTRAST, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDI_DROPOUT, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDI_COLORENHANCE, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDIM_GRAYCURVE, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDIM_REDCURVE, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDIM_GREENCURVE, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDIM_BLUECURVE, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDIM_GRAYGAMMA, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDIM_REDGAMMA, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDIM_GREENGAMMA, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
    {CCAP_KDIM_BLUEGAMMA, static_cast<CapHandler>(&QXDS::HandleToneSettings)},
};
// The number counts rows, not functions: HandleToneSettings alone fills twelve of them and
// HandleScanArea four.
static_assert(std::size(sQXDSCapHandlers) == 29);

// This list is neither a copy nor a subset of sQXDSCapDesc, so a new capability has to be
// considered for each table separately. ICAP_PIXELTYPE, CAP_XFERCOUNT and the scan area values
// appear here without a descriptor row there, while ICAP_THRESHOLD, CCAP_KDIM_WINDOW and
// CCAP_KDIM_CUSTOMGAMMANAME have a descriptor but are not listed here. Front and back copies are
// separate entries; listing one does not cover the other.
const SUIRelatedCap sUIRelatedCaps[] = {
    {ICAP_PIXELTYPE, 0},
    {ICAP_HALFTONES, 0},
    {CCAP_KDI_DETECTPAGETYPE, 0},
    {CCAP_KDI_TEXTENHANCE, 0},
    {CCAP_KDI_DETECTPAGETYPE_THRESHOLD, 1},
    {CCAP_KDI_DETECTPAGETYPE_AMOUNT, 1},
    {CCAP_KDIM_DETECTPAGETYPE_BWMODE, 1},
    {CCAP_KDI_TEXTENHANCE_BRIGHTNESS, 0},
    {CCAP_KDI_TEXTENHANCE_CONTRAST, 0},
    {CCAP_KDI_DETECTPAGETYPE_MODE, 1},
    {CCAP_KDI_DETECTPAGETYPE_GRAY_THRESHOLD, 1},
    {CCAP_KDI_DETECTPAGETYPE_GRAY_AMOUNT, 1},
    {CCAP_KDI_EPUBFILTER, 1},
    {CCAP_KDI_PHOTOMODE, 1},
    {CCAP_KDIM_PAPERSIZE, 0},
    {CCAP_KDI_DETECTPAGESIZE, 0},
    {CCAP_KDIM_CUSTOMPAGESIZENAME, 0},
    {CCAP_KDIM_TRIMMING, 0},
    {ICAP_XRESOLUTION, 0},
    {ICAP_YRESOLUTION, 0},
    {CCAP_KDI_AUTORESOLUTION, 0},
    {CAP_DUPLEXENABLED, 0},
    {CCAP_KDI_FOLDLARGESIZE, 0},
    {CCAP_KDI_BLANKSKIP, 0},
    {CCAP_KDI_BLANKSKIPSLICE3, 1},
    {CCAP_KDI_DESKEW, 0},
    {CCAP_KDI_SKEWMETHOD, 1},
    {CCAP_KDI_REDUCE_MOIRE, 1},
    {CAP_XFERCOUNT, 1},
    {CAP_AUTOFEED, 1},
    {CCAP_KDI_PRESCAN, 0},
    {ICAP_BRIGHTNESS, 0},
    {BackCopyId(ICAP_BRIGHTNESS), 0},
    {CCAP_KDIM_BACKBRIGHTNESSENABLED, 1},
    {ICAP_CONTRAST, 0},
    {BackCopyId(ICAP_CONTRAST), 0},
    {CCAP_KDIM_BACKCONTRASTENABLED, 1},
    {CCAP_KDIM_GAMMAMODE, 1},
    {CCAP_KDIM_GAMMAMETHOD, 1},
    {CCAP_KDIM_GRAYCURVE, 1},
    {CCAP_KDIM_REDCURVE, 1},
    {CCAP_KDIM_GREENCURVE, 1},
    {CCAP_KDIM_BLUECURVE, 1},
    {CCAP_KDIM_GRAYGAMMA, 1},
    {CCAP_KDIM_REDGAMMA, 1},
    {CCAP_KDIM_GREENGAMMA, 1},
    {CCAP_KDIM_BLUEGAMMA, 1},
    {BackCopyId(CCAP_KDIM_GRAYCURVE), 1},
    {BackCopyId(CCAP_KDIM_REDCURVE), 1},
    {BackCopyId(CCAP_KDIM_GREENCURVE), 1},
    {BackCopyId(CCAP_KDIM_BLUECURVE), 1},
    {BackCopyId(CCAP_KDIM_GRAYGAMMA), 1},
    {BackCopyId(CCAP_KDIM_REDGAMMA), 1},
    {BackCopyId(CCAP_KDIM_GREENGAMMA), 1},
    {BackCopyId(CCAP_KDIM_BLUEGAMMA), 1},
    {CCAP_KDI_EDGEEMPHASIS, 1},
    {CCAP_KDI_DATAORIENTATION, 1},
    {CCAP_KDI_REVERSESCANTYPE, 1},
    {CCAP_KDI_REMOVESHADOW, 1},
    {CCAP_KDIM_REMOVESHADOW_ACTION, 1},
    {CCAP_KDI_COLORSATURATION, 1},
    {CCAP_KDI_RECOGNIZE_DIRECTION, 0},
    {CCAP_KDI_BLEEDTHROUGH, 1},
    {CCAP_KDI_BLEEDTHROUGH_THRESHOLD, 1},
    {CCAP_KDI_DROPOUT, 1},
    {BackCopyId(CCAP_KDI_DROPOUT), 1},
    {CCAP_KDI_COLORENHANCE, 1},
    {BackCopyId(CCAP_KDI_COLORENHANCE), 1},
    {CCAP_KDI_FEEDER_JAMLESS, 1},
    {CCAP_KDI_DETECTDBLFEED_LENGTH, 1},
    {CCAP_KDI_DETECTDBLFEED_ULTRASONIC, 0},
    {CCAP_KDI_DFDINDIFFERENT_START_POSOFY, 1},
    {CCAP_KDI_DFDINDIFFERENT_END_POSOFY, 1},
    {CCAP_KDI_SEPARATIONRETRY, 1},
    {CCAP_KDI_ROTATEFEEDINGDIRECTION, 1},
    {CCAP_KDI_MANUALFEED, 1},
    {CCAP_KDI_AUTOSTARTDELAY, 1},
    {CCAP_KDIM_SCANAREA_X, 0},
    {CCAP_KDIM_SCANAREA_Y, 0},
    {CCAP_KDIM_SCANAREA_WIDTH, 0},
    {CCAP_KDIM_SCANAREA_HEIGHT, 0},
    {CCAP_KDIM_UNIT, 1},
    {CCAP_KDIM_CUSTOM_SCANAREA, 1},
    {CCAP_KDI_MARGINLENGTH, 1},
    {CCAP_KDIM_FAVORITENAME, 1},
    {CCAP_KDI_SKEWDETECT, 1},
    {CCAP_KDI_THINPAPER, 1},
    {CCAP_KDI_NONSEPARATIONFEED, 1},
    {CCAP_KDI_BINIPFILTER, 1},
};
static_assert(std::size(sUIRelatedCaps) == 89);

} // namespace qxds

extern "C" {
// The counts are taken from the arrays, so they follow the tables without a second edit; code that
// sees an array only through a declaration without a bound cannot use std::size itself. Being
// constant expressions, they are set before any dynamic initialiser runs. A namespace-scope const
// is internal by default, even within these braces, so an earlier extern declaration is what makes
// such a name visible to other units.
const int32_t QXDSCAPDESC_COUNT = static_cast<int32_t>(std::size(qxds::sQXDSCapDesc));
const int32_t QXDSCAPHANDLERS_COUNT = static_cast<int32_t>(std::size(qxds::sQXDSCapHandlers));
const int32_t sUIRelatedCapsCount = static_cast<int32_t>(std::size(qxds::sUIRelatedCaps));
}
