/*
 * Plays the application's side of TWAIN: it opens the manager and a source, reads and sets
 * capabilities as text, enables the source and takes pages from it. Every request goes through
 * DSM_Entry, and a failed one usually ends in Fail, which fetches the condition code and words the
 * error. Calls follow TWAIN's states: manager, source, enable, transfer, end of transfer, disable,
 * close; the destructor walks the same way back. The source's messages arrive through a static
 * callback and collect in mMessages, where Announced and WaitForMessage look for them. Alerts come
 * separately, through the notification center. The helpers before the class convert containers to
 * text and text to containers, checking sizes before they read.
 */
#include "TwainHost.h"

#include "foundation/RunLoop.h"

#include "PageWriter.h"

#include "CapabilityCatalog.h"
#include "foundation/NotificationCenter.h"
#include "twain/CapabilityNames.h"
#include "twain/Fix32.h"
#include "twain/NameSlot.h"
#include "twain/PascalString.h"
#include "twain/ScanAlertNotification.h"
#include "twain/TwainDSM.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

namespace twscan {

namespace {

// The TWAIN callback is static and gets no host, so it finds its target here. OpenSource sets it
// and CloseSource clears it; with two hosts open at once, the one opened last would receive the
// messages of both.
TwainHost* sActiveHost = nullptr;

// Words for the error line only; decisions are made on the numeric code kept in mLastCondition.
const char* ConditionName(TW_UINT16 cc) {
    switch (cc) {
    case TWCC_SUCCESS:
        return "success";
    case TWCC_BUMMER:
        return "bummer";
    case TWCC_LOWMEMORY:
        return "low memory";
    case TWCC_NODS:
        return "no data source";
    case TWCC_MAXCONNECTIONS:
        return "data source in use";
    case TWCC_OPERATIONERROR:
        return "operation error";
    case TWCC_BADCAP:
        return "bad capability";
    case TWCC_BADPROTOCOL:
        return "bad protocol";
    case TWCC_BADVALUE:
        return "bad value";
    case TWCC_SEQERROR:
        return "sequence error";
    case TWCC_BADDEST:
        return "bad destination";
    case TWCC_CAPUNSUPPORTED:
        return "capability not supported";
    case TWCC_CAPBADOPERATION:
        return "operation not supported by the capability";
    case TWCC_FILENOTFOUND:
        return "file not found";
    case TWCC_FILEWRITEERROR:
        return "file write error";
    default:
        return "other";
    }
}

using qx::twain::ECapValueKind;

struct SDeviceCause {
    uint32_t code;
    const char* cause;
};

// Device codes of the scanner's connection: their alert is the generic
// "unexpected error", which names no cause.
constexpr SDeviceCause kConnectionCauses[] = {
    {qx::twain::kDeviceBusy, "the scanner is busy (another program may be using it)"},
    {qx::twain::kDeviceIOError, "input/output error on the scanner's connection"},
    {qx::twain::kDevicePipeStalled, "the scanner's connection stalled"},
};

// "device code 0x..." with the cause where the alert's text has none.
std::string DeviceCodeText(uint64_t code) {
    // Large enough for the longest result: "device code 0x" is 14 characters, a 64-bit number at
    // most 16 hex digits, and the closing zero makes 31.
    char line[32];
    std::snprintf(line, sizeof line, "device code 0x%llX", static_cast<unsigned long long>(code));
    std::string text = line;
    // The 32-bit table code is widened for the comparison, so a code with higher bits set matches
    // no row and is printed without a cause.
    for (const SDeviceCause& known : kConnectionCauses)
        if (known.code == code)
            return text + ", " + known.cause;
    return text;
}

// One output byte for each input level from 0 to 255.
constexpr size_t kCurveSize = 256;

// Reads kCurveSize bytes without a check of its own; StringText makes sure that the item is that
// large.
std::string CurveText(const uint8_t* curve) {
    bool identity = true;
    for (size_t i = 0; i < kCurveSize; ++i)
        identity = identity && curve[i] == i;
    if (identity)
        return "identity curve";
    std::ostringstream out;
    out << "curve";
    // Five samples stand for the whole curve, for example "curve 0:0 64:80 128:150 192:210
    // 255:255".
    for (size_t at : {0, 64, 128, 192, 255})
        out << " " << at << ":" << unsigned{curve[at]};
    return out.str();
}

// The capability's kind decides how the bytes are read, as curves and names travel in text item
// types too. An item too small for its kind falls through to the plain Pascal string.
std::string StringText(TW_UINT16 type, const uint8_t* item, ECapValueKind kind) {
    if (kind == ECapValueKind::Curve && TwItemSize(type) >= kCurveSize)
        return CurveText(item);
    // A slot's first byte can be a marker instead of the start of a name, so it is tested before
    // the slot is decoded.
    if (kind == ECapValueKind::Name && TwItemSize(type) >= qx::twain::kNameSlotSize) {
        if (item[0] == qx::twain::kFavoriteAsOpened)
            return "<the values as opened>";
        return '"' + qx::twain::NameFromSlot(item) + '"';
    }
    return '"' + qx::twain::GetPascalString(item, TwItemSize(type)) + '"';
}

// Expects TwItemSize(type) readable bytes at item; ContainerText checks that before it calls.
std::string ItemText(TW_UINT16 type, const uint8_t* item, ECapValueKind kind) {
    std::ostringstream out;
    // Copied out instead of read through a cast pointer, because an item inside a container need
    // not be aligned for its type. The argument serves only to choose the type.
    auto load = [item](auto v) {
        std::memcpy(&v, item, sizeof v);
        return v;
    };
    switch (type) {
    case TWTY_INT8:
        // Widened to int, since a stream prints an 8-bit integer as a character: 65 would come out
        // as "A".
        out << int{load(int8_t{})};
        break;
    case TWTY_INT16:
        out << load(int16_t{});
        break;
    case TWTY_INT32:
        out << load(int32_t{});
        break;
    case TWTY_UINT8:
        out << unsigned{load(uint8_t{})};
        break;
    case TWTY_UINT16:
    case TWTY_BOOL:
        // Only capabilities whose values are themselves capability ids get names; an id without a
        // known name is printed as a number.
        if (const char* name = kind == ECapValueKind::Id ? twscan::CapabilityName(load(uint16_t{})) : nullptr)
            out << twscan::ShortCapabilityName(name);
        else
            out << load(uint16_t{});
        break;
    case TWTY_UINT32:
        out << load(uint32_t{});
        break;
    case TWTY_FIX32:
        out << qx::twain::FromFix32(load(TW_FIX32{}));
        break;
    case TWTY_FRAME: {
        const auto frame = load(TW_FRAME{});
        out << "{" << qx::twain::FromFix32(frame.Left) << ", " << qx::twain::FromFix32(frame.Top) << ", "
            << qx::twain::FromFix32(frame.Right) << ", " << qx::twain::FromFix32(frame.Bottom) << "}";
        break;
    }
    default:
        out << StringText(type, item, kind);
        break;
    }
    return out.str();
}

std::string HexId(TW_UINT16 id) {
    std::ostringstream out;
    out << "0x" << std::hex << id;
    return out.str();
}

// Native byte order, and no alignment needed; the caller has checked that four bytes are there.
uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The container as one line of text; empty when it is malformed.
std::string ContainerText(TW_UINT16 conType, const uint8_t* bytes, size_t size, ECapValueKind kind) {
    // Each container starts with its 16-bit item type, so anything shorter cannot even say what it
    // holds.
    if (size < 2)
        return {};
    TW_UINT16 type;
    std::memcpy(&type, bytes, sizeof type);
    // Size 0 stands for a type without a known item size; nothing after the header could then be
    // located.
    const size_t itemSize = TwItemSize(type);
    if (itemSize == 0)
        return {};
    std::ostringstream out;
    // Shared by arrays and enumerations. The item at index current gets a star, as in "[100, *200,
    // 300]"; arrays pass -1, which no index equals.
    auto list = [&](size_t header, uint32_t count, int64_t current) {
        // The product is computed in 64 bits, so a huge item count cannot wrap around and pass the
        // check. No items at all give "[]", which is not empty and so not taken for malformed.
        if (size < header + uint64_t{count} * itemSize)
            return false;
        out << "[";
        for (uint32_t i = 0; i < count; ++i)
            out << (i ? ", " : "") << (i == current ? "*" : "")
                << ItemText(type, bytes + header + i * itemSize, kind);
        out << "]";
        return true;
    };
    switch (conType) {
    case TWON_ONEVALUE:
        // A one-value item takes at least a 32-bit word, even for an 8-bit or 16-bit type.
        if (size < kTwOneValueItemOffset + std::max<size_t>(itemSize, 4))
            return {};
        out << ItemText(type, bytes + kTwOneValueItemOffset, kind);
        break;
    case TWON_RANGE:
        // A range keeps each of its values in a 32-bit field, so a wider item type would read
        // across into the next one.
        if (size < sizeof(TW_RANGE) || itemSize > 4)
            return {};
        // The current value comes first, for example "300 in 50 .. 600 step 1".
        out << ItemText(type, bytes + offsetof(TW_RANGE, CurrentValue), kind) << " in "
            << ItemText(type, bytes + offsetof(TW_RANGE, MinValue), kind) << " .. "
            << ItemText(type, bytes + offsetof(TW_RANGE, MaxValue), kind) << " step "
            << ItemText(type, bytes + offsetof(TW_RANGE, StepSize), kind);
        break;
    case TWON_ARRAY:
        if (size < kTwArrayHeaderSize || !list(kTwArrayHeaderSize, Word(bytes + 4), -1))
            return {};
        break;
    case TWON_ENUMERATION:
        if (size < kTwEnumerationHeaderSize || !list(kTwEnumerationHeaderSize, Word(bytes + 4),
                                                     Word(bytes + offsetof(TW_ENUMERATION, CurrentIndex))))
            return {};
        break;
    default:
        return {};
    }
    return out.str();
}

struct SIntegerRange {
    int64_t lowest;
    int64_t highest;
};

// What an integer item type holds; none for the other types.
std::optional<SIntegerRange> IntegerRange(TW_UINT16 type) {
    switch (type) {
    case TWTY_INT8:
        return SIntegerRange{INT8_MIN, INT8_MAX};
    case TWTY_INT16:
        return SIntegerRange{INT16_MIN, INT16_MAX};
    case TWTY_INT32:
        return SIntegerRange{INT32_MIN, INT32_MAX};
    case TWTY_UINT8:
        return SIntegerRange{0, UINT8_MAX};
    case TWTY_UINT16:
        return SIntegerRange{0, UINT16_MAX};
    case TWTY_UINT32:
        return SIntegerRange{0, UINT32_MAX};
    case TWTY_BOOL:
        // A TWAIN boolean is 16 bits wide, but only its two meanings are accepted.
        return SIntegerRange{0, 1};
    default:
        return std::nullopt;
    }
}

// A whole number, decimal or 0x hex, and nothing after it.
std::optional<int64_t> ParseInteger(const std::string& text) {
    // The sign is taken off first so that it can stand before the hex prefix: "-0x10" leaves
    // "0x10" and gives -16.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    // strtoll would skip leading blanks and accept a sign of its own; demanding a digit at the
    // start refuses " 5" and "--5". A letter passes this test in a decimal number too, but then
    // stops strtoll, and the end check below refuses it.
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[hex ? 2 : 0])))
        return std::nullopt;
    // strtoll reports overflow only through errno and never clears it, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return negative ? -v : v;
}

