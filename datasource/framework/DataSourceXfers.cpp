// Transfers of the data source: the page's image information, memory-strip
// sizes, memory transfers through the scanner's hooks, image layout through
// the frames handler, and the pending-transfer bookkeeping after each page.
#include "AccessFunctions.h"
#include "DataSource.h"
#include "FixedPoint.h"
#include "GeneralCapabilities.h"
#include "NativeContainer.h"
#include "twain/TwainHandle.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace qxds {

namespace {

// Strip sizes of a memory transfer.
constexpr uint32_t kMinBufSize = 32768;
// The largest 32-bit value, so no real upper bound is given. It is used only while the size of the
// page is unknown.
constexpr uint32_t kMaxBufSize = 0xffffffff;
constexpr uint32_t kPreferredBufSize = 0x200000;
// Strips stay below 14 MB, or 4 MB for pages longer than 14 inches, to bound
// what the application must hold at once.
constexpr uint32_t kStripLimit = 0xe00000;
constexpr uint32_t kLongPageStripLimit = 0x400000;
// The comparison is strict: a page of exactly 14 inches still gets the larger limit.
constexpr float kLongPageInches = 14.0f;
// The client that gets its first strip halved.
constexpr int32_t kHalfFirstStripClient = 6;

} // namespace

// The base knows only the ready flag, so it counts 0 or 1. An override can report further pages.
int32_t CDataSource::GetPendingDocumentCount() {
    return mXferReady;
}

