/*
 * Acts the data-source side of the TWAIN protocol from values held in memory. DS_Entry hands each
 * call to the single sControl object, whose entry() picks a handler by triplet, fills the caller's
 * record and then logs the request. A handler that fails leaves its reason in condition_, which
 * the next status request returns and clears. The page at the front of the queue is described,
 * sent strip by strip by memXfer(), and dropped by MSG_ENDXFER, which also rewinds the row and
 * strip counters for the next one. A test steers the same object through FakeDS_Control().
 */
#include "FakeDataSource.h"

#include "twain/PascalString.h"
#include "twain/ServiceCodes.h"
#include "twain/TwainDSM.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace fakeds {

namespace {

class SourceImpl final : public Control {
public:
    void reset() override;
    TW_UINT16 raise(TW_UINT16 message) override;
    TW_UINT16 raiseDeviceEvent(TW_UINT32 event) override;
    TW_UINT16 raiseIdle() override;
    std::vector<Triplet> log() const override;
    std::vector<Triplet> logOf(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) const override;
    std::vector<Triplet> capabilityLog(TW_UINT16 msg) const override;
    void clearLog() override;
    std::optional<std::vector<uint8_t>> stored(TW_UINT16 cap, int32_t side) const override;
    bool isOpen() const override { return open_; }
    bool isEnabled() const override { return enabled_; }
    TW_UINT16 entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override;

private:
    TW_UINT16 fail(TW_UINT16 cc);
    TW_UINT16 capability(TW_UINT16 msg, TW_CAPABILITY* cap, Triplet& t);
    TW_UINT16 passThru(TW_PASSTHRU* record, Triplet& t);
    TW_UINT16 memXfer(TW_IMAGEMEMXFER* xfer);

    // Mutable because the const readers log() and stored() have to lock it.
    mutable std::mutex mutex_;
    std::vector<Triplet> log_;
    // The identity record that came with the last successful MSG_OPENDS; raise() presents a copy
    // of it as the origin of its callbacks.
    TW_IDENTITY identity_{};
    // The reason for the latest failure, kept until a DAT_STATUS request reads it.
    TW_UINT16 condition_ = TWCC_SUCCESS;
    bool open_ = false;
    bool enabled_ = false;
    // The side, 1 or -1, that capability values are filed under and looked up by; setting
    // capability 0x8034 changes it.
    int32_t side_ = 1;
    // Keyed by capability and side; the value is the item type followed by the raw item bytes.
    std::map<std::pair<TW_UINT16, int32_t>, std::pair<TW_UINT16, std::vector<uint8_t>>> stored_;
    // Rows of the front page already delivered, which is also the row where the next strip starts
    // in Page::rows.
    uint32_t rowsSent_ = 0;
    // Zero-based number of the next strip, as onStrip receives it and failAtStrip is compared with
    // it.
    int strip_ = 0;
};

SourceImpl sControl;

// Strings take the full size of their type; other types count as a 4-byte slot, so a 16-bit value
// is logged and stored with all four bytes.
size_t itemBytes(TW_UINT16 type) {
    return type == TWTY_STR32 || type == TWTY_STR64 || type == TWTY_STR255 ? TwItemSize(type) : 4;
}

} // namespace

// The identity strings have no initial value of their own, so they stay empty until this has run
// once. It also empties the page queue and the scripted answers, so a test has to call it before
// it sets up its script.
void SourceImpl::reset() {
    std::lock_guard lock(mutex_);
    manufacturer = FAKE_DS_MANUFACTURER;
    family = FAKE_DS_PRODUCT_FAMILY;
    product = FAKE_DS_PRODUCT_NAME;
    openResult = TWRC_SUCCESS;
    openCondition = TWCC_SUCCESS;
    enableResult = TWRC_SUCCESS;
    enableUIOnlyResult = TWRC_SUCCESS;
    refusedSets.clear();
    answers.clear();
    refusedGets.clear();
    pages.clear();
    maxBufSize = 2u << 20;
    // The callback may hold a pointer to the test object that installed it, so it must not outlive
    // that test's script.
    onStrip = nullptr;
    buttonStatusFails = false;
    buttonStatus = 0;
    shadingToHand.clear();
    shadingReceivedCount = 0;
    lastShadingReceived.reset();
    abortsAccepted = 0;
    abortsRefused = 0;
    deviceEvent = DeviceEventNone;
    log_.clear();
    condition_ = TWCC_SUCCESS;
    open_ = enabled_ = false;
    side_ = 1;
    stored_.clear();
    rowsSent_ = 0;
    strip_ = 0;
}