// The Item word of a number given for capability id of the item type; the
// reason, naming the capability and what it takes, when the text is none.
std::string ItemWordFromText(TW_UINT16 id, TW_UINT16 type, const std::string& text, uint32_t* word) {
    // An empty result means success, and only then is *word set.
    const std::string name = CommandLineName(id);
    if (type == TWTY_FIX32) {
        errno = 0;
        char* end = nullptr;
        // strtod also accepts "nan" and "inf", hence the isfinite test. The upper bound is
        // exclusive at 32768, so fractions above 32767, such as 32767.5, still fit the signed
        // 16-bit whole part.
        const double v = std::strtod(text.c_str(), &end);
        if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < INT16_MIN ||
            v >= INT16_MAX + 1.0)
            return name + " takes a number from -32768 to 32767, not '" + text + "'";
        const TW_FIX32 f = qx::twain::ToFix32(static_cast<float>(v));
        // The structure is copied as its four bytes: 1.5 is the whole part 1 with the fraction
        // 32768 of 65536.
        std::memcpy(word, &f, sizeof f);
        return {};
    }
    const std::optional<SIntegerRange> range = IntegerRange(type);
    if (!range)
        return "'" + text + "' is not a value of the item type of " + name;
    const std::string listed = ListedValuesText(id);
    // Names are tried before numbers, so a paper size can be given as "a4" as well as by its code.
    std::optional<int64_t> v = NamedValue(id, text);
    if (!v)
        v = ParseInteger(text);
    // A capability with listed values names those; otherwise the limits of the item type are all
    // that can be said.
    const std::string takes = !listed.empty() ? name + " takes " + listed
                              : type == TWTY_BOOL
                                  ? name + " takes 0 or 1"
                                  : name + " takes whole numbers from " + std::to_string(range->lowest) +
                                        " to " + std::to_string(range->highest);
    // A value must fit the item type and also be one the catalog accepts for this capability.
    if (!v || *v < range->lowest || *v > range->highest || !IsListedValue(id, *v))
        return takes + ", not '" + text + "'";
    *word = static_cast<uint32_t>(*v);
    return {};
}

