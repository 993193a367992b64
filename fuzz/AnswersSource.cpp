// A data source module for the application's side: it names itself as the
// scanner's source so that the application opens it, and answers as a
// well-behaved scanner with one small gray page would, except where the
// bytes it was given say otherwise. The bytes come in sections, one per kind
// of request (capabilities, image information, strip sizes, strips, pending
// transfers, everything else), each a 16-bit length and its bytes; the
// requests of a kind take their answers from its section in turn, and the
// default answer once it runs out.
#include "twain/PascalString.h"
#include "twain/TwainDSM.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The order is that of the sections in the input, so moving an entry gives existing inputs another
// meaning. kKinds is the count and must stay last.
enum Kind { kCaps, kInfo, kSetup, kStrips, kPending, kOther, kKinds };

// Reads never go past the end: a spent section gives zeros. Callers ask done() once at the start
// of a request, so a request begun on the last byte is completed with zeros.
class Section {
public:
    void assign(std::vector<uint8_t> bytes) {
        mBytes = std::move(bytes);
        mAt = 0;
    }
    bool done() const { return mAt >= mBytes.size(); }
    uint8_t u8() { return mAt < mBytes.size() ? mBytes[mAt++] : 0; }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
    void fill(void* out, size_t count) {
        auto* p = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < count; ++i)
            p[i] = u8();
    }
    // A result: mostly the one that lets the application go on.
    TW_UINT16 result(TW_UINT16 usual) {
        static constexpr TW_UINT16 kOthers[] = {TWRC_FAILURE, TWRC_CHECKSTATUS, TWRC_CANCEL,   TWRC_XFERDONE,
                                                TWRC_SUCCESS, TWRC_NOTDSEVENT,  TWRC_ENDOFLIST};
        // Bytes below 0xC0, three quarters of the values, give the usual result, and so does the
        // zero of a spent section. The others index the table: 0xC0 is 192, 192 % 7 is 3,
        // TWRC_XFERDONE.
        const uint8_t b = u8();
        return b < 0xC0 ? usual : kOthers[b % std::size(kOthers)];
    }

private:
    std::vector<uint8_t> mBytes;
    size_t mAt = 0;
};

// The container is kept as bytes, not as the application's handle, so it outlives whatever the
// application does with that handle.
struct Stored {
    TW_UINT16 conType;
    std::vector<uint8_t> container;
};

// Guards all the state below. DS_Entry holds it for a whole request, and it is not recursive, so
// nothing may call out to the source manager while holding it.
std::mutex gMutex;
Section gSections[kKinds];
TW_IDENTITY gSelf{};
// Set by Fail, handed out and cleared by the next status request.
TW_UINT16 gCondition = TWCC_SUCCESS;
std::map<TW_UINT16, Stored> gStored;
TW_IMAGEINFO gInfo{};
// Rows of the current page already sent by the default strips. It goes back to 0 with a
// pending-transfers request, with opening or closing the source, and with new input.
uint32_t gRowsSent = 0;

TW_IMAGEINFO SmallGrayPage() {
    TW_IMAGEINFO info{};
    info.XResolution = TW_FIX32{200, 0};
    info.YResolution = TW_FIX32{200, 0};
    info.ImageWidth = 64;
    info.ImageLength = 16;
    info.SamplesPerPixel = 1;
    info.BitsPerSample[0] = 8;
    info.BitsPerPixel = 8;
    info.PixelType = TWPT_GRAY;
    return info;
}

// The sizes may be raw input, so zero or negative ones give 0, which callers must check before
// dividing. The product is taken in 64 bits, and part bytes round up: 65 pixels of 1 bit need 9
// bytes.
uint32_t RowBytes(const TW_IMAGEINFO& info) {
    if (info.ImageWidth <= 0 || info.BitsPerPixel <= 0)
        return 0;
    return uint32_t((int64_t(info.ImageWidth) * info.BitsPerPixel + 7) / 8);
}

