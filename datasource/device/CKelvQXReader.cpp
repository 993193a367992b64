// The reader thread: pulls each page's raw data off the scanner in chunks that
// travel down the page list without copying, under flow control, and ends every
// page with an entry that tells the consumer how it ended.
#include <algorithm>
#include <limits>
#include <new>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "foundation/ByteOrder.h"

using namespace qx::bytes;

namespace {

// While paused, the scanner is kept awake with TEST UNIT READY this often (seconds).
constexpr double kKeepAliveInterval = 5.0;
constexpr double kKeyPollInterval = 2.0;
constexpr uint32_t kPageInfoSize = 16;
// READ kind 8 says when the scanner has let go of the sheet; a device that never
// does must not hold the reader for ever.
constexpr uint32_t kMaxFinishPolls = 1000;

} // namespace

uint32_t CKelvQX::PollEzKeys() {
    uint32_t keys = 0;
    return QueryKeyStatus(&keys) == 0 ? keys : 0;
}

bool CKelvQX::RawPagesFull() {
    if (tuning.pagesAhead == 0) {
        return false;
    }
    std::lock_guard lock(pageListMutex);
    return pageList.size() >= tuning.pagesAhead;
}

void CKelvQX::ReaderThread() {
    const tagScanParam p = scanParam;
    const bool continuous = p.continuousFeed != 0;
    const bool jamless = p.jamless != 0;
    const bool extended =
        p.detectPageSize != 0 || p.deskew != 0 || p.removeShadow != 0 || p.rotateFeedingDirection != 0;
    double nextKeyPoll = Now();
    bool stopBatchSent = false;
    uint32_t pagesRead = 0;
    double previousStart = 0;

    auto decoded = [&](uint32_t code) { return DeviceError::NeedsSense(code) ? ApplyRecovery(code) : code; };

    for (bool stop = false; !stop && !stopReader;) {
        uint32_t error = 0;
        // Flow control: the pipeline is far behind; wait, keeping the scanner awake.
        const bool overBytes = pendingBytes.load() > tuning.pauseAbove;
        if (overBytes || RawPagesFull()) {
            const auto bytesLeft = [&] {
                const uint64_t pending = pendingBytes.load();
                return overBytes ? pending < tuning.resumeBelow : pending <= tuning.pauseAbove;
            };
            double keepAlive = Now() + kKeepAliveInterval;
            while (!WaitUntil(keepAlive, [&] {
                return (bytesLeft() && !RawPagesFull()) || abortState == 1 || stopReader.load();
            })) {
                // A failure ends the scan through the next page's end entry.
                error = decoded(ExecTestUnitReady());
                if (error != 0) {
                    break;
                }
                keepAlive += kKeepAliveInterval;
            }
        }
        if (stopReader) {
            break;
        }

        std::shared_ptr<SPageData> page;
        try {
            page = std::make_shared<SPageData>();
        } catch (const std::bad_alloc&) {
            break; // nothing to report it in; the data source's wait ends with the threads
        }
        page->startTime = AbsoluteNow();
        if (tuning.activity) {
            tuning.activity(0, true);
        }
        if (!extended) {
            std::lock_guard lock(pageListMutex);
            pageList.push_back(page);
        }
        auto append = [&](SScanData entry) {
            {
                std::lock_guard lock(page->mutex);
                page->scanData.push_back(std::move(entry));
            }
            Notify();
        };

        bool ended = false; // the page ended with its own entry
        if (error == 0 && abortState != 0) {
            // Leave the paper path empty; the consumer learns of the abort from the end entry.
            if (decoded(ExecObjectPosition(kPositionLoad)) == DeviceError::kMediumNotPresent) {
                ExecObjectPosition(kPositionUnload);
            }
            SScanData end;
            end.kind = kScanDataAbort;
            end.status = DeviceError::kCancelled;
            append(std::move(end));
            ended = true;
            stop = true;
        }
        bool hasData = false;
        while (error == 0 && !ended) {
            ++chunksAllocated;
            std::unique_ptr<uint8_t[]> buffer;
            if (tuning.failChunkAllocationAt == 0 || chunksAllocated != tuning.failChunkAllocationAt) {
                buffer.reset(new (std::nothrow) uint8_t[tuning.chunkBytes]);
            }
            if (buffer == nullptr) {
                error = 2; // out of memory: the page ends with it
                break;
            }
            if (ezKeyAbortMask != 0 && abortState == 0 && Now() >= nextKeyPoll) {
                if ((PollEzKeys() & ezKeyAbortMask) != 0) {
                    uint32_t none = 0;
                    abortState.compare_exchange_strong(none, 1);
                    Notify();
                }
                nextKeyPoll = Now() + kKeyPollInterval;
            }
            if (abortState == 1 && !stopBatchSent && continuous) {
                ExecStopBatch();
                stopBatchSent = true;
            }
            uint32_t length = tuning.chunkBytes;
            uint32_t code = ExecRead(length, buffer.get(), kReadImage);
            if (code == 0) {
                SScanData chunk;
                chunk.size = length;
                chunk.buffer = std::move(buffer);
                hasData = hasData || length > 0;
                pendingBytes += length;
                append(std::move(chunk));
                continue;
            }
            if (!DeviceError::NeedsSense(code)) {
                error = code;
                break;
            }
            code = ApplyRecovery(code);
            const bool batchEnd = code == DeviceError::kDoubleFeed && jamless;
            if (code != 0 && !batchEnd) {
                error = code;
                break;
            }
            // The page is complete.
            if (extended) {
                uint8_t info[kPageInfoSize];
                const uint32_t kinds[3] = {kReadPageInfo2, kReadPageInfo1, kReadPageMargins};
                for (uint32_t kind : kinds) {
                    uint32_t infoLength = sizeof info;
                    std::fill(std::begin(info), std::end(info), 0);
                    error = decoded(ExecRead(infoLength, info, kind));
                    if (error != 0) {
                        break;
                    }
                    if (kind == kReadPageInfo1) {
                        page->pageInfo1 = static_cast<int32_t>(getBe32(info + 12));
                    } else if (kind == kReadPageInfo2) {
                        page->pageInfo2 = static_cast<int32_t>(getBe32(info + 12));
                    } else {
                        for (int i = 0; i < 4; ++i) {
                            page->pageInfo3[i] = static_cast<int32_t>(getBe32(info + 4 * i));
                        }
                    }
                }
                if (error != 0) {
                    break;
                }
            }
            uint8_t finished = 0;
            uint32_t polls = 0;
            while (finished == 0 && error == 0) {
                if (++polls > kMaxFinishPolls) {
                    error = DeviceError::kTimeout;
                    break;
                }
                uint32_t one = 1;
                error = decoded(ExecRead(one, &finished, kReadPageFinished));
            }
            if (error != 0) {
                break;
            }
            SScanData last;
            last.size = length;
            last.buffer = std::move(buffer);
            last.status = batchEnd ? DeviceError::kEndOfBatch : kLastChunk;
            pendingBytes += length;
            append(std::move(last));
            ended = true;
            ++pagesRead;
            if (!continuous || batchEnd) {
                stop = true;
            }
        }
        if (error != 0) {
            if (!hasData) {
                page->startTime = previousStart;
            }
            SScanData end;
            end.kind = kScanDataError;
            end.status = error;
            if (abortState != 0 && error == DeviceError::kMediumNotPresent) {
                // The feeder stopped because we stopped the batch: that is the abort.
                end.kind = kScanDataAbort;
                end.status = DeviceError::kCancelled;
            }
            if (error == DeviceError::kMediumNotPresent && continuous && pagesRead > 0) {
                end.status = DeviceError::kFeederEmptyEnd; // the feeder ran empty: a normal end
            }
            append(std::move(end));
            stop = true;
        }
        previousStart = page->startTime;
        if (tuning.activity) {
            tuning.activity(0, false);
        }
        if (extended) {
            std::lock_guard lock(pageListMutex);
            pageList.push_back(page);
        }
        Notify();
    }
    readerRunning = false;
    Notify();
}
