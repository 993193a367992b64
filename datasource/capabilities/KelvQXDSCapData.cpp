// The stored capability record: 88 values at fixed offsets of a 2568-byte
// record, integers in the host's little-endian order and floats big-endian.
// It reaches the preferences file and comes back from it, so it is written
// and read field by field, and a record read back is untrusted.
#include "AccessFunctions.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace qxds {

namespace {

// The kind fixes a field's width in the record and the accessor that reads or writes the
// capability. Signedness matters on the way back: the bytes FF FF give -1 as Signed16 and 65535 as
// Unsigned16.
enum class EField : uint8_t {
    Signed16,
    Unsigned16,
    Signed32,
    Unsigned32,
    FloatBigEndian,
    String, // the capability's whole string item, `size` bytes
};

// One row of the record layout. The width of a number follows from its kind, so `size` is given
// for strings alone. Offsets are part of the stored format: moving one makes existing records read
// wrongly.
struct SCapDataField {
    uint16_t offset;
    EField kind;
    TW_UINT16 id;
    uint16_t size = 0;
};

constexpr EField S16 = EField::Signed16;
constexpr EField U16 = EField::Unsigned16;
constexpr EField S32 = EField::Signed32;
constexpr EField U32 = EField::Unsigned32;
constexpr EField F32 = EField::FloatBigEndian;
constexpr EField STR = EField::String;

// Both directions walk this table, so a row describes writing and reading at once, and the row
// order is the order in which capabilities are set on reading. Gaps are deliberate parts of the
// layout: the first field fills bytes 0 and 1, the next starts at 4, and bytes 2 and 3 are
// padding.
constexpr SCapDataField kFields[] = {
    {0, S16, CAP_XFERCOUNT},
    {4, S32, CCAP_KDIM_SCANAREA_X},
    {8, S32, CCAP_KDIM_SCANAREA_Y},
    {12, S32, CCAP_KDIM_SCANAREA_WIDTH},
    {16, S32, CCAP_KDIM_SCANAREA_HEIGHT},
    {20, U32, CCAP_KDIM_UNIT},
    {24, U32, CCAP_KDIM_CUSTOM_SCANAREA},
    {28, U32, CCAP_KDI_MARGINLENGTH},
    {32, U16, ICAP_PIXELTYPE},
    {34, STR, ICAP_HALFTONES, 34},
    {68, U32, CCAP_KDI_TEXTENHANCE},
    {72, U32, CCAP_KDI_DETECTPAGETYPE},
    {76, U32, CCAP_KDI_DETECTPAGETYPE_THRESHOLD},
    {80, U32, CCAP_KDI_DETECTPAGETYPE_AMOUNT},
    {84, U32, CCAP_KDIM_DETECTPAGETYPE_BWMODE},
    {88, U32, CCAP_KDI_DETECTPAGETYPE_MODE},
    {92, U32, CCAP_KDI_DETECTPAGETYPE_GRAY_THRESHOLD},
    {96, U32, CCAP_KDI_DETECTPAGETYPE_GRAY_AMOUNT},
    {100, U32, CCAP_KDI_EPUBFILTER},
    {104, U16, ICAP_XRESOLUTION}, // read back into both resolutions
    {106, U16, CCAP_KDI_AUTORESOLUTION},
    {108, U16, CAP_DUPLEXENABLED},
    {112, U32, CCAP_KDI_BLANKSKIP},
    {116, U32, CCAP_KDI_FOLDLARGESIZE},
    {120, U32, CCAP_KDI_BLANKSKIPSLICE3},
    {124, S32, CCAP_KDIM_PAPERSIZE},
    {128, S32, CCAP_KDI_DETECTPAGESIZE},
    {132, STR, CCAP_KDIM_CUSTOMPAGESIZENAME, 66},
    {200, U32, CCAP_KDI_DESKEW},
    {204, U32, CCAP_KDI_SKEWMETHOD},
    {208, U16, CCAP_KDI_PHOTOMODE},
    {212, U32, CCAP_KDI_REDUCE_MOIRE},
    {216, U16, CCAP_KDI_REMOVESHADOW},
    {218, U16, CCAP_KDIM_REMOVESHADOW_ACTION},
    {220, U16, CCAP_KDI_COLORSATURATION},
    {224, F32, ICAP_BRIGHTNESS},
    {228, F32, BackCopyId(ICAP_BRIGHTNESS)},
    {232, U16, CCAP_KDIM_BACKBRIGHTNESSENABLED},
    {236, F32, ICAP_CONTRAST},
    {240, F32, BackCopyId(ICAP_CONTRAST)},
    {244, U16, CCAP_KDIM_BACKCONTRASTENABLED},
    {248, S32, CCAP_KDI_TEXTENHANCE_BRIGHTNESS},
    {252, S32, CCAP_KDI_TEXTENHANCE_CONTRAST},
    {256, U32, CCAP_KDI_EDGEEMPHASIS},
    {260, U32, CCAP_KDI_DATAORIENTATION},
    {264, U32, CCAP_KDI_REVERSESCANTYPE},
    {268, U32, CCAP_KDI_RECOGNIZE_DIRECTION},
    {272, U32, CCAP_KDI_BLEEDTHROUGH},
    {276, U32, CCAP_KDI_BLEEDTHROUGH_THRESHOLD},
    {280, U32, CCAP_KDI_DROPOUT},
    {284, U32, CCAP_KDI_COLORENHANCE},
    {288, U32, BackCopyId(CCAP_KDI_DROPOUT)},
    {292, U32, BackCopyId(CCAP_KDI_COLORENHANCE)},
    {296, U32, CCAP_KDI_FEEDER_JAMLESS},
    {300, U32, CCAP_KDI_DETECTDBLFEED_LENGTH},
    {304, U32, CCAP_KDI_DETECTDBLFEED_ULTRASONIC},
    {308, U32, CCAP_KDI_MANUALFEED},
    {312, U32, CCAP_KDI_AUTOSTARTDELAY},
    {316, U16, CCAP_KDI_ROTATEFEEDINGDIRECTION},
    {320, U32, CCAP_KDI_PRESCAN},
    {324, STR, CCAP_KDIM_GRAYCURVE, 256},
    {580, STR, CCAP_KDIM_REDCURVE, 256},
    {836, STR, CCAP_KDIM_GREENCURVE, 256},
    {1092, STR, CCAP_KDIM_BLUECURVE, 256},
    {1348, STR, BackCopyId(CCAP_KDIM_GRAYCURVE), 256},
    {1604, STR, BackCopyId(CCAP_KDIM_REDCURVE), 256},
    {1860, STR, BackCopyId(CCAP_KDIM_GREENCURVE), 256},
    {2116, STR, BackCopyId(CCAP_KDIM_BLUECURVE), 256},
    {2372, F32, CCAP_KDIM_GRAYGAMMA},
    {2376, F32, CCAP_KDIM_REDGAMMA},
    {2380, F32, CCAP_KDIM_GREENGAMMA},
    {2384, F32, CCAP_KDIM_BLUEGAMMA},
    {2388, F32, BackCopyId(CCAP_KDIM_GRAYGAMMA)},
    {2392, F32, BackCopyId(CCAP_KDIM_REDGAMMA)},
    {2396, F32, BackCopyId(CCAP_KDIM_GREENGAMMA)},
    {2400, F32, BackCopyId(CCAP_KDIM_BLUEGAMMA)},
    {2404, U32, CCAP_KDIM_GAMMAMODE},
    {2408, U32, CCAP_KDIM_GAMMAMETHOD},
    {2412, STR, CCAP_KDIM_CUSTOMGAMMANAME, 66},
    {2478, STR, CCAP_KDIM_FAVORITENAME, 66},
    {2544, S16, CCAP_KDIM_TRIMMING},
    {2548, U32, CCAP_KDI_DFDINDIFFERENT_START_POSOFY},
    {2552, U32, CCAP_KDI_DFDINDIFFERENT_END_POSOFY},
    {2556, U16, CCAP_KDI_SEPARATIONRETRY},
    {2558, U16, CCAP_KDI_SKEWDETECT},
    {2560, U16, CCAP_KDI_THINPAPER},
    {2562, U16, CCAP_KDI_NONSEPARATIONFEED},
    {2564, U32, CCAP_KDI_BINIPFILTER},
};
// Catches a row lost from the middle, which FieldsFit would take for padding.
static_assert(std::size(kFields) == 88);

// The default covers the two 32-bit integers and the float, so a new kind of another width needs
// its own case.
constexpr size_t FieldWidth(const SCapDataField& field) {
    switch (field.kind) {
    case EField::Signed16:
    case EField::Unsigned16:
        return 2;
    case EField::String:
        return field.size;
    default:
        return 4;
    }
}

// The fields lie in offset order, apart from each other, inside the record.
constexpr bool FieldsFit() {
    size_t end = 0;
    for (const SCapDataField& field : kFields) {
        // An offset below the previous end means an overlap or a row out of order. For example,
        // the string at 34 is 34 bytes long and ends at 68, exactly where the next field starts,
        // which is allowed.
        if (field.offset < end)
            return false;
        end = field.offset + FieldWidth(field);
    }
    // The last field starts at 2564 and ends at 2568. Asking for equality also notices a field
    // missing at the end or a record size that was changed alone.
    return end == kCapDataSize;
}
static_assert(FieldsFit());

// The largest string item, which every string field is read through.
constexpr size_t kLargestItem = 256;

// Writes sizeof(T) bytes, so the callers cast to the field's width first. Without the cast, a
// 32-bit value at 104 would also cover the field at 106.
template <class T> void Put(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
template <class T> T Take(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void PutBigEndianFloat(uint8_t* at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting the bits yields the same byte order on any host: 1.0f, 0x3F800000, is written as 3F
    // 80 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
}

float TakeBigEndianFloat(const uint8_t* at) {
    // The bytes are widened before the shift, because a byte promotes to signed int and 0x80
    // shifted by 24 would not fit in it.
    const uint32_t bits = (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// Builds the record from the pool's present values and hands the handle to the caller, who then
// owns it. It returns null, with *version untouched, when the new record cannot be locked.
TW_HANDLE CKelvQXDS::FlattenCapabilities(CCapPool* pool, int32_t* version) {
    // A new handle is zero-filled, so the padding between fields is zero.
    TwHandleOwner record(twHandleNew(kCapDataSize));
    {
        // The inner scope ends the lock before the handle is released to the caller.
        const TwHandleLock locked(record.get());
        uint8_t* bytes = locked.bytes();
        if (bytes == nullptr)
            return nullptr;
        for (const SCapDataField& field : kFields) {
            uint8_t* at = bytes + field.offset;
            switch (field.kind) {
            case EField::Signed16:
                Put(at, static_cast<int16_t>(GetCapSIntValue(pool, field.id)));
                break;
            case EField::Unsigned16:
                Put(at, static_cast<uint16_t>(GetCapUIntValue(pool, field.id)));
                break;
            case EField::Signed32:
                Put(at, GetCapSIntValue(pool, field.id));
                break;
            case EField::Unsigned32:
                Put(at, GetCapUIntValue(pool, field.id));
                break;
            case EField::FloatBigEndian:
                PutBigEndianFloat(at, GetCapFloatValue(pool, field.id));
                break;
            case EField::String: {
                // Cleared first, so bytes that the accessor does not fill are stored as zeros and
                // not as leftovers from the stack. The buffer takes a whole item of the largest
                // size in the table, and the copy then takes just the field's part.
                uint8_t item[kLargestItem] = {};
                GetCapStrValue(pool, field.id, item);
                std::memcpy(at, item, field.size);
                break;
            }
            }
        }
    }
    // A caller with no interest in the version may pass null.
    if (version != nullptr)
        *version = kCapDataVersion;
    return record.release();
}

// The reverse of FlattenCapabilities: it puts the stored values into the pool one by one in table
// order. A refused record leaves the pool unchanged and is not reported, as there is no result.
void CKelvQXDS::UnflattenCapabilities(CCapPool* pool, TW_HANDLE data, int32_t version) {
    // Bit 0 marks a record this reader understands; a shorter record is
    // damaged and none of it is taken.  A longer one carries more after ours.
    const TwHandleLock locked(data);
    // The version is tested by its lowest bit and not for equality with kCapDataVersion, so 3
    // would pass and 2 would not. The size test comes before the loop because the offsets are not
    // checked again there.
    if ((version & 1) == 0 || locked.bytes() == nullptr || locked.size() < kCapDataSize)
        return;
    const uint8_t* bytes = locked.bytes();
    for (const SCapDataField& field : kFields) {
        const uint8_t* at = bytes + field.offset;
        switch (field.kind) {
        case EField::Signed16:
            // Reading as int16_t extends the sign, so a stored CAP_XFERCOUNT of FF FF comes back
            // as -1.
            SetCapSIntValue(pool, field.id, Take<int16_t>(at));
            break;
        case EField::Unsigned16:
            SetCapUIntValue(pool, field.id, Take<uint16_t>(at));
            // The record has one resolution field for two capabilities that must stay equal.
            if (field.id == ICAP_XRESOLUTION)
                SetCapUIntValue(pool, ICAP_YRESOLUTION, Take<uint16_t>(at));
            break;
        case EField::Signed32:
            SetCapSIntValue(pool, field.id, Take<int32_t>(at));
            break;
        case EField::Unsigned32:
            SetCapUIntValue(pool, field.id, Take<uint32_t>(at));
            break;
        case EField::FloatBigEndian:
            // Infinity and NaN are bit patterns a damaged record can hold; the capability then
            // keeps the value it has.
            if (const float value = TakeBigEndianFloat(at); std::isfinite(value))
                SetCapFloatValue(pool, field.id, value);
            break;
        case EField::String: {
            // The setter gets a full-sized buffer whose bytes past the field are zero, so a
            // 34-byte field does not lead it into stray memory.
            uint8_t item[kLargestItem] = {};
            std::memcpy(item, at, field.size);
            SetCapStrValue(pool, field.id, item);
            break;
        }
        }
    }
}

} // namespace qxds