// Returns the failure code, so that a handler can store the condition and leave in one statement.
TW_UINT16 Fail(TW_UINT16 cc) {
    gCondition = cc;
    return TWRC_FAILURE;
}

std::vector<uint8_t> Bytes(TW_HANDLE handle) {
    const TwHandleLock locked(handle);
    return locked.bytes() != nullptr ? std::vector<uint8_t>(locked.bytes(), locked.bytes() + locked.size())
                                     : std::vector<uint8_t>();
}

// Asks for at least one byte, so an empty container still gets a handle. The new handle passes to
// the application, which frees a container it got, as TWAIN has it.
TW_HANDLE HandleOf(const std::vector<uint8_t>& bytes) {
    TW_HANDLE handle = twHandleNew(std::max<size_t>(bytes.size(), 1));
    if (const TwHandleLock locked(handle); locked.bytes() != nullptr && !bytes.empty())
        std::memcpy(locked.bytes(), bytes.data(), bytes.size());
    return handle;
}

// A set is kept and answered back to the gets of the same capability.
TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY* cap) {
    Section& s = gSections[kCaps];
    if (s.done()) {
        if (msg == MSG_SET) {
            gStored[cap->Cap] = {cap->ConType, Bytes(cap->hContainer)};
            return TWRC_SUCCESS;
        }
        if (msg == MSG_RESET)
            return TWRC_SUCCESS;
        // Messages other than set and reset count as gets. A capability the application has not
        // set since the last new input is answered as unsupported.
        const auto kept = gStored.find(cap->Cap);
        if (kept == gStored.end())
            return Fail(TWCC_CAPUNSUPPORTED);
        cap->ConType = kept->second.conType;
        cap->hContainer = HandleOf(kept->second.container);
        return TWRC_SUCCESS;
    }
    const TW_UINT16 rc = s.result(TWRC_SUCCESS);
    // Sets and resets carry no container back, so they end here, and a set answered from the input
    // is not stored. A failure takes its condition code from the next bytes.
    if (msg == MSG_SET || msg == MSG_RESET || rc != TWRC_SUCCESS)
        return rc == TWRC_FAILURE ? Fail(s.u16()) : rc;
    static constexpr TW_UINT16 kConTypes[] = {TWON_ONEVALUE, TWON_ONEVALUE, TWON_ARRAY, TWON_ENUMERATION,
                                              TWON_RANGE};
    const uint8_t kind = s.u8();
    // Kinds below 0xF0 choose a real container type, one-value twice as often: 5 % 5 is 0,
    // TWON_ONEVALUE, and 7 % 5 is 2, TWON_ARRAY. From 0xF0 up the type itself is raw input.
    cap->ConType = kind < 0xF0 ? kConTypes[kind % std::size(kConTypes)] : s.u16();
    // At most 1023 bytes: a drawn 1500 becomes 476. The size is not matched to the type, so a
    // container can be shorter than its own fields claim.
    std::vector<uint8_t> container(s.u16() % 1024);
    s.fill(container.data(), container.size());
    cap->hContainer = HandleOf(container);
    return TWRC_SUCCESS;
}

