/*
 * Sends the application's requests to the data source manager through one entry procedure and
 * records what the answers mean for the link. The usual order is manager open, source identity
 * fetched, source open, source enabled, then the same steps undone in reverse; requests that need
 * only the manager open it on demand. The flags steer teardown and status requests, while the link
 * state is for outside readers, and the transfer states 60 and 70 arrive only through setDSState.
 * Capability requests wrap a value in a one-value container and unwrap the answer, with the
 * container disposed of here.
 */
#include "app/controller/twain/KD_TWAINHandler.h"

#include "twain/TwainHandle.h"

#include <cstring>

namespace pgw {

// There is no bound here: dst must have room for src[0] + 1 bytes, which can be as many as 256.
void pstrcopy(uint8_t* dst, const uint8_t* src) {
    std::memcpy(dst, src, size_t{src[0]} + 1);
}

namespace {

// A length-prefixed string into a 34-byte field, cut to what the field holds.
void copyIntoStr32(TW_STR32& field, const uint8_t* text) {
    std::memset(field, 0, sizeof field);
    if (text == nullptr)
        return;
    // A length of 33 still fits, as with its length byte it fills all 34 bytes. A text of 40 goes
    // on to the cut below and is stored as length 33 with its first 33 characters.
    if (text[0] < sizeof field) {
        pstrcopy(field, text);
        return;
    }
    field[0] = sizeof field - 1;
    std::memcpy(field + 1, text + 1, sizeof field - 1);
}

} // namespace

KD_TWAINHandler::KD_TWAINHandler(const uint8_t* manufacturer, const uint8_t* productFamily,
                                 const uint8_t* productName, const uint8_t* versionInfo, DSMENTRYPROC entry)
    : mEntry(entry) {
    mAppIdentity.Id = 1;
    mAppIdentity.Version.MajorNum = 1;
    mAppIdentity.Version.MinorNum = 0;
    mAppIdentity.Version.Language = TWLG_USA;
    mAppIdentity.Version.Country = TWCY_USA;
    copyIntoStr32(mAppIdentity.Version.Info, versionInfo);
    mAppIdentity.ProtocolMajor = 1;
    mAppIdentity.ProtocolMinor = 9;
    mAppIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    copyIntoStr32(mAppIdentity.Manufacturer, manufacturer);
    copyIntoStr32(mAppIdentity.ProductFamily, productFamily);
    copyIntoStr32(mAppIdentity.ProductName, productName);
}

KD_TWAINHandler::~KD_TWAINHandler() {
    // Undone in the reverse order of opening, since TWAIN wants a source disabled before it is
    // closed and closed before its manager. Each step reads its flag afresh, because closeDS and
    // closeDSM clear the flags of the levels above them.
    if (mSourceEnabled) {
        TW_USERINTERFACE ui{};
        disableDS(&ui);
    }
    if (mSourceOpen)
        closeDS();
    if (mManagerOpen)
        closeDSM();
}

int32_t KD_TWAINHandler::toManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    // A null destination addresses the request to the manager itself; toSource names the source
    // there instead.
    return mEntry(&mAppIdentity, nullptr, dg, dat, msg, data);
}

int32_t KD_TWAINHandler::toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return mEntry(&mAppIdentity, &mSourceIdentity, dg, dat, msg, data);
}

