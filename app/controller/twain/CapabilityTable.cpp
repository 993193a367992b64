/*
 * Keeps the ordered list of scanner capabilities, most of them tied to an InputModel field, and
 * tells which of the model-dependent ones the current scanner line has. The push table is handed
 * out whole: gated rows stay in it, and their flag marks the ids that the gate table covers. A
 * question to isSupportedCAP goes through curDeviceType, which turns the build's code name into a
 * column number, and then to the row for that id. All the data is constant, so no call has to come
 * before another. A new gated capability needs a row in both tables.
 */
#include "app/controller/twain/CapabilityTable.h"

#include "twain/Twain.h"

#include <string_view>

namespace pgw {

namespace {

using K = CapRowKind;

// id, item type, kind, model field, gate; the row number at the end.
constexpr CapRow kPushTable[] = {
    {0x100B, TWTY_BOOL, K::Indicators, {}, false},                                              // 1
    {0x8034, TWTY_INT32, K::FrontSide, {}, false},                                              // 2
    {0x0001, TWTY_INT16, K::Field, &InputModel::cap_XFERCOUNT, false},                          // 3
    {0x1007, TWTY_BOOL, K::Field, &InputModel::cap_AUTOFEED, false},                            // 4
    {0x8400, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_PAPERSIZE, false},                    // 5
    {0x8407, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_CUSTOM_SCANAREA, false},              // 6
    {0xA000, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_SCANAREA_X, false},                   // 7
    {0xA001, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_SCANAREA_Y, false},                   // 8
    {0xA002, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_SCANAREA_WIDTH, false},               // 9
    {0xA003, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_SCANAREA_HEIGHT, false},              // 10
    {0x8406, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_UNIT, false},                         // 11
    {0x8007, TWTY_INT32, K::Field, &InputModel::ccap_KDI_MARGINLENGTH, false},                  // 12
    {0x0101, TWTY_UINT16, K::Field, &InputModel::icap_PIXELTYPE, false},                        // 13
    {0x8029, TWTY_INT32, K::Field, &InputModel::ccap_KDI_TEXTENHANCE, false},                   // 14
    {0x8057, TWTY_INT32, K::Field, &InputModel::ccap_KDI_TEXTENHANCE_BRIGHTNESS, false},        // 15
    {0x806B, TWTY_INT32, K::Field, &InputModel::ccap_KDI_TEXTENHANCE_CONTRAST, false},          // 16
    {0x1109, TWTY_STR32, K::Field, &InputModel::icap_HALFTONES, false},                         // 17
    {0x806C, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE, false},                // 18
    {0x806F, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE_THRESHOLD, false},      // 19
    {0x806E, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE_AMOUNT, false},         // 20
    {0x80CD, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE_GRAY_AMOUNT, false},    // 21
    {0x80CE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE_GRAY_THRESHOLD, false}, // 22
    {0x8405, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_DETECTPAGETYPE_BWMODE, false},        // 23
    {0x1118, TWTY_FIX32, K::Field, &InputModel::icap_XRESOLUTION, false},                       // 24
    {0x1119, TWTY_FIX32, K::Field, &InputModel::icap_YRESOLUTION, false},                       // 25
    {0x1013, TWTY_BOOL, K::Field, &InputModel::cap_DUPLEXENABLED, false},                       // 26
    {0x8001, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BLANKSKIP, false},                     // 27
    {0x8037, TWTY_INT32, K::Field, &InputModel::ccap_KDI_FOLDLARGESIZE, false},                 // 28
    {0x8076, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BLANKSKIPSLICE3, false},               // 29
    {0x8000, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGESIZE, false},                // 30
    {0x8401, TWTY_STR64, K::Field, &InputModel::ccap_KDIM_CUSTOMPAGESIZENAME, false},           // 31
    {0x800D, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DESKEW, false},                        // 32
    {0x8070, TWTY_INT32, K::Field, &InputModel::ccap_KDI_REDUCE_MOIRE, false},                  // 33
    {0x1101, TWTY_FIX32, K::Field, &InputModel::icap_BRIGHTNESS, false},                        // 34
    {0x8404, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_BACKBRIGHTNESSENABLED, false},         // 35
    {0x1103, TWTY_FIX32, K::Field, &InputModel::icap_CONTRAST, false},                          // 36
    {0x8403, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_BACKCONTRASTENABLED, false},           // 37
    {0x8009, TWTY_INT32, K::Field, &InputModel::ccap_KDI_EDGEEMPHASIS, false},                  // 38
    {0x8069, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DATAORIENTATION, false},               // 39
    {0x800E, TWTY_INT32, K::Field, &InputModel::ccap_KDI_REVERSESCANTYPE, false},               // 40
    {0x803B, TWTY_INT32, K::Field, &InputModel::ccap_KDI_RECOGNIZE_DIRECTION, false},           // 41
    {0x8077, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BLEEDTHROUGH, false},                  // 42
    {0x8078, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BLEEDTHROUGH_THRESHOLD, false},        // 43
    {0x8008, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DROPOUT, false},                       // 44
    {0x8032, TWTY_INT32, K::Field, &InputModel::ccap_KDI_COLORENHANCE, false},                  // 45
    {0x8068, TWTY_INT32, K::Field, &InputModel::ccap_KDI_FEEDER_JAMLESS, false},                // 46
    {0x803F, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTDBLFEED_LENGTH, false},          // 47
    {0x8040, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTDBLFEED_ULTRASONIC, false},      // 48
    {0x8003, TWTY_INT32, K::Field, &InputModel::ccap_KDI_MANUALFEED, false},                    // 49
    {0x8004, TWTY_INT32, K::Field, &InputModel::ccap_KDI_AUTOSTARTDELAY, false},                // 50
    {0x8018, TWTY_INT32, K::Field, &InputModel::ccap_KDI_PRESCAN, false},                       // 51
    {0x8410, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_GRAYCURVE, false},                   // 52
    {0x8411, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_REDCURVE, false},                    // 53
    {0x8412, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_GREENCURVE, false},                  // 54
    {0x8413, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_BLUECURVE, false},                   // 55
    {0x8414, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_GRAYGAMMA, false},                    // 56
    {0x8415, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_REDGAMMA, false},                     // 57
    {0x8416, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_GREENGAMMA, false},                   // 58
    {0x8417, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_BLUEGAMMA, false},                    // 59
    {0x8034, TWTY_INT32, K::BackSide, {}, false},                                               // 60
    {0x8410, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_GRAYCURVE_Back, false},              // 61
    {0x8411, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_REDCURVE_Back, false},               // 62
    {0x8412, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_GREENCURVE_Back, false},             // 63
    {0x8413, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_BLUECURVE_Back, false},              // 64
    {0x8414, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_GRAYGAMMA_Back, false},               // 65
    {0x8415, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_REDGAMMA_Back, false},                // 66
    {0x8416, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_GREENGAMMA_Back, false},              // 67
    {0x8417, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_BLUEGAMMA_Back, false},               // 68
    {0x1101, TWTY_FIX32, K::Field, &InputModel::icap_BRIGHTNESS_Back, false},                   // 69
    {0x1103, TWTY_FIX32, K::Field, &InputModel::icap_CONTRAST_Back, false},                     // 70
    {0x8008, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DROPOUT_Back, false},                  // 71
    {0x8032, TWTY_INT32, K::Field, &InputModel::ccap_KDI_COLORENHANCE_Back, false},             // 72
    {0x8034, TWTY_INT32, K::FrontSide, {}, false},                                              // 73
    {0x8418, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_GAMMAMODE, false},                    // 74
    {0x8419, TWTY_UINT32, K::Field, &InputModel::ccap_KDIM_GAMMAMETHOD, false},                 // 75
    {0x841A, TWTY_STR64, K::Field, &InputModel::ccap_KDIM_CUSTOMGAMMANAME, false},              // 76
    {0x8402, TWTY_STR64, K::Field, &InputModel::ccap_KDIM_FAVORITENAME, false},                 // 77
    {0x80CC, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE_MODE, false},           // 78
    {0x80C8, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_AUTORESOLUTION, false},                 // 79
    {0x80C9, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_REMOVESHADOW, false},                   // 80
    {0x80CA, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_COLORSATURATION, false},                // 81
    {0x80CB, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_ROTATEFEEDINGDIRECTION, true},          // 82
    {0x812C, TWTY_INT32, K::Field, &InputModel::ccap_KDI_EPUBFILTER, false},                    // 83
    {0x8190, TWTY_INT32, K::Field, &InputModel::ccap_KDI_SKEWMETHOD, false},                    // 84
    {0x819A, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_PHOTOMODE, true},                       // 85
    {0x8420, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_MANUALFEED_AUTOBATCH, true},           // 86
    {0x8421, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_TRIMMING, true},                       // 87
    {0x8422, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_REMOVESHADOW_ACTION, true},            // 88
    {0x819B, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DFDINDIFFERENT_START_POSOFY, true},    // 89
    {0x819C, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DFDINDIFFERENT_END_POSOFY, true},      // 90
    {0x819D, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_SEPARATIONRETRY, true},                 // 91
    {0x81A4, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_SKEWDETECT, true},                      // 92
    {0x81A5, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_THINPAPER, true},                       // 93
    {0x81A6, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_NONSEPARATIONFEED, true},               // 94
    {0x81AE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BINIPFILTER, true},                    // 95
};

// Catches a row lost or added by accident, but not a changed order, and the order carries meaning.
// Rows 61 to 72 use the same ids as earlier rows and differ in pointing to the _Back fields:
// 0x1101 is icap_BRIGHTNESS in row 34 and icap_BRIGHTNESS_Back in row 69. What sets them apart is
// their place between the BackSide row 60 and the FrontSide row 73. Keep back-side rows inside
// that stretch, don't sort the table, and don't treat an id as a unique key. When adding a row,
// raise this number and the row comments after it.
static_assert(std::size(kPushTable) == 95);

// The code name of this build's scanner line, and the lines known to the
// gate table in device-type order.
constexpr std::string_view kDeviceCodeName = "Kopra";
// The position of a name is its device type and so its column in the gate table: "Marlo" is 0 and
// "Kopra" is 4. Reordering the names without moving the columns would give each line another
// line's capabilities. Add a new name at the end, and widen the gate rows and raise
// kDeviceTypeUnknown along with it.
constexpr std::string_view kDeviceCodeNames[] = {"Marlo", "TamrinII", "FennicII", "Zt", "Kopra"};
// One past the last valid type, so it must equal the number of names above and the width of
// GateRow::supported. If a sixth name were added and this stayed 5, that line would get type 5 and
// count as unknown.
constexpr int32_t kDeviceTypeUnknown = 5;

// One capability id with a yes or no for each device type. A row written with fewer than five
// values still compiles, and the rest become false, so a forgotten column reads as "not
// supported".
struct GateRow {
    uint16_t id;
    bool supported[5]; // by device type 0 to 4
};

// Has one row for each push table row whose last column is true, in the same order: row 82 and
// rows 85 to 95, twelve in all. Read down a column to see what a line has. For "Kopra", the last
// column, that is 0x8422, 0x819B, 0x819C, 0x819D, 0x81A5, 0x81A6 and 0x81AE. A row of zeros, as
// for 0x8420, gives the same answer as no row, but records that the id is gated.
constexpr GateRow kGateTable[] = {
    {0x80CB, {1, 0, 0, 0, 0}}, // CCAP_KDI_ROTATEFEEDINGDIRECTION
    {0x819A, {0, 1, 1, 0, 0}}, // CCAP_KDI_PHOTOMODE
    {0x8420, {0, 0, 0, 0, 0}}, // CCAP_KDIM_MANUALFEED_AUTOBATCH
    {0x8421, {0, 1, 1, 0, 0}}, // CCAP_KDIM_TRIMMING
    {0x8422, {1, 1, 1, 1, 1}}, // CCAP_KDIM_REMOVESHADOW_ACTION
    {0x819B, {0, 0, 0, 1, 1}}, // CCAP_KDI_DFDINDIFFERENT_START_POSOFY
    {0x819C, {0, 0, 0, 1, 1}}, // CCAP_KDI_DFDINDIFFERENT_END_POSOFY
    {0x819D, {0, 0, 0, 0, 1}}, // CCAP_KDI_SEPARATIONRETRY
    {0x81A4, {0, 0, 0, 1, 0}}, // CCAP_KDI_SKEWDETECT
    {0x81A5, {0, 0, 0, 0, 1}}, // CCAP_KDI_THINPAPER
    {0x81A6, {0, 0, 0, 0, 1}}, // CCAP_KDI_NONSEPARATIONFEED
    {0x81AE, {0, 0, 0, 1, 1}}, // CCAP_KDI_BINIPFILTER
};

} // namespace

// Returns a view of the constant array, not a copy. The array lives as long as the program, so the
// span can be kept, and its elements can't be changed through it.
std::span<const CapRow> capabilityPushTable() {
    return kPushTable;
}

// Fixed by the build, so computed once.
int32_t curDeviceType() {
    // The lambda runs on the first call only, and the language makes this initialisation safe when
    // several threads call at once. Later calls return the stored number.
    static const int32_t type = [] {
        // Compares the text exactly, including case. With "Kopra" the first four names fail and
        // index 4 is returned.
        for (size_t i = 0; i < std::size(kDeviceCodeNames); ++i)
            if (kDeviceCodeNames[i] == kDeviceCodeName)
                return static_cast<int32_t>(i);
        // Reached when the build's code name isn't in the list, for instance after one of the two
        // was renamed alone. No gated capability is then reported as supported.
        return kDeviceTypeUnknown;
    }();
    return type;
}

// Meant for ids of gated rows. An id without a gate row gives false, which doesn't mean that the
// scanner lacks it: 0x1007 is in the push table ungated, yet the answer here is false. So look at
// the row's gate flag first and ask only when it is set.
bool isSupportedCAP(uint16_t capability) {
    const int32_t type = curDeviceType();
    // Keeps the index within the five columns. The unknown type is 5, which would read past the
    // end of supported.
    if (type < 0 || type >= kDeviceTypeUnknown)
        return false;
    // A plain search is enough for twelve rows. The first match decides, so a second row for the
    // same id would have no effect. For 0x81A4 and type 4 the row is {0, 0, 0, 1, 0}, which gives
    // false; for 0x81A5 it is {0, 0, 0, 0, 1}, which gives true.
    for (const GateRow& row : kGateTable)
        if (row.id == capability)
            return row.supported[type];
    // A gated push row whose gate row was forgotten ends up here, and is thus unsupported on all
    // lines.
    return false;
}

} // namespace pgw