// A tone curve from "identity" or 256 comma-separated numbers of 0 to 255.
bool CurveFromText(const std::string& text, uint8_t* curve) {
    if (text == "identity") {
        for (size_t i = 0; i < kCurveSize; ++i)
            curve[i] = static_cast<uint8_t>(i);
        return true;
    }
    // Each number must end at a comma and the last at the end of the text, so 255 or 257 numbers
    // are both refused. On a refusal the curve may be partly filled; OneValueFromText then drops
    // the whole container.
    const char* at = text.c_str();
    for (size_t i = 0; i < kCurveSize; ++i) {
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(at, &end, 10);
        if (errno != 0 || end == at || v < 0 || v > 255 || *end != (i + 1 < kCurveSize ? ',' : '\0'))
            return false;
        curve[i] = static_cast<uint8_t>(v);
        at = end + 1;
    }
    return true;
}

// A one-value container of capability id holding text converted to type;
// null, with the reason in why, when the text does not fit the type.
TW_HANDLE OneValueFromText(TW_UINT16 id, TW_UINT16 type, const std::string& text, std::string* why) {
    // The kind separates curves and names from ordinary text, as all three use text item types.
    const ECapValueKind kind = CapabilityKind(id);
    const size_t itemSize = TwItemSize(type);
    *why = "'" + text + "' is not a value of the item type of " + CommandLineName(id);
    // A frame is four numbers, for which the command line has no form.
    if (itemSize == 0 || type == TWTY_FRAME)
        return nullptr;
    // At least a 32-bit word follows the header, because the numeric branch below copies four
    // bytes even for an 8-bit item. Until release() the owner holds the block, so every early
    // return gives it up.
    TwHandleOwner handle(twHandleNew(kTwOneValueItemOffset + std::max<size_t>(itemSize, 4)));
    const TwHandleLock locked(handle.get());
    uint8_t* bytes = locked.bytes();
    if (bytes == nullptr)
        return nullptr;
    std::memcpy(bytes, &type, sizeof type);
    uint8_t* item = bytes + kTwOneValueItemOffset;
    bool ok = true;
    // TWAIN numbers its text types from TWTY_STR32 up, after the numeric types and the frame, so
    // this comparison picks them out.
    if (type >= TWTY_STR32 && kind == ECapValueKind::Curve) {
        // The size is tested before the conversion, which writes 256 bytes; a smaller item fails
        // with the general reason set at the start.
        ok = itemSize >= kCurveSize && CurveFromText(text, item);
    } else if (type >= TWTY_STR32 && kind == ECapValueKind::Name) {
        ok = itemSize >= qx::twain::kNameSlotSize;
        if (ok)
            qx::twain::NameToSlot(text, item);
    } else if (type >= TWTY_STR32) {
        qx::twain::SetPascalString(item, itemSize, text);
    } else {
        uint32_t word = 0;
        *why = ItemWordFromText(id, type, text, &word);
        // ItemWordFromText replaces that general reason with a precise one, or with nothing when
        // the number fits.
        ok = why->empty();
        std::memcpy(item, &word, sizeof word);
    }
    return ok ? handle.release() : nullptr;
}

} // namespace

