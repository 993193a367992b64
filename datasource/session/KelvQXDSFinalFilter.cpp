// The final image filter: the user's tone and enhancement settings applied to
// an image kept from a prescan when the scan goes on with it.
#include "AccessFunctions.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"
#include "ToneLevels.h"
#include "device/CKelvQX.h"

#include <cstring>

namespace qxds {

using qx::foundation::Dictionary;
using qx::foundation::Value;

namespace {

constexpr int32_t kGrayToBinErrorDiffusion = 1;
constexpr int32_t kGrayToBinTextEnhance = 8;
constexpr size_t kTableSize = 256;

struct SChannel {
    const char* key;
    TW_UINT16 curve;
    TW_UINT16 gamma;
    // Position of this channel's flag in the CCAP_KDIM_GAMMAMETHOD value: set selects the stored
    // curve, clear the gamma number.
    int bit;
};
constexpr SChannel kGrayChannel = {"GrayGammaTable", CCAP_KDIM_GRAYCURVE, CCAP_KDIM_GRAYGAMMA, 0};
constexpr SChannel kColourChannels[3] = {
    {"RedGammaTable", CCAP_KDIM_REDCURVE, CCAP_KDIM_REDGAMMA, 1},
    {"GreenGammaTable", CCAP_KDIM_GREENCURVE, CCAP_KDIM_GREENGAMMA, 2},
    {"BlueGammaTable", CCAP_KDIM_BLUECURVE, CCAP_KDIM_BLUEGAMMA, 3},
};

// Builds the 256-byte table of one channel, copied from the stored curve or computed from the
// gamma value. With methodBits 5 (binary 0101), gray and green use their curves, red and blue
// their gamma.
Value Table(CCapPool* pool, const SChannel& channel, uint32_t methodBits) {
    qx::foundation::Bytes table(kTableSize);
    if ((methodBits >> channel.bit) & 1u) {
        // Zeroed and one byte longer than the table; the extra byte is never copied into the
        // result.
        uint8_t curve[kTableSize + 1] = {};
        GetCapStrValue(pool, channel.curve, curve);
        std::memcpy(table.data(), curve, kTableSize);
    } else {
        MakeGammaTable(GetCapFloatValue(pool, channel.gamma), table.data());
    }
    return Value::data(std::move(table));
}

} // namespace

// Collects the settings from the capability pool into a dictionary and returns the device's result
// for it, or 2 when there is no pool or no device.
uint32_t CKelvQXDS::ApplyFinalImageFilter() {
    CCapPool* pool = mCapPool.get();
    if (pool == nullptr || !mDevice)
        return 2;
    auto sint = [pool](TW_UINT16 id) { return GetCapSIntValue(pool, id); };
    const uint32_t pixelType = GetCapUIntValue(pool, ICAP_PIXELTYPE);
    const bool textEnhance = pixelType == TWPT_BW && sint(CCAP_KDI_TEXTENHANCE) != 0;
    const int32_t brightness =
        textEnhance ? sint(CCAP_KDI_TEXTENHANCE_BRIGHTNESS) : ToneLevel(pool, ICAP_BRIGHTNESS);
    const int32_t contrast =
        textEnhance ? sint(CCAP_KDI_TEXTENHANCE_CONTRAST) : ToneLevel(pool, ICAP_CONTRAST);

    Dictionary d;
    if (pixelType == TWPT_BW) {
        // Error diffusion wins over text enhancement when both are on; 0 means neither.
        d["GrayToBin"] = Value(HalftoneIsErrorDiffusion(pool, ICAP_HALFTONES) ? kGrayToBinErrorDiffusion
                               : textEnhance                                  ? kGrayToBinTextEnhance
                                                                              : 0);
        d["Inverse"] = Value(sint(CCAP_KDI_REVERSESCANTYPE));
    }
    // With gamma mode on, tables take the place of brightness and contrast. Black-and-white and
    // gray share the single gray table.
    if (sint(CCAP_KDIM_GAMMAMODE) != 0) {
        const uint32_t method = GetCapUIntValue(pool, CCAP_KDIM_GAMMAMETHOD);
        if (pixelType == TWPT_RGB) {
            for (const SChannel& channel : kColourChannels)
                d[channel.key] = Table(pool, channel, method);
        } else {
            d[kGrayChannel.key] = Table(pool, kGrayChannel, method);
        }
        // Text enhancement has its own brightness and contrast, so they are sent beside the gray
        // table here.
        if (textEnhance) {
            d["Brightness"] = Value(brightness);
            d["Contrast"] = Value(contrast);
        }
    } else {
        d["Brightness"] = Value(brightness);
        d["Contrast"] = Value(contrast);
    }
    // Two settings in one number: skip mode in the low 16 bits, slice value above. Mode 1 with
    // slice 5 gives 0x50001. The mask keeps a negative mode out of the upper half.
    d["CheckBlankPage"] = Value((sint(CCAP_KDI_BLANKSKIP) & 0xffff) | (sint(CCAP_KDI_BLANKSKIPSLICE3) << 16));
    // Level in the upper half, constant 1 in the lower: level 2 gives 0x20001, level 0 still gives
    // 1.
    d["EmphasisEdge"] = Value((sint(CCAP_KDI_EDGEEMPHASIS) << 16) + 1);
    d["Orientation"] = Value(sint(CCAP_KDI_DATAORIENTATION));
    d["ColorSaturation"] = Value(sint(CCAP_KDI_COLORSATURATION));
    d["TextImageDirection"] = Value(sint(CCAP_KDI_RECOGNIZE_DIRECTION));
    d["AutoResolution"] = Value(sint(CCAP_KDI_AUTORESOLUTION));
    if (pixelType != TWPT_GRAY && pixelType != TWPT_RGB && sint(CCAP_KDI_DETECTPAGETYPE) == 0) {
        // Sent one lower than the capability's value, so 0 becomes -1.
        d["EPubFilter"] = Value(sint(CCAP_KDI_EPUBFILTER) - 1);
        d["BinIPFilter"] = Value(sint(CCAP_KDI_BINIPFILTER));
    }
    if (pixelType != TWPT_BW)
        d["PhotoMode"] = Value(sint(CCAP_KDI_PHOTOMODE));

    const bool indicators = sint(CAP_INDICATORS) != 0;
    // Runs before the filter call, and does nothing when there is no window. The shield goes up
    // even with indicators off.
    WithWindow([indicators](IDSWindow& w) {
        w.setShield(true);
        if (indicators)
            w.showProgressWindow();
    });
    return mDevice->ApplyImageFilter(d);
}

} // namespace qxds