std::vector<Triplet> SourceImpl::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<Triplet> SourceImpl::logOf(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) const {
    std::vector<Triplet> out;
    // log() returns a copy made under the lock, so the filter works on a snapshot. Locking here as
    // well would deadlock, since std::mutex is not recursive.
    for (const Triplet& t : log())
        if (t.dg == dg && t.dat == dat && t.msg == msg)
            out.push_back(t);
    return out;
}

std::vector<Triplet> SourceImpl::capabilityLog(TW_UINT16 msg) const {
    return logOf(DG_CONTROL, DAT_CAPABILITY, msg);
}

void SourceImpl::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

// No value means that no MSG_SET was stored for this capability and side; a set caught by
// refusedSets counts as not stored.
std::optional<std::vector<uint8_t>> SourceImpl::stored(TW_UINT16 cap, int32_t side) const {
    std::lock_guard lock(mutex_);
    auto found = stored_.find({cap, side});
    if (found == stored_.end())
        return std::nullopt;
    return found->second.second;
}

TW_UINT16 SourceImpl::raise(TW_UINT16 message) {
    TW_CALLBACK callback{nullptr, 0, static_cast<TW_INT16>(message)};
    // The manager gets a local copy, so whatever it does to the record leaves identity_ as it was.
    TW_IDENTITY self = identity_;
    return DSM_Entry(&self, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, &callback);
}

// The event stays set after the callback, so a client that fetches it later through
// DAT_DEVICEEVENT still reads it.
TW_UINT16 SourceImpl::raiseDeviceEvent(TW_UINT32 event) {
    deviceEvent = event;
    return raise(MSG_DEVICEEVENT);
}

TW_UINT16 SourceImpl::raiseIdle() {
    const TW_UINT32 before = deviceEvent;
    deviceEvent = DeviceEventIdle;
    const TW_UINT16 rc = raise(MSG_DEVICEEVENT);
    // passThru() accepts an abort only while the idle event is set, so putting the old event back
    // makes aborts after the callback refused again.
    deviceEvent = before;
    return rc;
}

// Returns the result code as well, so a handler can record the condition and leave in one
// statement.
TW_UINT16 SourceImpl::fail(TW_UINT16 cc) {
    condition_ = cc;
    return TWRC_FAILURE;
}