// Fills in the identity that goes along with every DSM_Entry call. It has to be complete before
// OpenManager, where the manager gets to know the application.
TwainHost::TwainHost() {
    mApp.Version.MajorNum = 1;
    mApp.Version.Language = TWLG_USA;
    mApp.Version.Country = TWCY_USA;
    qx::twain::SetPascalString(mApp.Version.Info, "1.0");
    mApp.ProtocolMajor = 1;
    mApp.ProtocolMinor = 9;
    mApp.SupportedGroups = DG_CONTROL | DG_IMAGE;
    qx::twain::SetPascalString(mApp.Manufacturer, "twscan");
    qx::twain::SetPascalString(mApp.ProductFamily, "twscan");
    qx::twain::SetPascalString(mApp.ProductName, "twscan");
    // The observer captures this and is registered under it, so the destructor can remove it by
    // the same key. RunScanJob compares the alert count before and after a batch and prefers the
    // last alert's text to the error of the TWAIN call that failed.
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, qx::twain::kScanAlertNotification, nullptr, [this](const qx::foundation::Notification& n) {
            ++mAlertCount;
            const int64_t code = qx::foundation::lookup(n.userInfo, "Code").intValue();
            const qx::foundation::Value text = qx::foundation::lookup(n.userInfo, "Text");
            // The code comes first and the alert's own words after it, so the line still says
            // something when the alert has no text.
            mLastAlert = DeviceCodeText(static_cast<uint64_t>(code));
            if (text.string() != nullptr && !text.string()->empty())
                mLastAlert += ": " + *text.string();
            std::fprintf(stderr, "twscan: alert: %s\n", mLastAlert.c_str());
        });
}

// The observer goes first, so no alert reaches a host being torn down. Pending transfers are
// dropped before the source is disabled, and it is disabled before it is closed, as TWAIN's states
// demand. Errors are ignored: there is nobody left to tell.
TwainHost::~TwainHost() {
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    std::string ignored;
    if (mEnabled) {
        ResetTransfers(&ignored);
        Disable(&ignored);
    }
    CloseSource(&ignored);
    CloseManager();
}

