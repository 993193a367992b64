// The model-independent capability handlers: physical size and frames in the
// application's units, and pixel type and bit depth kept consistent.
#include "AccessFunctions.h"
#include "CapHandlerSupport.h"
#include "DataSource.h"
#include "GeneralCapabilities.h"
#include "NativeContainer.h"
#include "twain/TwainHandle.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace qxds {

namespace {

using DS = CDataSource;

// A length as pixels at a resolution, truncated toward zero.
float ToPixels(float length, float resolution) {
    // Lengths count kLengthUnitsPerInch to the inch. Two and a half inches at 201 pixels per inch
    // make 502.5, which becomes 502.
    return std::trunc(length * resolution / kLengthUnitsPerInch);
}

// Pixels in the application's units; inches and centimetres at resolution.
TW_FIX32 PixelsInUnits(float pixels, float resolution, uint32_t units) {
    // Negative pixels and NaN become 0, since converting them to an unsigned integer can be
    // undefined. The default branch does not use whole and keeps the sign.
    const uint32_t whole = pixels > 0.0f ? static_cast<uint32_t>(pixels) : 0;
    switch (units) {
    case TWUN_INCHES:
        return PixelToInch(whole, static_cast<uint32_t>(resolution));
    case TWUN_CENTIMETERS:
        return PixelToCm(whole, static_cast<uint32_t>(resolution));
    default:
        return FloatToFix32(pixels);
    }
}

// A length in the application's units as pixels at resolution.
float UnitsInPixels(TW_FIX32 value, float resolution, uint32_t units) {
    switch (units) {
    case TWUN_INCHES:
        return static_cast<float>(InchToPixel(value, static_cast<uint32_t>(resolution)));
    case TWUN_CENTIMETERS:
        return static_cast<float>(CmToPixel(value, static_cast<uint32_t>(resolution)));
    default:
        return std::trunc(Fix32ToFloat(value));
    }
}

// Decides which resolution applies; an id not listed here is treated as a width.
bool IsHeight(TW_UINT16 id) {
    return id == ICAP_PHYSICALHEIGHT || id == ICAP_MINIMUMHEIGHT;
}

} // namespace

const SCapHandler sGeneralCapHandlers[] = {
    {ICAP_PHYSICALHEIGHT, &DS::HandlePhysicalSize},
    {ICAP_PHYSICALWIDTH, &DS::HandlePhysicalSize},
    {ICAP_FRAMES, &DS::HandleCapFrames},
    {ICAP_PIXELTYPE, &DS::HandlePixelType},
    {ICAP_BITDEPTH, &DS::HandleBitDepth},
};

// Answers MSG_GET with a fixed-point value computed afresh from the stored size, the resolution of
// that axis and the current unit, in place of the capability's own container. For other messages
// the handled flag stays clear and nothing is done.
TW_UINT16 CDataSource::HandlePhysicalSize(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                          TW_UINT16* handled) {
    *handled = 0;
    if (msg != MSG_GET)
        return TWCC_SUCCESS;
    const float resolution =
        GetCapFloatValue(mCapPool.get(), IsHeight(request->Cap) ? ICAP_YRESOLUTION : ICAP_XRESOLUTION);
    // ReadValue leaves this 0 when it fails, so the answer is then a length of 0.
    float size = 0.0f;
    capability->ReadValue(&size, kCapCurrent);
    const float pixels = std::fmax(ToPixels(size, resolution), 0.0f);
    const TW_FIX32 value = PixelsInUnits(pixels, resolution, GetCapUIntValue(mCapPool.get(), ICAP_UNITS));

    NativeContainerBuilder out(sizeof(TW_ONEVALUE));
    if (!out.Ok())
        return TWCC_LOWMEMORY;
    out.PutWord16(0, TWTY_FIX32);
    out.PutWord32(kTwOneValueItemOffset, Fix32Bits(value));
    request->ConType = TWON_ONEVALUE;
    request->hContainer = out.Release();
    *handled = 1;
    return TWCC_SUCCESS;
}