TW_UINT16 CDataSource::PendingEndXfers(TW_IDENTITY*, TW_MEMREF data) {
    if (CheckRequest(4, 5, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    // The flag is cleared before the count is asked for, so the page just ended is not counted
    // again. With the base count this gives 0 and state 2; an override that returns 3 gives Count
    // 3, state 4 and the flag set again. A count of -1 is stored as 65535 and also leads to state
    // 4.
    mXferReady = 0;
    // The next page needs its own GetImageInfo; until then ImageMemXfer answers TWRC_CANCEL.
    mImageInfoState = 0;
    const int32_t count = GetPendingDocumentCount();
    static_cast<TW_PENDINGXFERS*>(data)->Count = static_cast<TW_UINT16>(count);
    if (count == 0) {
        mState = 2;
    } else {
        mState = 4;
        mXferReady = 1;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::GetPendingXfers(TW_IDENTITY*, TW_MEMREF data) {
    if (CheckRequest(1, 5, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    static_cast<TW_PENDINGXFERS*>(data)->Count =
        mXferReady ? static_cast<TW_UINT16>(GetPendingDocumentCount()) : 0;
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::ResetPendingXfers(TW_IDENTITY*, TW_MEMREF data) {
    if (CheckRequest(4, 5, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    if (mXferReady) {
        mXferReady = 0;
        mState = 2;
    }
    static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
    mImageInfoState = 0;
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::SetupMemXfer(TW_IDENTITY*, TW_MEMREF data) {
    if (CheckRequest(1, 4, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
    setup->MinBufSize = kMinBufSize;
    setup->MaxBufSize = kMaxBufSize;
    setup->Preferred = kPreferredBufSize;
    // Exact sizes need a preceding GetImageInfo, which sets the row length. A colour page of 2550
    // by 3300 pixels at 300 dpi has 7650 bytes per row; 0xe00000 / 7650 gives 1918 whole rows, so
    // the preferred size is 14672700 bytes.
    if (mImageInfoState == 1 && mBytesPerRow > 0) {
        const float yResolution = Fix32ToFloat(mImageInfo.YResolution);
        // A resolution of zero counts as a length of 0 inches, which avoids the division and
        // selects the larger limit.
        const float inches = yResolution > 0.0f ? mImageInfo.ImageLength / yResolution : 0.0f;
        const uint32_t limit = inches > kLongPageInches ? kLongPageStripLimit : kStripLimit;
        const uint32_t rows = std::min<uint32_t>(limit / mBytesPerRow,
                                                 static_cast<uint32_t>(std::max(mImageInfo.ImageLength, 0)));
        const uint32_t size = rows * mBytesPerRow;
        // A page smaller than the usual minimum lowers it: 400 rows of 50 bytes give a minimum and
        // preferred size of 20000, while the maximum stays at 0x200000.
        setup->MinBufSize = std::min(size, kMinBufSize);
        setup->MaxBufSize = std::max(size, kPreferredBufSize);
        setup->Preferred = size;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::GetImageInfo(TW_IDENTITY*, TW_MEMREF data) {
    if (CheckRequest(4, 5, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    const float xResolution = GetCapFloatValue(mCapPool.get(), ICAP_XRESOLUTION);
    const float yResolution = GetCapFloatValue(mCapPool.get(), ICAP_YRESOLUTION);
    tagKSize size{};
    // The page that was scanned decides, where a page can.
    GetScanSize(&size, true);
    TW_IMAGEINFO info{};
    info.XResolution = FloatToFix32(xResolution);
    info.YResolution = FloatToFix32(yResolution);
    // The scan size is in 1/1200 inch: a width of 10200 at 300 dpi gives 10200 * 300 / 1200 = 2550
    // pixels. Fractions are cut off.
    info.ImageWidth = static_cast<TW_INT32>(size.width * xResolution / 1200.0f);
    info.ImageLength = static_cast<TW_INT32>(size.height * yResolution / 1200.0f);
    const uint32_t pixelType = GetCapUIntValue(mCapPool.get(), ICAP_PIXELTYPE);
    // Black and white has one sample of 1 bit, grey one of 8, RGB three of 8. Another pixel type
    // gets no samples, hence a row length of 0, which ImageMemXfer refuses.
    const int16_t samples = pixelType == 0 || pixelType == 1 ? 1 : pixelType == 2 ? 3 : 0;
    const int16_t bits = pixelType == 0 ? 1 : samples > 0 ? 8 : 0;
    info.SamplesPerPixel = samples;
    for (int i = 0; i < samples; ++i)
        info.BitsPerSample[i] = bits;
    info.BitsPerPixel = static_cast<TW_INT16>(bits * samples);
    info.Planar = static_cast<TW_BOOL>(GetCapUIntValue(mCapPool.get(), ICAP_PLANARCHUNKY));
    info.PixelType = static_cast<TW_INT16>(pixelType);
    info.Compression = static_cast<TW_UINT16>(GetCapUIntValue(mCapPool.get(), ICAP_COMPRESSION));
    std::memcpy(data, &info, sizeof info);

    const uint32_t width = static_cast<uint32_t>(std::max(info.ImageWidth, 0));
    // One-bit rows are rounded up to whole bytes, with no further padding: 2550 pixels take 319
    // bytes, or 7650 in colour.
    mBytesPerRow = bits == 1 ? (width + 7) / 8 : samples * width;
    mImageInfo = info;
    // A row count of 0 is what makes the next ImageMemXfer treat its strip as the first and call
    // PrepareScan.
    mRowsTransferred = 0;
    mImageInfoState = 1;
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::ImageMemXfer(TW_IDENTITY* origin, TW_MEMREF data) {
    if (CheckRequest(4, 5, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    if (mImageInfoState != 1)
        return TWRC_CANCEL;
    auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
    // Declared at method level so that the handle stays locked, and buffer valid, until the method
    // returns.
    std::optional<TwHandleLock> handleLock;
    uint8_t* buffer = static_cast<uint8_t*>(xfer->Memory.TheMem);
    uint32_t capacity = xfer->Memory.Length;
    if (xfer->Memory.Flags & TWMF_HANDLE) {
        handleLock.emplace(static_cast<TW_HANDLE>(xfer->Memory.TheMem));
        buffer = handleLock->bytes();
        // The length the application states is cut to the real size of the handle, so the strip
        // cannot run past its end.
        capacity = static_cast<uint32_t>(std::min<size_t>(capacity, handleLock->size()));
    }
    // A buffer that cannot take one row would move the page forward by nothing,
    // and an application that retries would never finish.
    if (buffer == nullptr || mBytesPerRow == 0 || capacity < mBytesPerRow)
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);

    mState = 5;
    xfer->Compression = 0;
    xfer->BytesPerRow = mBytesPerRow;
    xfer->Columns = static_cast<TW_UINT32>(mImageInfo.ImageWidth);
    // Cleared before the scanner is asked, so a call that fails reports no rows and no bytes.
    xfer->Rows = xfer->XOffset = xfer->YOffset = xfer->BytesWritten = 0;

    TW_UINT16 rc = TWRC_SUCCESS;
    const bool firstStrip = mRowsTransferred == 0;
    if (firstStrip) {
        // The loop below repeats PrepareScan while it returns TWRC_CHECKSTATUS without a condition
        // code. A code left from an earlier operation would end the loop too soon.
        mConditionCode = TWCC_SUCCESS;
        do {
            rc = PrepareScan();
        } while (rc == TWRC_CHECKSTATUS && mConditionCode == TWCC_SUCCESS);
    }
    if (rc == TWRC_SUCCESS) {
        const uint32_t missing = static_cast<uint32_t>(mImageInfo.ImageLength) - mRowsTransferred;
        // Only whole rows are read, and never more than the page has left. With a 2 MB buffer and
        // 7650 bytes per row a strip has 274 rows, so a page of 3300 rows takes twelve full strips
        // and one of 12 rows.
        uint32_t rows = std::min(capacity / mBytesPerRow, missing);
        // Applies only when the first strip would hold the whole page: 3300 rows become 1650, and
        // the rest follows in a later call. A single row is left alone, as half of it would be 0.
        if (ClientID() == kHalfFirstStripClient && firstStrip && rows == missing && rows != 1)
            rows /= 2;
        rc = ReadImage(buffer, mBytesPerRow, &rows);
        if (rc == TWRC_SUCCESS) {
            xfer->Rows = rows;
            // The offset is the row count before this strip is added.
            xfer->YOffset = mRowsTransferred;
            xfer->BytesWritten = rows * mBytesPerRow;
            mRowsTransferred += rows;
            if (mRowsTransferred >= static_cast<uint32_t>(mImageInfo.ImageLength)) {
                rc = FinishScan();
                if (rc == TWRC_SUCCESS) {
                    mRowsTransferred = 0;
                    // A transfer run without an origin does not count as a page delivered to an
                    // application.
                    if (origin != nullptr)
                        ++mPagesTransferred;
                    mXferReady = 0;
                    mState = 5;
                    mConditionCode = TWCC_SUCCESS;
                    rc = TWRC_XFERDONE;
                }
            }
        }
    }
    // Covers a failure of PrepareScan, ReadImage or FinishScan alike, cancelling included. The
    // refusals before state 5 return earlier and do not reach it.
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
        RecoverScan();
    return rc;
}

// The frames have no generic step here, so a handler that succeeds without setting handled counts
// as a failure.
TW_UINT16 CDataSource::CallFramesHandler(TW_UINT16 msg, TW_CAPABILITY* request) {
    CCapability* frames = mCapPool ? mCapPool->GetCapability(ICAP_FRAMES) : nullptr;
    CapHandler handler = GetCapHandler(ICAP_FRAMES);
    if (frames == nullptr || handler == nullptr)
        return TWCC_LOWMEMORY;
    TW_UINT16 handled = 0;
    const TW_UINT16 cc = (this->*handler)(msg, request, frames, &handled);
    return cc != TWCC_SUCCESS ? cc : handled ? TWCC_SUCCESS : TWCC_LOWMEMORY;
}

TW_UINT16 CDataSource::GetImageLayout(TW_IDENTITY*, TW_MEMREF data) {
    if (data == nullptr)
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);
    TW_CAPABILITY request{ICAP_FRAMES, TWON_DONTCARE16, nullptr};
    const TW_UINT16 cc = CallFramesHandler(MSG_GET, &request);
    // Takes the container over before the result is tested, so it is released on the failure paths
    // too.
    TwHandleOwner container(request.hContainer);
    if (cc != TWCC_SUCCESS)
        return SetConditionCode(cc, TWRC_FAILURE);
    const TwHandleLock locked(container.get());
    // The size is checked before the copy, since a shorter container, or none, would be read past
    // its end.
    if (locked.size() < kTwOneValueItemOffset + sizeof(TW_FRAME))
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    auto* layout = static_cast<TW_IMAGELAYOUT*>(data);
    std::memcpy(&layout->Frame, locked.bytes() + kTwOneValueItemOffset, sizeof(TW_FRAME));
    layout->DocumentNumber = layout->PageNumber = layout->FrameNumber = 1;
    return TWRC_SUCCESS;
}

// Wraps the frame in a one-value container, item type first and the frame at the item offset, so
// that a layout goes through the same handler as a set of ICAP_FRAMES.
TW_UINT16 CDataSource::SetImageLayout(TW_IDENTITY*, TW_MEMREF data) {
    if (data == nullptr)
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);
    NativeContainerBuilder out(kTwOneValueItemOffset + sizeof(TW_FRAME));
    if (!out.Ok())
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    out.PutWord16(0, TWTY_FRAME);
    out.PutBytes(kTwOneValueItemOffset, &static_cast<TW_IMAGELAYOUT*>(data)->Frame, sizeof(TW_FRAME));
    TwHandleOwner container(out.Release());
    TW_CAPABILITY request{ICAP_FRAMES, TWON_ONEVALUE, container.get()};
    const TW_UINT16 cc = CallFramesHandler(MSG_SET, &request);
    return cc == TWCC_SUCCESS ? TWRC_SUCCESS : SetConditionCode(cc, TWRC_FAILURE);
}

// The record is checked before anything is reset, so a call without one changes nothing. The
// answer is then read back through the frames handler and shows the layout after the reset.
TW_UINT16 CDataSource::ResetImageLayout(TW_IDENTITY* origin, TW_MEMREF data) {
    if (data == nullptr)
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);
    for (TW_UINT16 id : kScanAreaIds)
        if (CCapability* cap = mCapPool ? mCapPool->GetCapability(id) : nullptr)
            cap->Reset();
    return GetImageLayout(origin, data);
}

TW_UINT16 CDataSource::GetDefaultImageLayout(TW_IDENTITY* origin, TW_MEMREF data) {
    float saved[std::size(kScanAreaIds)] = {};
    for (size_t i = 0; i < std::size(kScanAreaIds); ++i)
        saved[i] = GetCapFloatValue(mCapPool.get(), kScanAreaIds[i]);
    const TW_UINT16 rc = ResetImageLayout(origin, data);
    if (rc != TWRC_SUCCESS && mCapPool)
        for (size_t i = 0; i < std::size(kScanAreaIds); ++i)
            if (CCapability* cap = mCapPool->GetCapability(kScanAreaIds[i]))
                cap->WriteValue(saved[i], kCapCurrent);
    return rc;
}

} // namespace qxds