// Must follow the failed call directly, since TWAIN keeps the condition code only until it is read
// or another call replaces it. askSource chooses who is asked: the open source about its own
// calls, the manager when no source is open to answer. The result is false throughout, so callers
// can return it or put it after "||".
bool TwainHost::Fail(const std::string& what, TW_UINT16 rc, bool askSource, std::string* error) {
    // Zeroed first because the answer to the status call is not checked: a call that fills in
    // nothing then reads as condition 0.
    TW_STATUS status{};
    DSM_Entry(&mApp, askSource ? &mSource : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    mLastCondition = status.ConditionCode;
    std::ostringstream out;
    out << what << " failed: return code " << rc << ", condition code " << status.ConditionCode << " ("
        << ConditionName(status.ConditionCode) << ")";
    *error = out.str();
    return false;
}

bool TwainHost::OpenManager(std::string* error) {
    const TW_UINT16 rc = DSM_Entry(&mApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
    if (rc != TWRC_SUCCESS)
        return Fail("opening the data source manager", rc, false, error);
    // Set only after success, so CloseManager sends no close for a manager that did not open.
    mManagerOpen = true;
    return true;
}

void TwainHost::CloseManager() {
    if (mManagerOpen)
        DSM_Entry(&mApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    mManagerOpen = false;
}

// The walk ends at the first answer other than success, be it the end of the list or an error, so
// a failure shows only as a shorter or empty list.
std::vector<TW_IDENTITY> TwainHost::Sources() {
    std::vector<TW_IDENTITY> sources;
    TW_IDENTITY identity{};
    for (TW_UINT16 msg = MSG_GETFIRST;
         DSM_Entry(&mApp, nullptr, DG_CONTROL, DAT_IDENTITY, msg, &identity) == TWRC_SUCCESS;
         msg = MSG_GETNEXT)
        sources.push_back(identity);
    return sources;
}

// Needs the manager open. The name goes into a cleared identity, which the manager completes;
// later calls use that completed mSource to address the source.
bool TwainHost::OpenSource(const std::string& productName, std::string* error) {
    mSource = TW_IDENTITY{};
    qx::twain::SetPascalString(mSource.ProductName, productName);
    const TW_UINT16 rc = DSM_Entry(&mApp, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &mSource);
    if (rc != TWRC_SUCCESS) {
        // Runs before the test below because it sets mLastCondition. Sources() does not go through
        // Fail and leaves that value alone.
        Fail("opening the data source", rc, false, error);
        // The manager found the source (it was listed); "no data source" is
        // then the source's word for a scanner it could not open.
        if (mLastCondition == TWCC_NODS && !Sources().empty())
            *error += ": the source could not open its scanner (it may be off or disconnected, busy "
                      "with another program, its cover open, or its connection failing)";
        return false;
    }
    // The source counts as open from here, even if registering the callback fails, so CloseSource
    // or the destructor still closes it.
    mSourceOpen = true;
    // Set before the callback is registered, so that a message sent during the registration finds
    // its host.
    sActiveHost = this;
    TW_CALLBACK callback{reinterpret_cast<TW_MEMREF>(&TwainHost::Callback), 0, 0};
    const TW_UINT16 registered = ToSource(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
    if (registered != TWRC_SUCCESS)
        return Fail("registering the callback", registered, false, error);
    return true;
}

bool TwainHost::CloseSource(std::string* error) {
    if (!mSourceOpen)
        return true;
    const TW_UINT16 rc = DSM_Entry(&mApp, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &mSource);
    // Cleared whatever the answer was, so the destructor does not try to close the same source
    // again.
    mSourceOpen = false;
    // Another host may have opened its source since; its registration must stay.
    if (sActiveHost == this)
        sActiveHost = nullptr;
    return rc == TWRC_SUCCESS || Fail("closing the data source", rc, false, error);
}

TW_UINT16 TwainHost::ToSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return DSM_Entry(&mApp, &mSource, dg, dat, msg, data);
}

// Called from within the source, so it only queues the message and returns; the host acts on it
// later. Without an active host the message is dropped, yet still answered with success.
TW_UINT16 TwainHost::Callback(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16 msg, TW_MEMREF) {
    if (sActiveHost != nullptr)
        sActiveHost->mMessages.push_back(msg);
    return TWRC_SUCCESS;
}

bool TwainHost::GetCapability(TW_UINT16 id, std::string* text, std::string* error) {
    TW_UINT16 conType = 0;
    return GetContainer(id, &conType, text, error);
}

// Gives text only for an enumeration or a range, the containers that describe a choice; a single
// value would merely repeat the current setting.
std::string TwainHost::AllowedValues(TW_UINT16 id) {
    TW_UINT16 conType = 0;
    std::string text;
    std::string ignored;
    // GetContainer may fail and overwrite the condition code. It is put back so that the condition
    // of the refused set stays visible to the caller.
    const TW_UINT16 condition = mLastCondition;
    const bool answered = GetContainer(id, &conType, &text, &ignored);
    mLastCondition = condition;
    return answered && (conType == TWON_ENUMERATION || conType == TWON_RANGE) ? text : "";
}

bool TwainHost::GetContainer(TW_UINT16 id, TW_UINT16* conType, std::string* text, std::string* error) {
    // The source chooses the container type and reports it in the same structure.
    TW_CAPABILITY request{id, TWON_DONTCARE16, nullptr};
    const TW_UINT16 rc = ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &request);
    if (rc != TWRC_SUCCESS)
        return Fail("getting capability " + HexId(id), rc, true, error);
    *conType = request.ConType;
    // The application owns the container that a get returns. The lock is declared after the owner,
    // so it is destroyed first and the memory is unlocked before it is given up.
    TwHandleOwner container(request.hContainer);
    const TwHandleLock locked(container.get());
    *text = locked.bytes() != nullptr
                ? ContainerText(request.ConType, locked.bytes(), locked.size(), CapabilityKind(id))
                : "";
    if (text->empty()) {
        *error = "the data source answered a malformed container";
        return false;
    }
    return true;
}

// Works in three steps: ask the source for the current value to learn the item type, build a
// container of that type from the text, then send it. A failure in the second step means that no
// set request was made.
bool TwainHost::SetCapability(TW_UINT16 id, const std::string& value, std::string* error) {
    TW_CAPABILITY current{id, TWON_DONTCARE16, nullptr};
    TW_UINT16 rc = ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &current);
    if (rc != TWRC_SUCCESS)
        return Fail("reading the item type of the capability", rc, true, error);
    TwHandleOwner answer(current.hContainer);
    TW_UINT16 type = 0;
    // Only the item type is wanted. The inner scope ends the lock as soon as those two bytes are
    // copied.
    if (const TwHandleLock locked(answer.get()); locked.size() >= 2)
        std::memcpy(&type, locked.bytes(), sizeof type);
    // A refused value names what the source would have taken, when it says.
    auto offer = [&] {
        if (const std::string allowed = AllowedValues(id); !allowed.empty())
            *error += "; the source offers " + allowed;
        return false;
    };
    TwHandleOwner container(OneValueFromText(id, type, value, error));
    if (container.get() == nullptr)
        return offer();
    // The request only borrows the container; it stays with its owner here and goes when the
    // method returns.
    TW_CAPABILITY request{id, TWON_ONEVALUE, container.get()};
    rc = ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request);
    if (rc == TWRC_SUCCESS)
        return true;
    Fail("setting " + CommandLineName(id) + " to '" + value + "'", rc, true, error);
    // The source's choices are added only when the value was at fault; for an unsupported
    // capability or a wrong state the list would mislead.
    return mLastCondition == TWCC_BADVALUE ? offer() : false;
}