// Marked open only when the manager said yes, so a failed open is neither
// taken for a ready link nor left untried by the next request.
int32_t KD_TWAINHandler::openDSM() {
    const int32_t rc = toManager(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
    if (rc == TWRC_SUCCESS) {
        mManagerOpen = true;
        mState = kLinkManagerOpen;
    }
    return rc;
}

int32_t KD_TWAINHandler::closeDSM() {
    if (!mManagerOpen)
        return -1;
    // The manager's answer is dropped and everything is marked closed regardless. No close request
    // goes to a source that is still open, so closeDS has to come first.
    toManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    mState = kLinkManagerClosed;
    mManagerOpen = false;
    mSourceOpen = false;
    mSourceEnabled = false;
    return 0;
}

bool KD_TWAINHandler::ensureManagerOpen() {
    return mManagerOpen || openDSM() == TWRC_SUCCESS;
}

int32_t KD_TWAINHandler::enumerate(TW_UINT16 msg) {
    if (!ensureManagerOpen())
        return kResultNoManager;
    // The answer lands in a local record, so the end of the list or a failure keeps the last
    // source found in mSourceIdentity, ready for openDS.
    TW_IDENTITY answer{};
    const int32_t rc = toManager(DG_CONTROL, DAT_IDENTITY, msg, &answer);
    if (rc == TWRC_SUCCESS)
        mSourceIdentity = answer;
    // Set whatever the answer: it tells that the manager was asked, not that a source was found.
    mIdentityFetched = true;
    return rc;
}

int32_t KD_TWAINHandler::getFirst() {
    return enumerate(MSG_GETFIRST);
}

int32_t KD_TWAINHandler::getNext() {
    return enumerate(MSG_GETNEXT);
}

int32_t KD_TWAINHandler::registerCallback(TWAINCALLBACKPROC proc, uintptr_t refCon) {
    if (!ensureManagerOpen())
        return kResultNoManager;
    TW_CALLBACK callback{reinterpret_cast<TW_MEMREF>(proc), refCon, 0};
    return toManager(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
}

int32_t KD_TWAINHandler::openDS() {
    if (!ensureManagerOpen())
        return kResultNoManager;
    // The identity chosen by getFirst or getNext goes in, and the manager completes it with the
    // source's Id, so toSource must use this same record afterwards.
    const int32_t rc = toManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &mSourceIdentity);
    if (rc != TWRC_SUCCESS)
        return rc;
    mSourceOpen = true;
    mState = kLinkSourceOpen;
    return 0;
}

// Link state 80 whatever the answer: the job flow then takes the scanner as
// ready for the next scan.
int32_t KD_TWAINHandler::closeDS() {
    const int32_t rc = toManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &mSourceIdentity);
    mState = kLinkSourceClosed;
    mSourceOpen = false;
    mSourceEnabled = false;
    return rc;
}

int32_t KD_TWAINHandler::enable(TW_UINT16 msg, TW_USERINTERFACE* ui) {
    const int32_t rc = toSource(DG_CONTROL, DAT_USERINTERFACE, msg, ui);
    if (rc == TWRC_SUCCESS) {
        mSourceEnabled = true;
        mState = kLinkSourceEnabled;
    }
    return rc;
}

int32_t KD_TWAINHandler::enableDS(TW_USERINTERFACE* ui) {
    return enable(MSG_ENABLEDS, ui);
}

int32_t KD_TWAINHandler::enableDSUIOnly(TW_USERINTERFACE* ui) {
    return enable(MSG_ENABLEDSUIONLY, ui);
}

int32_t KD_TWAINHandler::disableDS(TW_USERINTERFACE* ui) {
    const int32_t rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, ui);
    if (rc == TWRC_SUCCESS) {
        mSourceEnabled = false;
        // The source is still open here, but 55 rather than 40 lets readers tell a source that has
        // been enabled from one just opened.
        mState = kLinkSourceDisabled;
    }
    return rc;
}

// Passes the request on without touching flags or link state, so opening, enabling and closing
// must go through their own methods.
int32_t KD_TWAINHandler::messageDS(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return toSource(dg, dat, msg, data);
}

uint32_t KD_TWAINHandler::getItemSize(TW_UINT16 itemType) {
    return TwItemSize(itemType);
}

// Each size is the item plus 4 bytes: 34 + 4 = 38, 66 + 4 = 70, 256 + 4 = 260, and 4 + 4 = 8 for a
// word.
uint32_t KD_TWAINHandler::oneValueContainerSize(TW_UINT16 itemType) {
    switch (itemType) {
    case TWTY_STR32:
        return 38;
    case TWTY_STR64:
        return 70;
    case TWTY_STR255:
        return 260;
    default:
        return 8;
    }
}

namespace {

bool isStringType(TW_UINT16 itemType) {
    return itemType == TWTY_STR32 || itemType == TWTY_STR64 || itemType == TWTY_STR255;
}

// Bytes of the item as a container carries it: the whole field for the
// string types, one 32-bit word for everything else.
uint32_t itemBytes(TW_UINT16 itemType) {
    return isStringType(itemType) ? TwItemSize(itemType) : 4;
}

} // namespace