// Fills t while it works, so that the log shows what was asked even when the answer is a failure.
TW_UINT16 SourceImpl::capability(TW_UINT16 msg, TW_CAPABILITY* cap, Triplet& t) {
    t.cap = cap->Cap;
    // Taken before the request is handled: the MSG_SET that switches sides is itself logged with
    // the old side.
    t.side = side_;
    if (msg == MSG_SET) {
        if (cap->ConType != TWON_ONEVALUE || cap->hContainer == nullptr)
            return fail(TWCC_BADVALUE);
        TwHandleLock lock(cap->hContainer);
        TW_UINT16 type = 0;
        // The item type comes first in the container and decides how many item bytes must follow.
        std::memcpy(&type, lock.bytes(), sizeof type);
        const size_t n = itemBytes(type);
        if (lock.size() < kTwOneValueItemOffset + n)
            return fail(TWCC_BADVALUE);
        // Copied to the log entry before refusedSets is consulted, so a refused set still shows
        // the value that was sent.
        t.itemType = type;
        t.item.assign(lock.bytes() + kTwOneValueItemOffset, lock.bytes() + kTwOneValueItemOffset + n);
        // An entry here keeps the value from being stored whatever its result. Mapped to
        // TWRC_SUCCESS, the set is acknowledged and forgotten; any other result is answered as
        // TWRC_FAILURE with TWCC_BADVALUE.
        if (auto refused = refusedSets.find(cap->Cap); refused != refusedSets.end())
            return refused->second == TWRC_SUCCESS ? TWRC_SUCCESS : fail(TWCC_BADVALUE);
        // The switch has to come before the store below. Setting 0x8034 to -1 files that value
        // under side -1, and later sets and reads use side -1 until 0x8034 is set again.
        if (cap->Cap == 0x8034) {
            int32_t side = 0;
            std::memcpy(&side, t.item.data(), sizeof side);
            side_ = side;
        }
        stored_[{cap->Cap, side_}] = {type, t.item};
        return TWRC_SUCCESS;
    }
    if (msg == MSG_GETCURRENT) {
        if (auto refused = refusedGets.find(cap->Cap); refused != refusedGets.end())
            return fail(TWCC_CAPUNSUPPORTED);
        CapAnswer answer;
        // A scripted answer applies to both sides, whereas a stored value is found only for the
        // side selected now. With neither, the capability counts as unsupported.
        if (auto scripted = answers.find(cap->Cap); scripted != answers.end()) {
            answer = scripted->second;
        } else if (auto kept = stored_.find({cap->Cap, side_}); kept != stored_.end()) {
            answer.itemType = kept->second.first;
            answer.item = kept->second.second;
        } else {
            return fail(TWCC_CAPUNSUPPORTED);
        }
        // At least 8 bytes, so an answer with an empty item still yields a container with room for
        // its type.
        const size_t size = std::max<size_t>(kTwOneValueItemOffset + answer.item.size(), 8);
        cap->ConType = answer.conType;
        // The new container passes to the caller; nothing here keeps or frees it.
        cap->hContainer = twHandleNew(size);
        TwHandleLock lock(cap->hContainer);
        std::memcpy(lock.bytes(), &answer.itemType, sizeof answer.itemType);
        std::memcpy(lock.bytes() + kTwOneValueItemOffset, answer.item.data(), answer.item.size());
        return TWRC_SUCCESS;
    }
    return fail(TWCC_BADPROTOCOL);
}