bool TwainHost::HasScanner() {
    std::string text;
    std::string ignored;
    // Asking about the scanner is a side question, so a failed query must not replace the
    // condition of the last real failure.
    const TW_UINT16 condition = mLastCondition;
    // CAP_DEVICEONLINE says it; a source that does not answer it is judged
    // by whether it knows our scanner's paper size.
    bool online;
    // An answer that is not a plain number, such as the list "[0, *1]", counts as online; only a
    // clear 0 says offline.
    if (GetCapability(CAP_DEVICEONLINE, &text, &ignored))
        online = ParseInteger(text).value_or(1) != 0;
    else
        online = GetCapability(qx::twain::custom::CCAP_KDIM_PAPERSIZE, &text, &ignored);
    mLastCondition = condition;
    return online;
}

// Returns -1 for no limit: when the source does not answer, answers with something other than one
// number, or gives 0 or less. PendingWithinCount treats such a count as unlimited.
int TwainHost::TransferCount() {
    std::string text;
    std::string ignored;
    if (!GetCapability(CAP_XFERCOUNT, &text, &ignored))
        return -1;
    const std::optional<int64_t> count = ParseInteger(text);
    return count && *count > 0 ? static_cast<int>(*count) : -1;
}

std::vector<TW_UINT16> TwainHost::SupportedCapabilities() {
    std::vector<TW_UINT16> ids;
    TW_CAPABILITY request{CAP_SUPPORTEDCAPS, TWON_DONTCARE16, nullptr};
    if (ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &request) != TWRC_SUCCESS)
        return ids;
    TwHandleOwner container(request.hContainer);
    const TwHandleLock locked(container.get());
    if (request.ConType != TWON_ARRAY || locked.size() < kTwArrayHeaderSize)
        return ids;
    const uint32_t count = Word(locked.bytes() + 4);
    // The count comes from the source, so the size of the block bounds the loop as well: a count
    // of 10 with room for only 3 ids yields 3.
    for (uint32_t i = 0; i < count && kTwArrayHeaderSize + 2 * (i + 1) <= locked.size(); ++i) {
        TW_UINT16 id;
        std::memcpy(&id, locked.bytes() + kTwArrayHeaderSize + 2 * i, sizeof id);
        ids.push_back(id);
    }
    return ids;
}

// RunScanJob asks this directly after enabling a source without its window, so the announcement
// has to have arrived by then; with the window it waits first.
bool TwainHost::Announced() const {
    return std::find(mMessages.begin(), mMessages.end(), MSG_XFERREADY) != mMessages.end();
}

bool TwainHost::EnableWithoutUI(std::string* error) {
    TW_USERINTERFACE ui{0, 0, nullptr};
    const TW_UINT16 rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    if (rc != TWRC_SUCCESS)
        return Fail("enabling the data source", rc, true, error);
    // Tells the destructor that the source still has to be disabled before it can be closed.
    mEnabled = true;
    return true;
}

// Differs from EnableWithoutUI only in the first field, which asks the source to show its window.
// Success means that the window is up, not that a page is ready; WaitForMessage tells when the
// user has acted.
bool TwainHost::EnableWithUI(std::string* error) {
    TW_USERINTERFACE ui{1, 0, nullptr};
    const TW_UINT16 rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    if (rc != TWRC_SUCCESS)
        return Fail("enabling the data source with its window", rc, true, error);
    mEnabled = true;
    return true;
}

