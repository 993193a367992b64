// The application's one handle on the data source manager: its identity, the
// identity of the one source it uses, the link state the rest of the
// application reads, and one operation per request it makes.  It decides
// nothing about a scan; it shapes records and calls the manager.  Called on
// the main thread, except the device-event read and the abort request made
// inside the manager's callback.
#pragma once

#include "twain/Twain.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pgw {

// Link states: ten times the TWAIN state, plus the application's own 55 and 80.
constexpr uint32_t kLinkManagerClosed = 10;
constexpr uint32_t kLinkManagerOpen = 30;
constexpr uint32_t kLinkSourceOpen = 40;
constexpr uint32_t kLinkSourceEnabled = 50;
constexpr uint32_t kLinkSourceDisabled = 55;
constexpr uint32_t kLinkTransferReady = 60;
constexpr uint32_t kLinkTransferring = 70;
constexpr uint32_t kLinkSourceClosed = 80;

// Results of our own beside the TWAIN return codes.
constexpr int32_t kResultNoManager = -1;
constexpr int32_t kResultParamErr = -50;    // not the container that was asked for
constexpr int32_t kResultMemFullErr = -108; // no memory for a container
constexpr int32_t TWRC_INFONOTSUPPORTED = 8;

// Copies a length-prefixed string: its length byte and that many bytes.
void pstrcopy(uint8_t* dst, const uint8_t* src);

class KD_TWAINHandler {
public:
    // The four texts are length-prefixed strings; `entry` is the manager's
    // entry (tests may put their own in place).
    KD_TWAINHandler(const uint8_t* manufacturer, const uint8_t* productFamily, const uint8_t* productName,
                    const uint8_t* versionInfo, DSMENTRYPROC entry);
    virtual ~KD_TWAINHandler();
    KD_TWAINHandler(const KD_TWAINHandler&) = delete;
    KD_TWAINHandler& operator=(const KD_TWAINHandler&) = delete;

    int32_t openDSM();
    int32_t closeDSM();
    int32_t getFirst();
    int32_t getNext();
    int32_t registerCallback(TWAINCALLBACKPROC proc, uintptr_t refCon);
    int32_t openDS();
    int32_t closeDS();
    int32_t enableDS(TW_USERINTERFACE* ui);
    int32_t enableDSUIOnly(TW_USERINTERFACE* ui);
    int32_t disableDS(TW_USERINTERFACE* ui);
    int32_t messageDS(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // `value` holds the item: a 32-bit word for the types up to 4 bytes (the
    // small ones in its low half), the whole field for the string types.
    int32_t setDSCapability(TW_UINT16 cap, TW_UINT16 itemType, const void* value);
    // Reads a one-value answer of `itemType` into `value` (`valueSize`
    // bytes: 4 for the types up to 4 bytes, the field size for strings).
    // An answer of another container type gives TWRC_INFONOTSUPPORTED and
    // one of another item type, or too short, kResultParamErr; `value` is
    // then left as it was.
    int32_t getDSCapability(TW_UINT16 msg, TW_UINT16 cap, TW_UINT16 itemType, void* value, size_t valueSize);

    int32_t passThru(TW_PASSTHRU* record);
    int32_t getDeviceEvent(TW_DEVICEEVENT* record);
    // The source's condition while it is open, else the manager's, which
    // keeps the reason of a failed open.
    int32_t getDSStatus(TW_STATUS* record);

    void setDSState(uint32_t state) { mState = state; }
    uint32_t getDSState() const { return mState; }

    // A new one-value container in `cap`: 0, or kResultMemFullErr.
    static int32_t setupOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, const void* value);
    // Reads a one-value container: 0; kResultParamErr when `cap` holds no
    // one-value container, or the item would not fit `valueSize` or the
    // container.  `release` disposes of the container either way.
    static int32_t getOneValue(TW_CAPABILITY* cap, TW_UINT16* itemType, void* value, size_t valueSize,
                               bool release);
    static uint32_t getItemSize(TW_UINT16 itemType);
    // Bytes of the container of one value of `itemType`.
    static uint32_t oneValueContainerSize(TW_UINT16 itemType);

    bool isManagerOpen() const { return mManagerOpen; }
    bool isSourceOpen() const { return mSourceOpen; }
    bool isSourceEnabled() const { return mSourceEnabled; }
    bool isIdentityFetched() const { return mIdentityFetched; }
    const TW_IDENTITY& appIdentity() const { return mAppIdentity; }
    const TW_IDENTITY& sourceIdentity() const { return mSourceIdentity; }

private:
    int32_t toManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    int32_t toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    bool ensureManagerOpen();
    int32_t enumerate(TW_UINT16 msg);
    int32_t enable(TW_UINT16 msg, TW_USERINTERFACE* ui);

    DSMENTRYPROC mEntry;
    std::atomic<uint32_t> mState{kLinkManagerClosed}; // the transfer worker sets it too
    bool mManagerOpen = false;
    bool mSourceOpen = false;
    bool mIdentityFetched = false;
    bool mSourceEnabled = false;
    TW_IDENTITY mAppIdentity{};
    TW_IDENTITY mSourceIdentity{};
};

} // namespace pgw