TW_UINT16 SourceImpl::passThru(TW_PASSTHRU* record, Triplet& t) {
    if (record->pCommand == nullptr || record->CommandBytes != 4)
        return fail(TWCC_BADVALUE);
    // The code goes straight into the log entry; a record turned away above is logged with command
    // 0.
    std::memcpy(&t.command, record->pCommand, sizeof t.command);
    switch (t.command) {
    case kPassThruAbortRequest:
        // Outside the idle event the answer is TWRC_CHECKSTATUS rather than TWRC_FAILURE, so the
        // condition is set by hand instead of through fail().
        if (deviceEvent != DeviceEventIdle) {
            ++abortsRefused;
            condition_ = TWCC_SEQERROR;
            return TWRC_CHECKSTATUS;
        }
        ++abortsAccepted;
        return TWRC_SUCCESS;
    case kPassThruGetButtonStatus:
        if (buttonStatusFails || record->pData == nullptr || record->DataBytes < 4)
            return fail(TWCC_BUMMER);
        std::memcpy(record->pData, &buttonStatus, sizeof buttonStatus);
        return TWRC_SUCCESS;
    // The caller's buffer receives a handle, not the shading bytes. Each request allocates a new
    // one, which is the caller's from then on.
    case kPassThruGetShadingData: {
        if (record->pData == nullptr || record->DataBytes < sizeof(TW_HANDLE))
            return fail(TWCC_BADVALUE);
        TW_HANDLE handle = nullptr;
        if (!shadingToHand.empty()) {
            handle = twHandleNew(shadingToHand.size());
            TwHandleLock lock(handle);
            std::memcpy(lock.bytes(), shadingToHand.data(), shadingToHand.size());
        }
        std::memcpy(record->pData, &handle, sizeof handle);
        return TWRC_SUCCESS;
    }
    case kPassThruSetShadingData: {
        ++shadingReceivedCount;
        // Here pData is the handle itself, unlike the get request, where it points to a slot for
        // one.
        auto handle = static_cast<TW_HANDLE>(record->pData);
        if (handle == nullptr) {
            lastShadingReceived.reset();
            return TWRC_SUCCESS;
        }
        TwHandleLock lock(handle);
        // Copied out so that the test can compare the bytes after the client has freed its handle.
        lastShadingReceived = std::vector<uint8_t>(lock.bytes(), lock.bytes() + lock.size());
        return TWRC_SUCCESS;
    }
    case kPassThruGetDeviceInfo:
        if (record->pData == nullptr || record->DataBytes < 16)
            return fail(TWCC_BADVALUE);
        std::memset(record->pData, 0x11, 16);
        return TWRC_SUCCESS;
    case kPassThruResetRollerCount:
    case kPassThruResetPadCount:
        return TWRC_SUCCESS;
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SourceImpl::memXfer(TW_IMAGEMEMXFER* xfer) {
    if (pages.empty())
        return fail(TWCC_SEQERROR);
    Page& page = pages.front();
    // Runs before the strip is copied, so a cancel made here takes effect while the client is
    // still waiting for this strip.
    if (onStrip)
        onStrip(strip_);
    if (strip_ == page.failAtStrip) {
        // The failed strip uses up its number but no rows: a repeated request gets the same rows
        // under the next number.
        ++strip_;
        return fail(TWCC_OPERATIONERROR);
    }
    const uint32_t row = rowBytesOf(page.info);
    // The strip is the smallest of the whole rows that fit the buffer, the rows left and
    // rowsPerStrip. A page of 41 rows at 7 per strip goes out as five strips of 7 and a last one
    // of 6.
    uint32_t rows =
        std::min<uint32_t>(xfer->Memory.Length / row, uint32_t(page.info.ImageLength) - rowsSent_);
    if (page.rowsPerStrip != 0)
        rows = std::min(rows, page.rowsPerStrip);
    std::memcpy(xfer->Memory.TheMem, page.rows.data() + size_t(rowsSent_) * row, size_t(rows) * row);
    xfer->Compression = 0;
    xfer->BytesPerRow = row;
    xfer->Columns = uint32_t(page.info.ImageWidth);
    xfer->Rows = rows;
    xfer->XOffset = 0;
    xfer->YOffset = rowsSent_;
    // Only the reported count is inflated; the copy above stays at whole rows within the buffer.
    xfer->BytesWritten = rows * row + page.extraBytesWritten;
    rowsSent_ += rows;
    ++strip_;
    // TWRC_XFERDONE comes with the strip that holds the last row, not with an empty one after it.
    return rowsSent_ >= uint32_t(page.info.ImageLength) ? TWRC_XFERDONE : TWRC_SUCCESS;
}

TW_UINT16 SourceImpl::entry(TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    Triplet t;
    t.dg = dg;
    t.dat = dat;
    t.msg = msg;
    // The kernel's thread id, taken on the calling thread, lets a test check where requests came
    // from.
    t.thread = gettid();
    t.hasData = data != nullptr;
    TW_UINT16 rc = TWRC_SUCCESS;
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        auto* identity = static_cast<TW_IDENTITY*>(data);
        if (msg == MSG_GET) {
            // The caller's Id survives the clearing of the record.
            const TW_UINT32 id = identity->Id;
            *identity = TW_IDENTITY{};
            identity->Id = id;
            qx::twain::SetPascalString(identity->Manufacturer, manufacturer);
            qx::twain::SetPascalString(identity->ProductFamily, family);
            qx::twain::SetPascalString(identity->ProductName, product);
            return TWRC_SUCCESS; // the manager's load is not logged
        }
        if (msg == MSG_OPENDS) {
            // A scripted refusal returns openResult unchanged and leaves identity_ and open_ as
            // they were.
            if (openResult != TWRC_SUCCESS) {
                condition_ = openCondition;
                rc = openResult;
            } else {
                identity_ = *identity;
                open_ = true;
                // The side and the transfer position start afresh, but the page queue is kept
                // because tests fill it before opening.
                side_ = 1;
                rowsSent_ = 0;
                strip_ = 0;
            }
        } else if (msg == MSG_CLOSEDS) {
            open_ = enabled_ = false;
        } else {
            rc = fail(TWCC_BADPROTOCOL);
        }
    } else if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
        static_cast<TW_STATUS*>(data)->ConditionCode = condition_;
        static_cast<TW_STATUS*>(data)->Reserved = 0;
        // Reading the status clears it, so a second request in a row reports TWCC_SUCCESS.
        condition_ = TWCC_SUCCESS;
    } else if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
        if (msg == MSG_ENABLEDS || msg == MSG_ENABLEDSUIONLY) {
            rc = msg == MSG_ENABLEDS ? enableResult : enableUIOnlyResult;
            if (rc == TWRC_SUCCESS)
                enabled_ = true;
            else
                condition_ = TWCC_OPERATIONERROR;
        } else if (msg == MSG_DISABLEDS) {
            enabled_ = false;
        } else {
            rc = fail(TWCC_BADPROTOCOL);
        }
    } else if (dg == DG_CONTROL && dat == DAT_CAPABILITY) {
        rc = capability(msg, static_cast<TW_CAPABILITY*>(data), t);
    } else if (dg == DG_CONTROL && dat == DAT_PASSTHRU && msg == MSG_PASSTHRU) {
        rc = passThru(static_cast<TW_PASSTHRU*>(data), t);
    } else if (dg == DG_CONTROL && dat == DAT_DEVICEEVENT && msg == MSG_GET) {
        auto* event = static_cast<TW_DEVICEEVENT*>(data);
        *event = TW_DEVICEEVENT{};
        event->Event = deviceEvent;
    } else if (dg == DG_IMAGE && dat == DAT_IMAGEINFO && msg == MSG_GET) {
        if (pages.empty())
            rc = fail(TWCC_SEQERROR);
        else
            *static_cast<TW_IMAGEINFO*>(data) = pages.front().info;
    } else if (dg == DG_CONTROL && dat == DAT_SETUPMEMXFER && msg == MSG_GET) {
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        // One row of the front page is the least that works. It is not checked against maxBufSize,
        // so a 1200-byte row with a maximum of 1000 is announced just like that.
        setup->MinBufSize = pages.empty() ? 0 : rowBytesOf(pages.front().info);
        setup->MaxBufSize = maxBufSize;
        setup->Preferred = maxBufSize;
    } else if (dg == DG_IMAGE && dat == DAT_IMAGEMEMXFER && msg == MSG_GET) {
        rc = memXfer(static_cast<TW_IMAGEMEMXFER*>(data));
    } else if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        if (msg == MSG_GET) {
            // This is the real queue length, whereas MSG_ENDXFER reports the count scripted in the
            // page; the two need not agree.
            pending->Count = TW_UINT16(pages.size());
        } else if (msg == MSG_ENDXFER) {
            TW_UINT16 count = 0;
            if (!pages.empty()) {
                // Read before the pop, which destroys the page.
                count = pages.front().pendingAfter;
                pages.pop_front();
            }
            rowsSent_ = 0;
            strip_ = 0;
            pending->Count = count;
        } else if (msg == MSG_RESET) {
            pages.clear();
            pending->Count = 0;
        } else {
            rc = fail(TWCC_BADPROTOCOL);
        }
    } else {
        rc = fail(TWCC_BADPROTOCOL);
    }
    // Locked only for the append, after the handler has finished, so onStrip may read the log or
    // cause further requests without deadlock. Such nested requests are logged ahead of the one
    // that triggered them.
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(t));
    return rc;
}

} // namespace fakeds

// The C linkage and default visibility let the test find this by name in the loaded module. The
// object is static: the caller must not delete it or use it after the module is unloaded.
extern "C" __attribute__((visibility("default"))) fakeds::Control* FakeDS_Control() {
    return &fakeds::sControl;
}

extern "C" __attribute__((visibility("default"))) TW_UINT16
DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return fakeds::sControl.entry(origin, dg, dat, msg, data);
}