// Messages already received count, so one that came before the call ends the wait at once.
bool TwainHost::WaitForMessage(std::initializer_list<TW_UINT16> msgs, double seconds) {
    auto seen = [&] {
        return std::any_of(mMessages.begin(), mMessages.end(),
                           [&](TW_UINT16 m) { return std::find(msgs.begin(), msgs.end(), m) != msgs.end(); });
    };
    qx::foundation::RunLoop& loop = qx::foundation::RunLoop::main();
    const double until = loop.clock().now() + seconds;
    // The main run loop is turned in short steps instead of sleeping, so its events are still
    // handled during the wait and the messages are checked again after each step.
    while (!seen() && loop.clock().now() < until)
        loop.runOnce(0.05);
    // Asked once more, because the message may have come in the last step, just as the time ran
    // out.
    return seen();
}

bool TwainHost::GetImageInfo(TW_IMAGEINFO* info, std::string* error) {
    const TW_UINT16 rc = ToSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info);
    return rc == TWRC_SUCCESS || Fail("getting the image information", rc, true, error);
}

// Collects one page strip by strip into page->rows. The first page starts with an empty buffer, so
// its first strip goes through a separate one and the page is then sized from the image length;
// later strips, and later pages of that size, are written in place. On a failure the rows are
// incomplete and must not be used.
bool TwainHost::TransferByMemory(MemoryPage* page, std::string* error) {
    if (!GetImageInfo(&page->info, error))
        return false;
    TW_SETUPMEMXFER setup{};
    TW_UINT16 rc = ToSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    if (rc != TWRC_SUCCESS)
        return Fail("asking for the strip size", rc, true, error);
    const size_t minimum = setup.MinBufSize;
    // Only for strips that do not fit the page's rows: made when first needed,
    // since a page the size of the one before never uses it.
    std::vector<uint8_t> strip;
    // The preferred size is a wish and may be below the minimum, which is binding.
    const size_t stripSize = std::max<TW_UINT32>(setup.Preferred, setup.MinBufSize);
    // The rows of the page before hold this one: a page of much the same size
    // then needs no fresh memory and no clearing of bytes the source writes.
    std::vector<uint8_t>& rows = page->rows;
    // Never shrinks, so bytes already received stay. A sixteenth is held in reserve against
    // slightly longer pages: a need of 160000 bytes reserves 170000.
    auto grow = [&rows](size_t size) {
        if (size <= rows.size())
            return;
        if (size > rows.capacity())
            rows.reserve(size + size / 16);
        rows.resize(size);
    };
    size_t filled = 0; // the page's bytes up to here are in
    // The last strip arrives together with TWRC_XFERDONE, so it is stored before the loop tests
    // for the end.
    do {
        // The source writes into the page itself where it has room: no copy of
        // each strip and no page buffer grown strip by strip.
        uint8_t* into = nullptr;
        size_t room = 0;
        // The minimum counts as at least 1, or a source naming 0 would be handed a buffer without
        // room once the page is full. The size of rows may exceed filled: what lies beyond is
        // spare room, not data.
        if (rows.size() - filled >= std::max<size_t>(minimum, 1)) {
            into = rows.data() + filled;
            room = rows.size() - filled;
        } else {
            strip.resize(stripSize);
            into = strip.data();
            room = strip.size();
        }
        TW_IMAGEMEMXFER xfer{};
        // The flags say that the memory belongs to the application and is passed as a pointer. The
        // length field has 32 bits, so a larger room is announced as the most it can hold.
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER,
                       static_cast<TW_UINT32>(std::min<size_t>(room, UINT32_MAX)), into};
        rc = ToSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
            return Fail("a memory transfer", rc, true, error);
        // Limited to the room offered, so a source that reports more than it was given cannot make
        // the copy run past the buffer.
        const size_t written = std::min<size_t>(xfer.BytesWritten, room);
        // The strip's place follows from its first row: row 50 at 100 bytes per row starts at byte
        // 5000. Normally that equals filled.
        const size_t at = size_t{xfer.YOffset} * xfer.BytesPerRow;
        // 0 when the length is not known in advance, as TWAIN allows; the buffer then grows with
        // each strip.
        const size_t whole = page->info.ImageLength > 0
                                 ? size_t{xfer.BytesPerRow} * static_cast<size_t>(page->info.ImageLength)
                                 : 0;
        if (into == strip.data()) {
            // Room for the whole page is made at once, so the strips after this one can be written
            // in place.
            grow(std::max(at + written, whole));
            std::copy(strip.begin(), strip.begin() + written, rows.begin() + at);
        } else if (at != filled) {
            // A source that skipped or repeated rows: its strip goes where it says.
            grow(at + written);
            // The source address is computed afresh because growing may have moved the buffer and
            // left the old pointer stale. Old and new place can overlap, which memmove allows and
            // memcpy does not.
            std::memmove(rows.data() + at, rows.data() + filled, written);
        }
        // Rows a source skipped are blank, not the page before's.
        if (at > filled)
            std::memset(rows.data() + filled, 0, at - filled);
        // Only ever rises: a repeated strip lands on earlier rows without taking the later ones
        // away.
        filled = std::max(filled, at + written);
        page->bytesPerRow = xfer.BytesPerRow;
    } while (rc != TWRC_XFERDONE);
    // Cuts off what remains of a longer page before this one. The capacity is kept for the next
    // page.
    rows.resize(filled);
    return true;
}