// A strip: its fields, and bytes into the application's buffer, never past
// the length it gave.
TW_UINT16 Strip(TW_IMAGEMEMXFER* xfer) {
    Section& s = gSections[kStrips];
    uint8_t* buffer = nullptr;
    const bool isHandle = (xfer->Memory.Flags & TWMF_HANDLE) != 0;
    if (isHandle)
        buffer = static_cast<uint8_t*>(twHandleLock(static_cast<TW_HANDLE>(xfer->Memory.TheMem)));
    else
        buffer = static_cast<uint8_t*>(xfer->Memory.TheMem);
    // Without a buffer the room is 0, and both branches below then write nothing through the null
    // pointer.
    const size_t room = buffer == nullptr ? 0 : xfer->Memory.Length;
    TW_UINT16 rc;
    if (s.done()) {
        const uint32_t row = RowBytes(gInfo);
        const uint32_t left = uint32_t(std::max<TW_INT32>(gInfo.ImageLength, 0)) - gRowsSent;
        // Only whole rows are sent. With rows of 64 bytes a buffer of 500 takes 7, so the 16 rows
        // of the default page go out as 7, 7 and 2.
        const uint32_t rows = row == 0 ? 0 : std::min<uint32_t>(uint32_t(room / row), left);
        if (rows == 0) {
            rc = Fail(TWCC_BADVALUE);
        } else {
            // The value depends on the byte's offset in the page, not in the strip, so the page
            // comes out the same however the application's buffer divides it.
            for (size_t i = 0; i < size_t(rows) * row; ++i)
                buffer[i] = uint8_t((gRowsSent * row + i) * 7);
            xfer->Compression = 0; // none
            xfer->BytesPerRow = row;
            xfer->Columns = uint32_t(gInfo.ImageWidth);
            xfer->Rows = rows;
            xfer->XOffset = 0;
            xfer->YOffset = gRowsSent;
            xfer->BytesWritten = rows * row;
            gRowsSent += rows;
            // The strip that completes the page carries TWRC_XFERDONE itself; there is no empty
            // strip after it.
            rc = gRowsSent >= uint32_t(gInfo.ImageLength) ? TWRC_XFERDONE : TWRC_SUCCESS;
        }
    } else {
        // One byte chooses the usual result, and result() then takes another that may override it.
        rc = s.result((s.u8() & 1) ? TWRC_XFERDONE : TWRC_SUCCESS);
        xfer->Compression = s.u16();
        xfer->BytesPerRow = s.u32();
        xfer->Columns = s.u32();
        xfer->Rows = s.u32();
        xfer->XOffset = s.u32();
        xfer->YOffset = s.u32();
        xfer->BytesWritten = s.u32();
        // The fields above are raw and need not agree with the data; only this copy is held to the
        // room in the buffer.
        s.fill(buffer, std::min<size_t>(s.u16(), room));
        if (rc == TWRC_FAILURE)
            rc = Fail(s.u16());
    }
    // Both branches meet here so that a locked handle is unlocked on failures too; do not return
    // earlier.
    if (isHandle && buffer != nullptr)
        twHandleUnlock(static_cast<TW_HANDLE>(xfer->Memory.TheMem));
    return rc;
}