// The capability object takes no part: a get assembles the frame from the four scan area
// capabilities, and a set writes those four back. The units and resolutions in force at the call
// decide the scale, so the same scan area reads differently after ICAP_UNITS changes.
TW_UINT16 CDataSource::HandleCapFrames(TW_UINT16 msg, TW_CAPABILITY* request, CCapability*,
                                       TW_UINT16* handled) {
    *handled = 0;
    if (msg != MSG_GET && msg != MSG_SET)
        return TWCC_SUCCESS;
    CCapPool* pool = mCapPool.get();
    const uint32_t units = GetCapUIntValue(pool, ICAP_UNITS);
    const float rx = GetCapFloatValue(pool, ICAP_XRESOLUTION);
    const float ry = GetCapFloatValue(pool, ICAP_YRESOLUTION);
    // The negated form also catches NaN. A set divides by both resolutions, so zero must not get
    // past this point.
    if (!(rx > 0.0f) || !(ry > 0.0f))
        return TWCC_BADVALUE;

    if (msg == MSG_GET) {
        const float left = ToPixels(GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_X), rx);
        const float top = ToPixels(GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_Y), ry);
        const float width = ToPixels(GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_WIDTH), rx);
        const float height = ToPixels(GetCapFloatValue(pool, CCAP_KDIM_SCANAREA_HEIGHT), ry);
        // A TW_FRAME holds edges, not sizes: a left of 100 and a width of 850 pixels give a right
        // edge of 950.
        const TW_FRAME frame{PixelsInUnits(left, rx, units), PixelsInUnits(top, ry, units),
                             PixelsInUnits(left + width, rx, units), PixelsInUnits(top + height, ry, units)};
        NativeContainerBuilder out(kTwOneValueItemOffset + sizeof(TW_FRAME));
        if (!out.Ok())
            return TWCC_LOWMEMORY;
        out.PutWord16(0, TWTY_FRAME);
        out.PutBytes(kTwOneValueItemOffset, &frame, sizeof frame);
        request->ConType = TWON_ONEVALUE;
        request->hContainer = out.Release();
        *handled = 1;
        return TWCC_SUCCESS;
    }

    // Only a one-value frame is a frame to apply.
    const TwHandleLock locked(request->hContainer);
    TW_UINT16 itemType = 0;
    // The size is checked before the bytes are read, so the item type and the frame below lie
    // within the block. A refusal leaves the handled flag clear.
    if (request->ConType != TWON_ONEVALUE || locked.size() < kTwOneValueItemOffset + sizeof(TW_FRAME))
        return TWCC_BADVALUE;
    std::memcpy(&itemType, locked.bytes(), sizeof itemType);
    if (itemType != TWTY_FRAME)
        return TWCC_BADVALUE;
    TW_FRAME frame;
    std::memcpy(&frame, locked.bytes() + kTwOneValueItemOffset, sizeof frame);

    const float left = UnitsInPixels(frame.Left, rx, units);
    const float top = UnitsInPixels(frame.Top, ry, units);
    // Edges turn back into sizes here: 100 and 1000 pixels give a width of 900, stored at 200
    // pixels per inch as 4.5 * kLengthUnitsPerInch.
    const float width = std::trunc(UnitsInPixels(frame.Right, rx, units) - left);
    const float height = std::trunc(UnitsInPixels(frame.Bottom, ry, units) - top);
    *handled = 1;
    SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_X, left * kLengthUnitsPerInch / rx);
    SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_Y, top * kLengthUnitsPerInch / ry);
    SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_WIDTH, width * kLengthUnitsPerInch / rx);
    SetCapFloatValue(pool, CCAP_KDIM_SCANAREA_HEIGHT, height * kLengthUnitsPerInch / ry);
    return TWCC_SUCCESS;
}

// Black and white sets a depth of 1, gray and RGB a depth of 8; other pixel types leave the depth
// as it was. A refused value returns before the depth is touched.
TW_UINT16 CDataSource::HandlePixelType(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                       TW_UINT16* handled) {
    // The flag stays clear: the generic step stores the value once more.
    TW_UINT16 result;
    if (!StoreRequestedValue(msg, request, capability, handled, &result, false))
        return result;
    uint32_t pixelType = 0;
    capability->ReadValue(&pixelType, kCapCurrent);
    if (pixelType == TWPT_BW)
        SetCapUIntValue(mCapPool.get(), ICAP_BITDEPTH, 1);
    else if (pixelType == TWPT_GRAY || pixelType == TWPT_RGB)
        SetCapUIntValue(mCapPool.get(), ICAP_BITDEPTH, 8);
    return TWCC_SUCCESS;
}

// The counterpart of HandlePixelType. Depth 1 forces black and white. Depth 8 replaces only black
// and white, with gray, so an RGB setting survives, as 8 suits both.
TW_UINT16 CDataSource::HandleBitDepth(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                      TW_UINT16* handled) {
    TW_UINT16 result;
    if (!StoreRequestedValue(msg, request, capability, handled, &result, false))
        return result;
    uint32_t depth = 0;
    capability->ReadValue(&depth, kCapCurrent);
    if (depth == 1)
        SetCapUIntValue(mCapPool.get(), ICAP_PIXELTYPE, TWPT_BW);
    else if (depth == 8 && GetCapUIntValue(mCapPool.get(), ICAP_PIXELTYPE) == TWPT_BW)
        SetCapUIntValue(mCapPool.get(), ICAP_PIXELTYPE, TWPT_GRAY);
    return TWCC_SUCCESS;
}

} // namespace qxds

// Follows the table because std::size needs the complete array; a new row is counted without an
// edit here. The five rows above give 5.
extern "C" const int32_t CAPHANDLERS_COUNT = static_cast<int32_t>(std::size(qxds::sGeneralCapHandlers));
