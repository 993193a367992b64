// The scanner's own capability ids: the custom CCAP_KDI_* and CCAP_KDIM_*
// settings, and the back-side copies that the side selector reaches.
#pragma once

#include "twain/Twain.h"

namespace qxds {

// An id from 0x8000 up lies in TWAIN's range for custom capabilities. Applications and the record
// table in KelvQXDSCapData.cpp refer to settings by these ids, so a new setting needs a number
// that is not taken, also not by a back copy.
inline constexpr TW_UINT16 CCAP_KDI_DETECTPAGESIZE = 0x8000;
inline constexpr TW_UINT16 CCAP_KDI_BLANKSKIP = 0x8001;
inline constexpr TW_UINT16 CCAP_KDI_MANUALFEED = 0x8003;
inline constexpr TW_UINT16 CCAP_KDI_AUTOSTARTDELAY = 0x8004;
inline constexpr TW_UINT16 CCAP_KDI_MARGINLENGTH = 0x8007;
inline constexpr TW_UINT16 CCAP_KDI_DROPOUT = 0x8008;
inline constexpr TW_UINT16 CCAP_KDI_EDGEEMPHASIS = 0x8009;
// ICAP_AUTOMATICDESKEW is the standard view of this setting: a get copies from here and a set
// copies to here.
inline constexpr TW_UINT16 CCAP_KDI_DESKEW = 0x800d;
inline constexpr TW_UINT16 CCAP_KDI_REVERSESCANTYPE = 0x800e;
inline constexpr TW_UINT16 CCAP_KDI_PRESCAN = 0x8018;
inline constexpr TW_UINT16 CCAP_KDI_TEXTENHANCE = 0x8029;
inline constexpr TW_UINT16 CCAP_KDI_COLORENHANCE = 0x8032;
// Consulted by HandleToneSettings, which writes the back copy as well when the value is
// kWindowBothSides.
inline constexpr TW_UINT16 CCAP_KDIM_WINDOW = 0x8034;
inline constexpr TW_UINT16 CCAP_KDI_FOLDLARGESIZE = 0x8037;
inline constexpr TW_UINT16 CCAP_KDI_RECOGNIZE_DIRECTION = 0x803b;
inline constexpr TW_UINT16 CCAP_KDI_DETECTDBLFEED_LENGTH = 0x803f;
inline constexpr TW_UINT16 CCAP_KDI_DETECTDBLFEED_ULTRASONIC = 0x8040;
inline constexpr TW_UINT16 CCAP_KDI_TEXTENHANCE_BRIGHTNESS = 0x8057;
inline constexpr TW_UINT16 CCAP_KDI_FEEDER_JAMLESS = 0x8068;
inline constexpr TW_UINT16 CCAP_KDI_DATAORIENTATION = 0x8069;
inline constexpr TW_UINT16 CCAP_KDI_TEXTENHANCE_CONTRAST = 0x806b;
// Set to 0 when an application picks a pixel type or bit depth in state 1.
inline constexpr TW_UINT16 CCAP_KDI_DETECTPAGETYPE = 0x806c;
inline constexpr TW_UINT16 CCAP_KDI_DETECTPAGETYPE_AMOUNT = 0x806e;
inline constexpr TW_UINT16 CCAP_KDI_DETECTPAGETYPE_THRESHOLD = 0x806f;
// HandleResolution forces 1 above 300 dpi and turns a 2 into a 3 at exactly 300 dpi.
inline constexpr TW_UINT16 CCAP_KDI_REDUCE_MOIRE = 0x8070;
inline constexpr TW_UINT16 CCAP_KDI_BLANKSKIPSLICE3 = 0x8076;
inline constexpr TW_UINT16 CCAP_KDI_BLEEDTHROUGH = 0x8077;
inline constexpr TW_UINT16 CCAP_KDI_BLEEDTHROUGH_THRESHOLD = 0x8078;
// Cleared whenever an application sets a resolution itself.
inline constexpr TW_UINT16 CCAP_KDI_AUTORESOLUTION = 0x80c8;
inline constexpr TW_UINT16 CCAP_KDI_REMOVESHADOW = 0x80c9;
inline constexpr TW_UINT16 CCAP_KDI_COLORSATURATION = 0x80ca;
inline constexpr TW_UINT16 CCAP_KDI_ROTATEFEEDINGDIRECTION = 0x80cb;
inline constexpr TW_UINT16 CCAP_KDI_DETECTPAGETYPE_MODE = 0x80cc;
inline constexpr TW_UINT16 CCAP_KDI_DETECTPAGETYPE_GRAY_AMOUNT = 0x80cd;
inline constexpr TW_UINT16 CCAP_KDI_DETECTPAGETYPE_GRAY_THRESHOLD = 0x80ce;
inline constexpr TW_UINT16 CCAP_KDI_EPUBFILTER = 0x812c;
inline constexpr TW_UINT16 CCAP_KDI_SKEWMETHOD = 0x8190;
inline constexpr TW_UINT16 CCAP_KDI_PHOTOMODE = 0x819a;
inline constexpr TW_UINT16 CCAP_KDI_DFDINDIFFERENT_START_POSOFY = 0x819b;
inline constexpr TW_UINT16 CCAP_KDI_DFDINDIFFERENT_END_POSOFY = 0x819c;
inline constexpr TW_UINT16 CCAP_KDI_SEPARATIONRETRY = 0x819d;
inline constexpr TW_UINT16 CCAP_KDI_SKEWDETECT = 0x81a4;
inline constexpr TW_UINT16 CCAP_KDI_THINPAPER = 0x81a5;
inline constexpr TW_UINT16 CCAP_KDI_NONSEPARATIONFEED = 0x81a6;
inline constexpr TW_UINT16 CCAP_KDI_BINIPFILTER = 0x81ae;

// Holds an id of the paper table or one of the negative values at the end of this header, so it
// has to be read as signed.
inline constexpr TW_UINT16 CCAP_KDIM_PAPERSIZE = 0x8400;
inline constexpr TW_UINT16 CCAP_KDIM_CUSTOMPAGESIZENAME = 0x8401;
inline constexpr TW_UINT16 CCAP_KDIM_FAVORITENAME = 0x8402;
inline constexpr TW_UINT16 CCAP_KDIM_BACKCONTRASTENABLED = 0x8403;
inline constexpr TW_UINT16 CCAP_KDIM_BACKBRIGHTNESSENABLED = 0x8404;
inline constexpr TW_UINT16 CCAP_KDIM_DETECTPAGETYPE_BWMODE = 0x8405;
inline constexpr TW_UINT16 CCAP_KDIM_UNIT = 0x8406;
// While this is 0, HandleScanArea replaces a requested area with that of the current paper;
// choosing a frame sets it to 1.
inline constexpr TW_UINT16 CCAP_KDIM_CUSTOM_SCANAREA = 0x8407;
// The four curves are kept as 256-byte string items in the stored record, and each has a back-side
// copy there.
inline constexpr TW_UINT16 CCAP_KDIM_GRAYCURVE = 0x8410;
inline constexpr TW_UINT16 CCAP_KDIM_REDCURVE = 0x8411;
inline constexpr TW_UINT16 CCAP_KDIM_GREENCURVE = 0x8412;
inline constexpr TW_UINT16 CCAP_KDIM_BLUECURVE = 0x8413;
// The gammas are floats and, like the curves, have back-side copies in the stored record.
inline constexpr TW_UINT16 CCAP_KDIM_GRAYGAMMA = 0x8414;
inline constexpr TW_UINT16 CCAP_KDIM_REDGAMMA = 0x8415;
inline constexpr TW_UINT16 CCAP_KDIM_GREENGAMMA = 0x8416;
inline constexpr TW_UINT16 CCAP_KDIM_BLUEGAMMA = 0x8417;
inline constexpr TW_UINT16 CCAP_KDIM_GAMMAMODE = 0x8418;
inline constexpr TW_UINT16 CCAP_KDIM_GAMMAMETHOD = 0x8419;
inline constexpr TW_UINT16 CCAP_KDIM_CUSTOMGAMMANAME = 0x841a;
inline constexpr TW_UINT16 CCAP_KDIM_TRIMMING = 0x8421;
inline constexpr TW_UINT16 CCAP_KDIM_REMOVESHADOW_ACTION = 0x8422;

// A back-side copy carries the front id with these bits set.
inline constexpr TW_UINT16 kBackSideBits = 0x8800;
// ICAP_BRIGHTNESS, 0x1101, becomes 0x9901, and CCAP_KDI_DROPOUT, 0x8008, becomes 0x8808. The ids
// above all have bit 0x0800 clear, so a copy never meets its front id. Applying it twice changes
// nothing more, but clearing the bits does not lead back to a custom id, because 0x8000 belongs to
// the front id as well.
constexpr TW_UINT16 BackCopyId(TW_UINT16 front) {
    return static_cast<TW_UINT16>(front | kBackSideBits);
}

// CCAP_KDIM_WINDOW: which side the following capability requests address.
inline constexpr int32_t kWindowBothSides = 0;
inline constexpr int32_t kWindowFront = 1;
// Needs a signed read; an unsigned one gives 0xFFFFFFFF.
inline constexpr int32_t kWindowBack = -1;

// CCAP_KDIM_PAPERSIZE besides the ids of the paper table.
inline constexpr int32_t kPaperMaximum = -1;
// Negative, like kPaperMaximum, to stay apart from table ids such as 0 for A4.
inline constexpr int32_t kPaperCustom = -2;

} // namespace qxds