// Takes the bitmap in one block and lends it to take. The bytes are valid only during that call,
// because lock and owner end on return, so take must copy or convert what it needs. Its result
// becomes the result of the transfer.
bool TwainHost::TakeNative(const std::function<bool(const uint8_t*, size_t)>& take, std::string* error) {
    TW_IMAGEINFO info{};
    if (!GetImageInfo(&info, error))
        return false;
    TW_HANDLE handle = nullptr;
    const TW_UINT16 rc = ToSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    // A native transfer has no intermediate success: anything but TWRC_XFERDONE, a cancelled page
    // included, is a failure.
    if (rc != TWRC_XFERDONE)
        return Fail("the native transfer", rc, true, error);
    TwHandleOwner owner(handle);
    const TwHandleLock locked(handle);
    return take(locked.bytes(), locked.size());
}

// For callers that keep the bitmap as it is; the copy outlives the source's block.
bool TwainHost::TransferNative(std::vector<uint8_t>* dib, std::string* error) {
    return TakeNative(
        [dib](const uint8_t* bytes, size_t size) {
            dib->assign(bytes, bytes + size);
            return true;
        },
        error);
}

bool TwainHost::TransferNative(MemoryPage* page, std::string* error) {
    // Read from the source's block itself: no copy of the bitmap on the way.
    return TakeNative(
        [page, error](const uint8_t* bytes, size_t size) { return PageFromDib(bytes, size, page, error); },
        error);
}

bool TwainHost::TransferFile(const std::string& path, uint16_t format, std::string* error) {
    TW_IMAGEINFO info{};
    if (!GetImageInfo(&info, error))
        return false;
    TW_SETUPFILEXFER setup{};
    // A path exactly as long as the field is refused too, because one byte must remain for the
    // closing zero. The structure starts zeroed, so copying a shorter path leaves that zero in
    // place.
    if (path.size() >= sizeof setup.FileName) {
        *error = "the path '" + path + "' is too long for a file transfer";
        return false;
    }
    std::memcpy(setup.FileName, path.data(), path.size());
    setup.Format = format;
    const TW_UINT16 rc = ToSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup);
    return rc == TWRC_XFERDONE || Fail("the file transfer", rc, true, error);
}

// Has to follow each transferred page before the next can be taken. *pending is written only on
// success; RunScanJob goes on while it is not 0, so an unknown number of pages keeps the batch
// running.
bool TwainHost::EndTransfer(int* pending, std::string* error) {
    TW_PENDINGXFERS xfers{};
    const TW_UINT16 rc = ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &xfers);
    if (rc != TWRC_SUCCESS)
        return Fail("ending the transfer", rc, true, error);
    // -1 (0xFFFF): more pages, of unknown number.
    *pending = static_cast<int16_t>(xfers.Count);
    return true;
}

// Drops every page still waiting, unlike EndTransfer, which finishes one. RunScanJob uses it to
// stop early, after a failure and once the wanted count is reached.
bool TwainHost::ResetTransfers(std::string* error) {
    TW_PENDINGXFERS pending{};
    const TW_UINT16 rc = ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    return rc == TWRC_SUCCESS || Fail("dropping the pending transfers", rc, true, error);
}

bool TwainHost::Disable(std::string* error) {
    TW_USERINTERFACE ui{0, 0, nullptr};
    const TW_UINT16 rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    // Cleared even when the source refuses, so the destructor does not repeat the request.
    mEnabled = false;
    return rc == TWRC_SUCCESS || Fail("disabling the data source", rc, true, error);
}

// Version and protocol are printed as major and minor with a dot between. Hex stays switched on in
// a stream, so it is switched off again after the groups; otherwise an id of 10 would read "a".
std::string TwainHost::DescribeIdentity(const TW_IDENTITY& identity) {
    std::ostringstream out;
    out << qx::twain::GetPascalString(identity.ProductName) << " ("
        << qx::twain::GetPascalString(identity.Manufacturer) << ", "
        << qx::twain::GetPascalString(identity.ProductFamily) << "), version " << identity.Version.MajorNum
        << "." << identity.Version.MinorNum << " \"" << qx::twain::GetPascalString(identity.Version.Info)
        << "\", protocol " << identity.ProtocolMajor << "." << identity.ProtocolMinor << ", groups 0x"
        << std::hex << identity.SupportedGroups << std::dec << ", id " << identity.Id;
    return out.str();
}

} // namespace twscan
