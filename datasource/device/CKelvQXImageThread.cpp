// The image-processing thread: takes each page's raw JPEG data off the page list
// as the reader appends it, runs it band by band through the library's page
// pipeline and appends the finished sides to the image list.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "PageRecords.h"
#include "foundation/ByteOrder.h"
#include "frame/ImgForOverwrite.h"
#include "pipeline/RastoQXT72.h"

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

namespace {

// Turns the raw JPEG data of each page into finished images on a thread of its own.
// ImageProcessingThread waits until the first listed page has entries and the image list has room,
// then ImageProcessing takes that page off the list and sends it through the filter in bands. The
// bands of a page share one set of records and must run in order: first, middle ones, last, or a
// single whole one. The page's entries, pendingBytes and the wake-ups through Notify are shared
// with the reader. A result of 0 leads on to the next page; any other ends the thread.
constexpr double kForever = std::numeric_limits<double>::infinity();

enum class Band { First, Middle, Last, Whole };

// Lines a JPEG stream states in its frame header, 0 when it states none there.
int32_t StatedJpegHeight(const uint8_t* data, size_t size) {
    size_t at = 2; // after SOI
    while (at + 4 <= size) {
        if (data[at] != 0xFF) {
            return 0;
        }
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const uint16_t length = qx::bytes::getBe16(data + at + 2);
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame header;
        // C4, for one, defines Huffman tables.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The height follows the marker (2 bytes), the length (2) and the sample precision
            // (1), so it sits at bytes 5 and 6 and needs 7 in all.
            return at + 7 <= size ? qx::bytes::getBe16(data + at + 5) : 0;
        }
        // After a start-of-scan marker comes coded data, not segments. A length counts its own two
        // bytes, so less than 2 cannot be right.
        if (marker == 0xDA || length < 2) {
            return 0;
        }
        // The length leaves out the marker: a segment at 2 with length 16 puts the next one at 20.
        at += 2 + length;
    }
    return 0;
}

// In duplex, raw holds both sides next to each other; in simplex, back stays untouched. The same
// records have to be passed from the first band through to the last.
int Filter(Band band, bool duplex, CImg& front, CImg& back, CImg& raw, SPageRecords& r) {
    if (duplex) {
        switch (band) {
        case Band::Whole:
            return FilterDuplex(front, back, raw, &r.duplex);
        case Band::First:
            return FilterDuplexFirst(front, back, raw, &r.duplex);
        case Band::Middle:
            return FilterDuplexMiddle(front, back, raw, &r.duplex);
        case Band::Last:
            return FilterDuplexLast(front, back, raw, &r.duplex);
        }
    }
    switch (band) {
    case Band::Whole:
        return FilterSimplex(front, raw, &r.simplex);
    case Band::First:
        return FilterSimplexFirst(front, raw, &r.simplex);
    case Band::Middle:
        return FilterSimplexMiddle(front, raw, &r.simplex);
    case Band::Last:
        return FilterSimplexLast(front, raw, &r.simplex);
    }
    return 2;
}

} // namespace

void CKelvQX::ImageProcessingThread() {
    const tagScanParam& p = scanParam;
    // Sets how many finished images may wait before the next page is started: duplex at 300 dpi
    // allows 2 * 2 = 4, simplex at 200 allows 1.
    const size_t perSide = p.scanXResolution <= 200 ? 1 : 2;
    const size_t allowed = perSide * (p.sides == 2 ? 2 : 1);
    for (;;) {
        bool finished = false;
        WaitUntil(kForever, [&] {
            // Read before the list is looked at: the reader appends its last page before it clears
            // the flag. In the other order, a page added between the two looks would be taken for
            // the end and lost.
            const bool readerDone = !readerRunning.load();
            std::shared_ptr<SPageData> first;
            {
                std::lock_guard lock(pageListMutex);
                if (pageList.empty()) {
                    finished = readerDone;
                    return finished;
                }
                first = pageList.front();
            }
            // Under an abort nobody may be left waiting for room in the image list.
            if (ImageCount() >= allowed && abortState == 0 && !stopReader) {
                return false;
            }
            std::lock_guard pageLock(first->mutex);
            // A page can be listed before its first entry, and ImageProcessing may need that entry
            // to find the page's length.
            return !first->scanData.empty();
        });
        if (finished) {
            break;
        }
        uint32_t status = 0;
        {
            std::shared_ptr<SPageData> first;
            {
                std::lock_guard lock(pageListMutex);
                first = pageList.front();
            }
            std::lock_guard pageLock(first->mutex);
            for (const SScanData& e : first->scanData) {
                if (e.kind == kScanDataAbort) {
                    abortState = 2;
                    status = DeviceError::kCancelled;
                    break;
                }
                if (e.kind == kScanDataError) {
                    // An error counts even behind good chunks, which then stay unfiltered. A
                    // status of 0 goes on to ImageProcessing, which turns it into
                    // kFailedEndStatus.
                    status = e.status;
                    break;
                }
            }
        }
        // An abort still goes through ImageProcessing, which empties the page and waits for the
        // reader to finish.
        if (status == 0 || status == DeviceError::kCancelled) {
            try {
                status = ImageProcessing();
            } catch (const std::bad_alloc&) {
                status = 2;
            }
        }
        if (status == 0) {
            continue;
        }
        if (status != DeviceError::kEndOfBatch) {
            // Results other than the end of a batch travel to the consumer as an image entry with
            // a status and no chunks.
            auto end = std::make_shared<SImageData>();
            end->status = status;
            AppendImage(std::move(end));
        }
        break;
    }
    {
        // ImageProcessing resets this itself, except when bad_alloc leaves it early.
        std::lock_guard lock(counterMutex);
        currentPage.reset();
    }
    imageThread = false;
    Notify();
}