int32_t KD_TWAINHandler::setupOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, const void* value) {
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = twHandleNew(oneValueContainerSize(itemType));
    if (cap->hContainer == nullptr)
        return kResultMemFullErr;
    TwHandleLock lock(cap->hContainer);
    std::memcpy(lock.bytes(), &itemType, sizeof itemType);
    // Reads four bytes from value even for a 16-bit type, so the caller must pass a 32-bit word
    // and not the address of a 16-bit variable.
    std::memcpy(lock.bytes() + kTwOneValueItemOffset, value, itemBytes(itemType));
    return 0;
}

int32_t KD_TWAINHandler::getOneValue(TW_CAPABILITY* cap, TW_UINT16* itemType, void* value, size_t valueSize,
                                     bool release) {
    int32_t rc = kResultParamErr;
    if (cap->ConType == TWON_ONEVALUE && cap->hContainer != nullptr) {
        TwHandleLock lock(cap->hContainer);
        TW_UINT16 type = 0;
        // The item type may be read only once the container is known to hold at least a one-word
        // item.
        if (lock.size() >= kTwOneValueItemOffset + 4) {
            std::memcpy(&type, lock.bytes(), sizeof type);
            // The small types and unknown ones give the whole item word; the
            // others as many bytes as their type has.  Never more than the
            // caller's slot or the container holds.
            const uint32_t size = (TwItemSize(type) <= 2) ? 4 : TwItemSize(type);
            // A TWTY_STR32 answer needs 34 bytes, so with a 4-byte slot it is refused and neither
            // value nor itemType is written.
            if (size <= valueSize && kTwOneValueItemOffset + size <= lock.size()) {
                std::memcpy(value, lock.bytes() + kTwOneValueItemOffset, size);
                *itemType = type;
                rc = 0;
            }
        }
    }
    // The lock went out of scope with the block above, so the handle is no longer locked. Clearing
    // the field keeps the caller from using a disposed container.
    if (release) {
        twHandleDispose(cap->hContainer);
        cap->hContainer = nullptr;
    }
    return rc;
}

int32_t KD_TWAINHandler::setDSCapability(TW_UINT16 cap, TW_UINT16 itemType, const void* value) {
    TW_CAPABILITY record{};
    record.Cap = cap;
    if (setupOneValue(&record, itemType, value) != 0)
        return kResultMemFullErr;
    const int32_t rc = toSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &record);
    // The container remains the application's after MSG_SET, so it is disposed of whether or not
    // the source took the value.
    twHandleDispose(record.hContainer);
    return rc;
}

int32_t KD_TWAINHandler::getDSCapability(TW_UINT16 msg, TW_UINT16 cap, TW_UINT16 itemType, void* value,
                                         size_t valueSize) {
    TW_CAPABILITY record{};
    record.Cap = cap;
    // Leaves the container type to the source, which is why the answer's type has to be checked
    // before it is read.
    record.ConType = TWON_DONTCARE16;
    const int32_t rc = toSource(DG_CONTROL, DAT_CAPABILITY, msg, &record);
    if (rc != TWRC_SUCCESS) {
        twHandleDispose(record.hContainer);
        return rc;
    }
    if (record.ConType != TWON_ONEVALUE) {
        twHandleDispose(record.hContainer);
        return TWRC_INFONOTSUPPORTED;
    }
    // Read into a slot of our own first, so an answer of the wrong type or
    // size never reaches the caller's value.
    uint8_t item[256]{};
    TW_UINT16 answered = 0;
    if (getOneValue(&record, &answered, item, sizeof item, true) != 0 || answered != itemType)
        return kResultParamErr;
    // A word type counts as 4 bytes: asking for TWTY_UINT16 with a valueSize of 2 gives
    // kResultParamErr.
    const size_t size = itemBytes(itemType);
    if (size > valueSize)
        return kResultParamErr;
    std::memcpy(value, item, size);
    return 0;
}

int32_t KD_TWAINHandler::passThru(TW_PASSTHRU* record) {
    return toSource(DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, record);
}

int32_t KD_TWAINHandler::getDeviceEvent(TW_DEVICEEVENT* record) {
    return toSource(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, record);
}

int32_t KD_TWAINHandler::getDSStatus(TW_STATUS* record) {
    // After a failed openDS the source flag is still false, so the question goes to the manager.
    // With neither open, the record is left untouched.
    if (mSourceOpen)
        return toSource(DG_CONTROL, DAT_STATUS, MSG_GET, record);
    return mManagerOpen ? toManager(DG_CONTROL, DAT_STATUS, MSG_GET, record) : TWRC_FAILURE;
}

} // namespace pgw
