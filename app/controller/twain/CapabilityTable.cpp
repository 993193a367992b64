#include "app/controller/twain/CapabilityTable.h"

#include "twain/Twain.h"

#include <string_view>

namespace pgw {

namespace {

using K = CapRowKind;

// id, item type, kind, model field, gate; the row number at the end.
constexpr CapRow kPushTable[] = {
    {CAP_INDICATORS, TWTY_BOOL, K::Indicators, {}, false},                                            // 1
    {CCAP_KDIM_WINDOW, TWTY_INT32, K::FrontSide, {}, false},                                          // 2
    {CAP_XFERCOUNT, TWTY_INT16, K::Field, &InputModel::cap_XFERCOUNT, false},                         // 3
    {CAP_AUTOFEED, TWTY_BOOL, K::Field, &InputModel::cap_AUTOFEED, false},                            // 4
    {CCAP_KDIM_PAPERSIZE, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_PAPERSIZE, false},             // 5
    {CCAP_KDIM_CUSTOM_SCANAREA, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_CUSTOM_SCANAREA, false}, // 6
    {CCAP_KDIM_SCANAREA_X, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_SCANAREA_X, false},           // 7
    {CCAP_KDIM_SCANAREA_Y, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_SCANAREA_Y, false},           // 8
    {CCAP_KDIM_SCANAREA_WIDTH, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_SCANAREA_WIDTH, false},   // 9
    {CCAP_KDIM_SCANAREA_HEIGHT, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_SCANAREA_HEIGHT, false}, // 10
    {CCAP_KDIM_UNIT, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_UNIT, false},                       // 11
    {CCAP_KDI_MARGINLENGTH, TWTY_INT32, K::Field, &InputModel::ccap_KDI_MARGINLENGTH, false},         // 12
    {ICAP_PIXELTYPE, TWTY_UINT16, K::Field, &InputModel::icap_PIXELTYPE, false},                      // 13
    {CCAP_KDI_TEXTENHANCE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_TEXTENHANCE, false},           // 14
    {CCAP_KDI_TEXTENHANCE_BRIGHTNESS, TWTY_INT32, K::Field, &InputModel::ccap_KDI_TEXTENHANCE_BRIGHTNESS,
     false}, // 15
    {CCAP_KDI_TEXTENHANCE_CONTRAST, TWTY_INT32, K::Field, &InputModel::ccap_KDI_TEXTENHANCE_CONTRAST,
     false},                                                                                      // 16
    {ICAP_HALFTONES, TWTY_STR32, K::Field, &InputModel::icap_HALFTONES, false},                   // 17
    {CCAP_KDI_DETECTPAGETYPE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE, false}, // 18
    {CCAP_KDI_DETECTPAGETYPE_THRESHOLD, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE_THRESHOLD,
     false}, // 19
    {CCAP_KDI_DETECTPAGETYPE_AMOUNT, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE_AMOUNT,
     false}, // 20
    {CCAP_KDI_DETECTPAGETYPE_GRAY_AMOUNT, TWTY_INT32, K::Field,
     &InputModel::ccap_KDI_DETECTPAGETYPE_GRAY_AMOUNT, false}, // 21
    {CCAP_KDI_DETECTPAGETYPE_GRAY_THRESHOLD, TWTY_INT32, K::Field,
     &InputModel::ccap_KDI_DETECTPAGETYPE_GRAY_THRESHOLD, false}, // 22
    {CCAP_KDIM_DETECTPAGETYPE_BWMODE, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_DETECTPAGETYPE_BWMODE,
     false},                                                                                        // 23
    {ICAP_XRESOLUTION, TWTY_FIX32, K::Field, &InputModel::icap_XRESOLUTION, false},                 // 24
    {ICAP_YRESOLUTION, TWTY_FIX32, K::Field, &InputModel::icap_YRESOLUTION, false},                 // 25
    {CAP_DUPLEXENABLED, TWTY_BOOL, K::Field, &InputModel::cap_DUPLEXENABLED, false},                // 26
    {CCAP_KDI_BLANKSKIP, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BLANKSKIP, false},             // 27
    {CCAP_KDI_FOLDLARGESIZE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_FOLDLARGESIZE, false},     // 28
    {CCAP_KDI_BLANKSKIPSLICE3, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BLANKSKIPSLICE3, false}, // 29
    {CCAP_KDI_DETECTPAGESIZE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGESIZE, false},   // 30
    {CCAP_KDIM_CUSTOMPAGESIZENAME, TWTY_STR64, K::Field, &InputModel::ccap_KDIM_CUSTOMPAGESIZENAME,
     false},                                                                                  // 31
    {CCAP_KDI_DESKEW, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DESKEW, false},             // 32
    {CCAP_KDI_REDUCE_MOIRE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_REDUCE_MOIRE, false}, // 33
    {ICAP_BRIGHTNESS, TWTY_FIX32, K::Field, &InputModel::icap_BRIGHTNESS, false},             // 34
    {CCAP_KDIM_BACKBRIGHTNESSENABLED, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_BACKBRIGHTNESSENABLED,
     false},                                                                  // 35
    {ICAP_CONTRAST, TWTY_FIX32, K::Field, &InputModel::icap_CONTRAST, false}, // 36
    {CCAP_KDIM_BACKCONTRASTENABLED, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_BACKCONTRASTENABLED,
     false},                                                                                        // 37
    {CCAP_KDI_EDGEEMPHASIS, TWTY_INT32, K::Field, &InputModel::ccap_KDI_EDGEEMPHASIS, false},       // 38
    {CCAP_KDI_DATAORIENTATION, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DATAORIENTATION, false}, // 39
    {CCAP_KDI_REVERSESCANTYPE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_REVERSESCANTYPE, false}, // 40
    {CCAP_KDI_RECOGNIZE_DIRECTION, TWTY_INT32, K::Field, &InputModel::ccap_KDI_RECOGNIZE_DIRECTION,
     false},                                                                                  // 41
    {CCAP_KDI_BLEEDTHROUGH, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BLEEDTHROUGH, false}, // 42
    {CCAP_KDI_BLEEDTHROUGH_THRESHOLD, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BLEEDTHROUGH_THRESHOLD,
     false},                                                                                      // 43
    {CCAP_KDI_DROPOUT, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DROPOUT, false},               // 44
    {CCAP_KDI_COLORENHANCE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_COLORENHANCE, false},     // 45
    {CCAP_KDI_FEEDER_JAMLESS, TWTY_INT32, K::Field, &InputModel::ccap_KDI_FEEDER_JAMLESS, false}, // 46
    {CCAP_KDI_DETECTDBLFEED_LENGTH, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTDBLFEED_LENGTH,
     false}, // 47
    {CCAP_KDI_DETECTDBLFEED_ULTRASONIC, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTDBLFEED_ULTRASONIC,
     false},                                                                                          // 48
    {CCAP_KDI_MANUALFEED, TWTY_INT32, K::Field, &InputModel::ccap_KDI_MANUALFEED, false},             // 49
    {CCAP_KDI_AUTOSTARTDELAY, TWTY_INT32, K::Field, &InputModel::ccap_KDI_AUTOSTARTDELAY, false},     // 50
    {CCAP_KDI_PRESCAN, TWTY_INT32, K::Field, &InputModel::ccap_KDI_PRESCAN, false},                   // 51
    {CCAP_KDIM_GRAYCURVE, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_GRAYCURVE, false},            // 52
    {CCAP_KDIM_REDCURVE, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_REDCURVE, false},              // 53
    {CCAP_KDIM_GREENCURVE, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_GREENCURVE, false},          // 54
    {CCAP_KDIM_BLUECURVE, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_BLUECURVE, false},            // 55
    {CCAP_KDIM_GRAYGAMMA, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_GRAYGAMMA, false},             // 56
    {CCAP_KDIM_REDGAMMA, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_REDGAMMA, false},               // 57
    {CCAP_KDIM_GREENGAMMA, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_GREENGAMMA, false},           // 58
    {CCAP_KDIM_BLUEGAMMA, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_BLUEGAMMA, false},             // 59
    {CCAP_KDIM_WINDOW, TWTY_INT32, K::BackSide, {}, false},                                           // 60
    {CCAP_KDIM_GRAYCURVE, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_GRAYCURVE_Back, false},       // 61
    {CCAP_KDIM_REDCURVE, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_REDCURVE_Back, false},         // 62
    {CCAP_KDIM_GREENCURVE, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_GREENCURVE_Back, false},     // 63
    {CCAP_KDIM_BLUECURVE, TWTY_STR255, K::Field, &InputModel::ccap_KDIM_BLUECURVE_Back, false},       // 64
    {CCAP_KDIM_GRAYGAMMA, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_GRAYGAMMA_Back, false},        // 65
    {CCAP_KDIM_REDGAMMA, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_REDGAMMA_Back, false},          // 66
    {CCAP_KDIM_GREENGAMMA, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_GREENGAMMA_Back, false},      // 67
    {CCAP_KDIM_BLUEGAMMA, TWTY_FIX32, K::Field, &InputModel::ccap_KDIM_BLUEGAMMA_Back, false},        // 68
    {ICAP_BRIGHTNESS, TWTY_FIX32, K::Field, &InputModel::icap_BRIGHTNESS_Back, false},                // 69
    {ICAP_CONTRAST, TWTY_FIX32, K::Field, &InputModel::icap_CONTRAST_Back, false},                    // 70
    {CCAP_KDI_DROPOUT, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DROPOUT_Back, false},              // 71
    {CCAP_KDI_COLORENHANCE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_COLORENHANCE_Back, false},    // 72
    {CCAP_KDIM_WINDOW, TWTY_INT32, K::FrontSide, {}, false},                                          // 73
    {CCAP_KDIM_GAMMAMODE, TWTY_INT32, K::Field, &InputModel::ccap_KDIM_GAMMAMODE, false},             // 74
    {CCAP_KDIM_GAMMAMETHOD, TWTY_UINT32, K::Field, &InputModel::ccap_KDIM_GAMMAMETHOD, false},        // 75
    {CCAP_KDIM_CUSTOMGAMMANAME, TWTY_STR64, K::Field, &InputModel::ccap_KDIM_CUSTOMGAMMANAME, false}, // 76
    {CCAP_KDIM_FAVORITENAME, TWTY_STR64, K::Field, &InputModel::ccap_KDIM_FAVORITENAME, false},       // 77
    {CCAP_KDI_DETECTPAGETYPE_MODE, TWTY_INT32, K::Field, &InputModel::ccap_KDI_DETECTPAGETYPE_MODE,
     false},                                                                                       // 78
    {CCAP_KDI_AUTORESOLUTION, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_AUTORESOLUTION, false},   // 79
    {CCAP_KDI_REMOVESHADOW, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_REMOVESHADOW, false},       // 80
    {CCAP_KDI_COLORSATURATION, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_COLORSATURATION, false}, // 81
    {CCAP_KDI_ROTATEFEEDINGDIRECTION, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_ROTATEFEEDINGDIRECTION,
     true},                                                                               // 82
    {CCAP_KDI_EPUBFILTER, TWTY_INT32, K::Field, &InputModel::ccap_KDI_EPUBFILTER, false}, // 83
    {CCAP_KDI_SKEWMETHOD, TWTY_INT32, K::Field, &InputModel::ccap_KDI_SKEWMETHOD, false}, // 84
    {CCAP_KDI_PHOTOMODE, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_PHOTOMODE, true},     // 85
    {CCAP_KDIM_MANUALFEED_AUTOBATCH, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_MANUALFEED_AUTOBATCH,
     true},                                                                           // 86
    {CCAP_KDIM_TRIMMING, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_TRIMMING, true}, // 87
    {CCAP_KDIM_REMOVESHADOW_ACTION, TWTY_BOOL, K::Field, &InputModel::ccap_KDIM_REMOVESHADOW_ACTION,
     true}, // 88
    {CCAP_KDI_DFDINDIFFERENT_START_POSOFY, TWTY_INT32, K::Field,
     &InputModel::ccap_KDI_DFDINDIFFERENT_START_POSOFY, true}, // 89
    {CCAP_KDI_DFDINDIFFERENT_END_POSOFY, TWTY_INT32, K::Field,
     &InputModel::ccap_KDI_DFDINDIFFERENT_END_POSOFY, true},                                          // 90
    {CCAP_KDI_SEPARATIONRETRY, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_SEPARATIONRETRY, true},     // 91
    {CCAP_KDI_SKEWDETECT, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_SKEWDETECT, true},               // 92
    {CCAP_KDI_THINPAPER, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_THINPAPER, true},                 // 93
    {CCAP_KDI_NONSEPARATIONFEED, TWTY_BOOL, K::Field, &InputModel::ccap_KDI_NONSEPARATIONFEED, true}, // 94
    {CCAP_KDI_BINIPFILTER, TWTY_INT32, K::Field, &InputModel::ccap_KDI_BINIPFILTER, true},            // 95
};

static_assert(std::size(kPushTable) == 95);

// The code name of this build's scanner line, and the lines known to the
// gate table in device-type order.
constexpr std::string_view kDeviceCodeName = "Kopra";
constexpr std::string_view kDeviceCodeNames[] = {"Marlo", "TamrinII", "FennicII", "Zt", "Kopra"};
constexpr int32_t kDeviceTypeUnknown = 5;

struct GateRow {
    uint16_t id;
    bool supported[5]; // by device type 0 to 4
};

constexpr GateRow kGateTable[] = {
    {CCAP_KDI_ROTATEFEEDINGDIRECTION, {1, 0, 0, 0, 0}},
    {CCAP_KDI_PHOTOMODE, {0, 1, 1, 0, 0}},
    {CCAP_KDIM_MANUALFEED_AUTOBATCH, {0, 0, 0, 0, 0}},
    {CCAP_KDIM_TRIMMING, {0, 1, 1, 0, 0}},
    {CCAP_KDIM_REMOVESHADOW_ACTION, {1, 1, 1, 1, 1}},
    {CCAP_KDI_DFDINDIFFERENT_START_POSOFY, {0, 0, 0, 1, 1}},
    {CCAP_KDI_DFDINDIFFERENT_END_POSOFY, {0, 0, 0, 1, 1}},
    {CCAP_KDI_SEPARATIONRETRY, {0, 0, 0, 0, 1}},
    {CCAP_KDI_SKEWDETECT, {0, 0, 0, 1, 0}},
    {CCAP_KDI_THINPAPER, {0, 0, 0, 0, 1}},
    {CCAP_KDI_NONSEPARATIONFEED, {0, 0, 0, 0, 1}},
    {CCAP_KDI_BINIPFILTER, {0, 0, 0, 1, 1}},
};

} // namespace

std::span<const CapRow> capabilityPushTable() {
    return kPushTable;
}

// Fixed by the build, so computed once.
int32_t curDeviceType() {
    static const int32_t type = [] {
        for (size_t i = 0; i < std::size(kDeviceCodeNames); ++i)
            if (kDeviceCodeNames[i] == kDeviceCodeName)
                return static_cast<int32_t>(i);
        return kDeviceTypeUnknown;
    }();
    return type;
}

bool isSupportedCAP(uint16_t capability) {
    const int32_t type = curDeviceType();
    if (type < 0 || type >= kDeviceTypeUnknown)
        return false;
    for (const GateRow& row : kGateTable)
        if (row.id == capability)
            return row.supported[type];
    return false;
}

} // namespace pgw