// Handles one page and returns 0, kEndOfBatch or an error. pageList must not be empty on entry,
// which holds as long as this thread alone removes pages.
uint32_t CKelvQX::ImageProcessing() {
    // A copy, because scanLines and pageHeight are changed below to fit this one page.
    tagScanParam p = scanParam;
    const bool duplex = p.sides == 2 || p.foldLargeSize != 0;
    const int32_t sides = duplex ? 2 : 1;
    const int32_t samples = p.scanColorMode == 2 ? 3 : 1;
    // maxWidth is in 1/1200 inch: 10200 at 300 dpi gives 2550 pixels. The product is formed in 64
    // bits so that it cannot overflow.
    const int32_t rawWidth = static_cast<int32_t>(static_cast<int64_t>(maxWidth) * p.scanXResolution / 1200);
    setOffset(sensorOffset);

    std::shared_ptr<SPageData> page;
    {
        std::lock_guard lock(pageListMutex);
        page = pageList.front();
        pageList.pop_front();
    }
    {
        std::lock_guard lock(counterMutex);
        // Once off the list, the page is found by GetPageError through this pointer.
        currentPage = page;
    }

    SPageContext context;
    context.maxWidth = maxWidth;
    context.maxLength = maxLength;
    context.dummyPixels600 = getDummyPixelCount(600);
    context.protectImages = protectImages;
    // These pointers are borrowed: the shading data must stay in place until the page's last band
    // is done.
    for (int i = 0; i < 4; ++i) {
        context.shading[i] = shading[i].get();
    }
    {
        std::lock_guard lock(page->mutex);
        context.pageInfo1 = page->pageInfo1;
        std::copy(std::begin(page->pageInfo3), std::end(page->pageInfo3), context.pageInfo3);
        if (context.pageInfo1 == -1) {
            // The scanner did not measure the page: its length is what the stream states.
            int32_t lines = p.scanLines;
            if (!page->scanData.empty() && page->scanData.front().buffer != nullptr) {
                const SScanData& first = page->scanData.front();
                if (const int32_t stated = StatedJpegHeight(first.buffer.get(), first.size); stated > 0) {
                    lines = stated;
                }
            }
            // Converts lines back to 1/1200 inch: 3300 lines at 300 dpi give 13200.
            context.pageInfo1 = static_cast<int32_t>(static_cast<int64_t>(lines) * 1200 / p.scanYResolution);
            page->pageInfo1 = context.pageInfo1;
            page->pageInfo2 = context.pageInfo1 - context.pageInfo3[3] - context.pageInfo3[1];
        }
    }
    if (context.pageInfo1 != 0 &&
        (p.detectPageSize != 0 || p.removeShadow != 0 || p.rotateFeedingDirection != 0)) {
        p.scanLines =
            static_cast<int32_t>(static_cast<int64_t>(context.pageInfo1) * p.scanYResolution / 1200);
        // pageHeight is in output lines, so it uses resolution, not scanYResolution. Without page
        // size detection it comes from p.length instead of the page's own length.
        p.pageHeight =
            p.detectPageSize != 0
                ? static_cast<int32_t>(static_cast<int64_t>(context.pageInfo1) * p.resolution / 1200)
                : static_cast<int32_t>(p.length * p.resolution / 1200);
    }

    SPageRecords records;
    Band band = Band::First;
    uint32_t status = 0;
    bool batchEnd = false;
    bool done = false;
    // A duplex band carries both sides, so its limit is doubled.
    const uint64_t bandLimit = static_cast<uint64_t>(sides) * tuning.bandBytesPerSide;
    while (!done && status == 0) {
        CImg raw;
        bool lastTaken = false;
        bool haveData = false;
        {
            std::lock_guard lock(page->mutex);
            uint64_t bytes = 0;
            for (const SScanData& e : page->scanData) {
                if (e.kind == kScanDataAbort) {
                    abortState = 2;
                    status = DeviceError::kCancelled;
                    break;
                }
                if (e.kind == kScanDataError) {
                    status = e.status != 0 ? e.status : kFailedEndStatus;
                    break;
                }
                bytes += e.size - e.offset;
                if ((e.status & kLastChunk) != 0) {
                    lastTaken = true;
                    // kEndOfBatch is compared inside the kLastChunk test, so its value must
                    // include that bit as well.
                    batchEnd = e.status == DeviceError::kEndOfBatch;
                    break;
                }
                if (bytes > bandLimit) {
                    break;
                }
            }
            if (status != 0) {
                break;
            }
            // A band that is not the last leaves a byte behind, so that the last
            // band always brings data with it.
            const bool enough = lastTaken || bytes > bandLimit;
            // With a limit of 1000 and two chunks of 600, take is 1199 and one byte stays. For 0
            // bytes without a last chunk the subtraction wraps, but enough is false then and take
            // goes unused.
            uint64_t take = lastTaken ? bytes : bytes - 1;
            if (enough && take > 0) {
                if (!createJpgForOverwrite(raw, sides * rawWidth, 8, samples, p.scanXResolution,
                                           p.scanYResolution, static_cast<uint32_t>(take))) {
                    status = 3;
                    break;
                }
                uint8_t* to = static_cast<Kdi::tagIMAGEINFO*>(raw)->pImg;
                uint64_t left = take;
                while (left > 0 && !page->scanData.empty()) {
                    SScanData& e = page->scanData.front();
                    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, e.size - e.offset));
                    std::memcpy(to, e.buffer.get() + e.offset, n);
                    to += n;
                    left -= n;
                    // A chunk used in part stays at the front, and its offset tells the next band
                    // where to go on.
                    e.offset += n;
                    if (e.offset == e.size) {
                        page->scanData.pop_front(); // frees the chunk
                    }
                }
                if (lastTaken) {
                    page->scanData.clear();
                }
                // Lowers the count the reader's flow control watches; the Notify below lets a
                // paused reader look again.
                pendingBytes -= take;
                haveData = true;
            } else if (lastTaken) {
                page->scanData.clear();
            }
        }
        if (status != 0) {
            break;
        }
        Notify();
        if (lastTaken) {
            // If no band has gone through yet, the page is Whole; otherwise this is the Last of
            // several.
            band = band == Band::First ? Band::Whole : Band::Last;
        }
        if (!haveData) {
            if (band == Band::First || band == Band::Middle) {
                // Wait for the reader to bring more.
                WaitUntil(kForever, [&] {
                    std::lock_guard lock(page->mutex);
                    uint64_t bytes = 0;
                    // Must agree with the test for enough data above: waking earlier would make
                    // the loop spin, and waking later could leave a ready band lying.
                    for (const SScanData& e : page->scanData) {
                        if (e.kind != kScanDataImage || (e.status & kLastChunk) != 0) {
                            return true;
                        }
                        bytes += e.size - e.offset;
                        if (bytes > bandLimit) {
                            return true;
                        }
                    }
                    return false;
                });
                continue;
            }
            done = true;
            break;
        }

        CImg outs[2];
        // Built once a page: the middle and last bands must go on with the records the first band
        // used.
        if (band == Band::First || band == Band::Whole) {
            records.Build(p, context, duplex);
        }
        if (tuning.activity) {
            tuning.activity(1, true);
        }
        const int result = Filter(band, duplex, outs[0], outs[1], raw, records);
        if (tuning.activity) {
            tuning.activity(1, false);
        }
        if (band == Band::First) {
            band = Band::Middle;
        }
        if (result == 3) {
            status = 2;
            break;
        }
        if (result != 0) {
            status = DeviceError::kCalibrationFailed;
            break;
        }
        bool marked = false;
        std::vector<std::shared_ptr<SImageData>> finished;
        for (int s = 0; s < 2; ++s) {
            // A side may yield nothing for a band, and in simplex the second output is never
            // filled.
            if (outs[s].isNull()) {
                continue;
            }
            auto image = std::make_shared<SImageData>();
            const Kdi::tagIMAGEINFO* info = outs[s];
            const Kdi::tagIMAGEINFO& wanted =
                duplex ? records.duplex.OutputImageInfo : records.simplex.OutputImageInfo;
            image->bytesPerRow = static_cast<uint32_t>(info->lSync);
            uint32_t width = static_cast<uint32_t>(wanted.lWidth) * (p.foldLargeSize != 0 ? 2 : 1);
            uint32_t height = static_cast<uint32_t>(wanted.lHeight);
            // These orientations exchange the sides: 2480 by 3508 becomes 3508 by 2480.
            if ((p.dataOrientation == 2 || p.dataOrientation == 4) && !protectImages) {
                std::swap(width, height);
            }
            // With these options the image's own size is the one that counts. It has to come last,
            // as it overrides both the record's size and the swap above.
            if (p.detectPageSize != 0 || p.recognizeDirection != 0 || p.autoResolution != 0) {
                width = static_cast<uint32_t>(info->lWidth);
                height = static_cast<uint32_t>(info->lHeight);
            }
            image->pageWidth = width;
            image->pageHeight = height;
            image->pageColorKind = static_cast<uint32_t>(p.colorMode);
            if (p.colorMode == 0x80) {
                // Color mode 0x80 leaves the kind to the result: one bit gives 0, three samples
                // give 2, anything else 1.
                image->pageColorKind = info->lBps == 1 ? 0 : info->lSpp == 3 ? 2 : 1;
            }
            if (p.autoResolution != 0) {
                image->detectedResolution = static_cast<uint32_t>(info->lYResolution);
            }
            image->pageFlag = records.side[s].blank.bBlankPage;
            image->startTime = page->startTime;
            image->back = s == 1 ? 1 : 0;
            // The batch ends with this sheet: its first side carries the mark, set
            // before anyone can take the side.
            if (batchEnd && !marked) {
                image->status = DeviceError::kEndOfBatch;
                marked = true;
            }
            SImageChunk chunk;
            chunk.image = std::make_unique<CImg>();
            chunk.image->attachImg(outs[s]);
            image->chunks.push_back(std::move(chunk));
            finished.push_back(std::move(image));
        }
        // Both sides of a sheet go in together: a consumer that finds the list
        // empty after the front must not take the sheet for done.
        {
            std::lock_guard lock(imageListMutex);
            for (auto& image : finished) {
                imageList.push_back(std::move(image));
            }
        }
        Notify();
        if (batchEnd && !marked) {
            // Nothing came out of the last sheet: end the batch all the same.
            auto end = std::make_shared<SImageData>();
            end->status = DeviceError::kFeederEmptyEnd;
            if (p.jamless != 0) {
                // Set before the entry is appended, so that whoever takes the entry finds it set.
                batchEndSeen = true;
            }
            AppendImage(std::move(end));
        }
        if (band == Band::Last || band == Band::Whole) {
            done = true;
        }
    }
    if (status == 0 && batchEnd) {
        // Makes the thread stop even though the page itself went well.
        status = DeviceError::kEndOfBatch;
    }
    if (status != 0 && status != DeviceError::kEndOfBatch && status != DeviceError::kCancelled) {
        stopReader = true; // the scan is over: the reader must not wait on room we never make
        Notify();
    }
    if (status != 0) {
        // The reader may still append to this page; only after it has ended does the cleanup below
        // catch everything.
        WaitUntil(kForever, [&] { return !readerRunning.load(); });
    }
    // What is left of the page goes with it.
    {
        std::lock_guard lock(page->mutex);
        // Takes back only the unread rest, as each band has already subtracted what it used.
        for (const SScanData& e : page->scanData) {
            pendingBytes -= e.size - e.offset;
        }
        page->scanData.clear();
    }
    {
        std::lock_guard lock(counterMutex);
        currentPage.reset();
    }
    return status;
}

// Finds an error that is queued behind data still being processed. Only the current page is
// searched, and 0 means no page as well as no error.
uint32_t CKelvQX::GetPageError() {
    std::shared_ptr<SPageData> page;
    {
        // The copied pointer keeps the page alive after this lock is gone, so counterMutex and the
        // page's mutex are not held together.
        std::lock_guard lock(counterMutex);
        page = currentPage;
    }
    if (page == nullptr) {
        return 0;
    }
    std::lock_guard lock(page->mutex);
    for (const SScanData& e : page->scanData) {
        if (e.kind == kScanDataError) {
            return e.status;
        }
    }
    return 0;
}
