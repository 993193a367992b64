/*
 * Constant tables that give the capability descriptions every source starts from. A row of
 * sGeneralCapDesc ties an id to a container type, an item type and a pointer to its initial data,
 * and the container type decides what the pointer leads to: a bare value, an SCapArrayInit or an
 * SCapEnumInit. The count is exported beside the table, since the header declares the array
 * without a length.
 */
#include "GeneralCapabilities.h"

#include "ItemValue.h"

#include <iterator>

namespace qxds {

namespace {

// HandleXferCount accepts -1 as well as 1 to 32768, so the initial value is one an application
// could also set.
constexpr int16_t kXferCount = -1;
constexpr uint16_t kSupportedCaps[] = {0x0001, 0x1005, 0x100E, 0x0100, 0x1120, 0x1112, 0x1111, 0x111F,
                                       0x112B, 0x111C, 0x0101, 0x0102, 0x0103, 0x1118, 0x1119, 0x100F,
                                       0x100B, 0x1116, 0x1117, 0x1014, 0x110C, 0x1114};
// The 22 ids are those of the rows below without the four CCAP_KDIM_SCANAREA rows; a standard
// capability added to the table needs its id here too.
constexpr SCapArrayInit kSupportedCapsInit = {static_cast<int32_t>(std::size(kSupportedCaps)),
                                              kSupportedCaps};
constexpr uint16_t kZero16 = 0;
constexpr float kZeroFloat = 0.0f;
constexpr int32_t kZero32 = 0;
constexpr uint16_t kMsbFirst = 1;
constexpr uint8_t kNoFrame[16] = {};

constexpr uint16_t kChunky[] = {0};
// The first member is the number of values and is written by hand, so it must change with the
// array: 2 goes with {1, 8}.
constexpr SCapEnumInit kPlanarChunky = {1, kChunky, 0, 0};
constexpr uint16_t kBitDepths[] = {1, 8};
constexpr SCapEnumInit kBitDepth = {2, kBitDepths, 0, 0};
constexpr uint16_t kPixelTypes[] = {0, 1, 2}; // black and white, gray, colour
constexpr SCapEnumInit kPixelType = {3, kPixelTypes, 0, 0};
constexpr uint16_t kUnitList[] = {0, 1, 5}; // inches, centimetres, pixels
constexpr SCapEnumInit kUnits = {3, kUnitList, 0, 0};
constexpr uint16_t kXferMechs[] = {2, 0, 3}; // memory, native, file
constexpr SCapEnumInit kXferMech = {3, kXferMechs, 0, 0};
constexpr float kResolutionValues[] = {300.0f};
// Shared by both axes and both native resolutions, so X and Y start equal, as HandleResolution
// keeps them.
constexpr SCapEnumInit kResolution = {1, kResolutionValues, 0, 0};
constexpr uint16_t kFileFormats[] = {0, 1, 4}; // TIFF, PICT, JPEG file interchange
constexpr SCapEnumInit kFileFormat = {3, kFileFormats, 1, 1};

} // namespace

const SMakeCapDesc sGeneralCapDesc[] = {
    {CAP_XFERCOUNT, TWON_ONEVALUE, TWTY_INT16, &kXferCount, 0},
    {CAP_SUPPORTEDCAPS, TWON_ARRAY, TWTY_UINT16, &kSupportedCapsInit, 1},
    {CAP_UICONTROLLABLE, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 1},
    {ICAP_COMPRESSION, TWON_ONEVALUE, TWTY_UINT16, &kZero16, 1},
    {ICAP_PLANARCHUNKY, TWON_ENUMERATION, TWTY_UINT16, &kPlanarChunky, 1},
    {ICAP_PHYSICALHEIGHT, TWON_ONEVALUE, kFloat, &kZeroFloat, 1},
    {ICAP_PHYSICALWIDTH, TWON_ONEVALUE, kFloat, &kZeroFloat, 1},
    {ICAP_PIXELFLAVOR, TWON_ONEVALUE, TWTY_UINT16, &kZero16, 1},
    {ICAP_BITDEPTH, TWON_ENUMERATION, TWTY_UINT16, &kBitDepth, 0},
    {ICAP_BITORDER, TWON_ONEVALUE, TWTY_UINT16, &kMsbFirst, 1},
    {ICAP_PIXELTYPE, TWON_ENUMERATION, TWTY_UINT16, &kPixelType, 0},
    {ICAP_UNITS, TWON_ENUMERATION, TWTY_UINT16, &kUnits, 0},
    {ICAP_XFERMECH, TWON_ENUMERATION, TWTY_UINT16, &kXferMech, 0},
    {ICAP_XRESOLUTION, TWON_ENUMERATION, kFloat, &kResolution, 0},
    {ICAP_YRESOLUTION, TWON_ENUMERATION, kFloat, &kResolution, 0},
    {CAP_DEVICEONLINE, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 1},
    {CAP_INDICATORS, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 0},
    {ICAP_XNATIVERESOLUTION, TWON_ENUMERATION, kFloat, &kResolution, 1},
    {ICAP_YNATIVERESOLUTION, TWON_ENUMERATION, kFloat, &kResolution, 1},
    {ICAP_FRAMES, TWON_ONEVALUE, TWTY_FRAME, kNoFrame, 0},
    {CAP_ENABLEDSUIONLY, TWON_ONEVALUE, TWTY_BOOL, &kTrue, 1},
    {ICAP_IMAGEFILEFORMAT, TWON_ENUMERATION, TWTY_UINT16, &kFileFormat, 1},
    {CCAP_KDIM_SCANAREA_X, TWON_ONEVALUE, TWTY_INT32, &kZero32, 0},
    {CCAP_KDIM_SCANAREA_Y, TWON_ONEVALUE, TWTY_INT32, &kZero32, 0},
    {CCAP_KDIM_SCANAREA_WIDTH, TWON_ONEVALUE, TWTY_INT32, &kZero32, 0},
    {CCAP_KDIM_SCANAREA_HEIGHT, TWON_ONEVALUE, TWTY_INT32, &kZero32, 0},
};

} // namespace qxds

// std::size works here because the array's definition is in view; a user of the header sees an
// incomplete array type.
extern "C" const int32_t CAPDESC_COUNT = static_cast<int32_t>(std::size(qxds::sGeneralCapDesc));