// Called with gMutex held. The order matters: identity requests may come without data, while the
// handlers after the null check write through the pointer.
TW_UINT16 Answer(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        auto* identity = static_cast<TW_IDENTITY*>(data);
        if (msg == MSG_GET && identity != nullptr) {
            // The source manager numbers its sources by Id, so it is carried over the clearing of
            // the record.
            const TW_UINT32 id = identity->Id;
            *identity = TW_IDENTITY{};
            identity->Id = id;
            qx::twain::SetPascalString(identity->Manufacturer, QXFUZZ_DS_MANUFACTURER);
            qx::twain::SetPascalString(identity->ProductFamily, QXFUZZ_DS_PRODUCT_FAMILY);
            qx::twain::SetPascalString(identity->ProductName, QXFUZZ_DS_PRODUCT_NAME);
            return TWRC_SUCCESS;
        }
        // Kept for QxFuzzAnswers_Raise, which has to name this source as the sender.
        if (msg == MSG_OPENDS && identity != nullptr)
            gSelf = *identity;
        gRowsSent = 0;
        return TWRC_SUCCESS;
    }
    if (data == nullptr)
        return dg == DG_CONTROL && dat == DAT_USERINTERFACE ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
        // Reading the condition clears it, so a second status request in a row gets TWCC_SUCCESS.
        static_cast<TW_STATUS*>(data)->ConditionCode = gCondition;
        gCondition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_CAPABILITY)
        return Capability(msg, static_cast<TW_CAPABILITY*>(data));
    if (dg == DG_IMAGE && dat == DAT_IMAGEMEMXFER)
        return Strip(static_cast<TW_IMAGEMEMXFER*>(data));
    if (dg == DG_IMAGE && dat == DAT_IMAGEINFO) {
        Section& s = gSections[kInfo];
        if (!s.done()) {
            if (const TW_UINT16 rc = s.result(TWRC_SUCCESS); rc != TWRC_SUCCESS)
                return rc == TWRC_FAILURE ? Fail(s.u16()) : rc;
            // Written to the global, not just to the answer: the default strips and buffer sizes
            // are computed from it afterwards, and it is repeated once the section is spent.
            s.fill(&gInfo, sizeof gInfo);
        }
        *static_cast<TW_IMAGEINFO*>(data) = gInfo;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_SETUPMEMXFER) {
        Section& s = gSections[kSetup];
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        if (!s.done()) {
            if (const TW_UINT16 rc = s.result(TWRC_SUCCESS); rc != TWRC_SUCCESS)
                return rc == TWRC_FAILURE ? Fail(s.u16()) : rc;
            s.fill(setup, sizeof *setup);
            return TWRC_SUCCESS;
        }
        // The smallest buffer holds one row, since the default strips send no part rows.
        setup->MinBufSize = RowBytes(gInfo);
        setup->MaxBufSize = setup->Preferred = 65536;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
        Section& s = gSections[kPending];
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        gRowsSent = 0;
        // The default of 0 ends the session after one page; a count from the input makes the
        // application ask for more.
        pending->Count = s.done() ? 0 : s.u16();
        return TWRC_SUCCESS;
    }
    Section& s = gSections[kOther];
    // Enabling the user interface has to succeed by default, or the application would never reach
    // the transfer.
    if (s.done())
        return dg == DG_CONTROL && dat == DAT_USERINTERFACE ? TWRC_SUCCESS : Fail(TWCC_BADPROTOCOL);
    const TW_UINT16 rc = s.result(TWRC_SUCCESS);
    if (rc == TWRC_FAILURE)
        return Fail(s.u16());
    if (dg == DG_CONTROL && dat == DAT_DEVICEEVENT) {
        s.fill(data, sizeof(TW_DEVICEEVENT));
    } else if (dg == DG_CONTROL && dat == DAT_PASSTHRU) {
        auto* record = static_cast<TW_PASSTHRU*>(data);
        // Bounded by the size the application gave, whatever length is drawn. The count reported
        // below is drawn separately and may differ.
        if (record->pData != nullptr)
            s.fill(record->pData, std::min<size_t>(record->DataBytes, s.u16()));
        record->DataBytesXfered = s.u32();
    }
    return rc;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void QxFuzzAnswers_Set(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(gMutex);
    size_t at = 0;
    for (Section& section : gSections) {
        size_t length = 0;
        if (at + 2 <= size) {
            // A length beyond the input is cut to what is left: 500 with 10 bytes remaining gives
            // 10. Sections the input does not reach are empty and so give default answers. gSelf
            // is not reset, as it comes from the open and not from the input.
            length = std::min<size_t>(size_t(data[at] | (data[at + 1] << 8)), size - at - 2);
            at += 2;
        }
        section.assign(std::vector<uint8_t>(data + at, data + at + length));
        at += length;
    }
    gCondition = TWCC_SUCCESS;
    gStored.clear();
    gInfo = SmallGrayPage();
    gRowsSent = 0;
}

extern "C" __attribute__((visibility("default"))) TW_UINT16 QxFuzzAnswers_Raise(TW_UINT16 message) {
    TW_CALLBACK callback{nullptr, 0, static_cast<TW_INT16>(message)};
    TW_IDENTITY self;
    {
        // Only the copy is made under the lock. The application's callback may call DS_Entry on
        // this same thread, which would deadlock if the lock were still held.
        std::lock_guard<std::mutex> lock(gMutex);
        self = gSelf;
    }
    return DSM_Entry(&self, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, &callback);
}

extern "C" __attribute__((visibility("default"))) TW_UINT16
DS_Entry(TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    std::lock_guard<std::mutex> lock(gMutex);
    return Answer(dg, dat, msg, data);
}
