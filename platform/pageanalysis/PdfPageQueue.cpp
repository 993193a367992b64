/*
 * Takes pages from the caller, codes each on that thread while a pool job recognises a copy, and
 * hands them to the document in order. A page's entry in `pending_` collects both results;
 * whichever arrives last calls `writeReady`, which writes from the front of the queue. `mutex_`
 * guards this shared state, and `changed_` wakes callers waiting for room or for the end. The
 * first error sticks and stops all later writing.
 */
#include "platform/pageanalysis/PdfPageQueue.h"

#include "platform/pageanalysis/dovlib2.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace qx::dox {

namespace {

// Bilevel rows round up to whole bytes: a width of 10 gives 17 / 8 = 2.
int64_t rowBytes(const PdfPageImage& page) {
    return page.imageType == DOX_IMAGE_RGB    ? int64_t(page.width) * 3
           : page.imageType == DOX_IMAGE_GRAY ? int64_t(page.width)
                                              : (int64_t(page.width) + 7) / 8;
}

// The page's rows in a block of their own, for the engine that reads them
// after the caller's pixels are gone.
std::unique_ptr<RecognitionPool::Job> copyOf(const PdfPageImage& page) {
    auto job = std::make_unique<RecognitionPool::Job>();
    const size_t line = size_t(rowBytes(page));
    job->pixels.resize(line * size_t(page.height));
    for (int32_t y = 0; y < page.height; ++y) {
        // The source steps by its own `lineBytes`, so padding at the end of a row is dropped.
        std::memcpy(job->pixels.data() + size_t(y) * line, page.pixels + size_t(y) * size_t(page.lineBytes),
                    line);
    }
    // This also copies the caller's pixel pointer and stride, so both must be replaced below.
    job->image = page;
    job->image.pixels = job->pixels.data();
    job->image.lineBytes = int32_t(line);
    return job;
}

} // namespace

// A capacity of 0 becomes 1; otherwise `add` could never find room.
PdfPageQueue::PdfPageQueue(PdfDocument& document, RecognitionPool* pool, size_t capacity)
    : document_(document), pool_(pool), capacity_(std::max<size_t>(1, capacity)) {}

size_t PdfPageQueue::pageCount() const {
    std::lock_guard lock(mutex_);
    return added_;
}

// Call with `mutex_` held. Later errors don't replace the first.
void PdfPageQueue::fail(int result) {
    if (error_ == DOX_OK) {
        error_ = result;
    }
    changed_.notify_all();
}

void PdfPageQueue::writeReady() {
    while (error_ == DOX_OK && !abandoned_) {
        auto it = pending_.find(nextToWrite_);
        // A finished page 1 stays here while page 0 lacks either half, and still takes up room.
        if (it == pending_.end() || !it->second.coded || !it->second.recognized) {
            return;
        }
        const int r = document_.writePage(it->second.page, it->second.words);
        pending_.erase(it);
        ++nextToWrite_;
        changed_.notify_all();
        if (r != DOX_OK) {
            fail(r);
        }
    }
}

int PdfPageQueue::add(const PdfPageImage& page) {
    size_t number = 0;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return error_ != DOX_OK || abandoned_ || pending_.size() < capacity_; });
        if (abandoned_) {
            return DOX_ERR_STATE;
        }
        if (error_ != DOX_OK) {
            errorAnswered_ = true;
            return error_;
        }
        // The entry must exist before the job is submitted, because its callback looks the number
        // up.
        number = added_++;
        pending_[number].recognized = pool_ == nullptr;
    }
    int r = DOX_OK;
    PdfCodedPage coded;
    try {
        if (pool_) {
            std::unique_ptr<RecognitionPool::Job> job = copyOf(page);
            // The callback holds a bare `this` and takes `mutex_`, so the queue must outlive it.
            job->done = [this, number](int result, std::vector<RecognizedWord>& words) {
                std::lock_guard lock(mutex_);
                if (result != DOX_OK) {
                    fail(result);
                    return;
                }
                auto it = pending_.find(number);
                if (it != pending_.end()) {
                    it->second.words = std::move(words);
                    it->second.recognized = true;
                    writeReady();
                }
            };
            pool_->submit(std::move(job));
        }
        // The images are coded here while the engines recognise.
        r = PdfDocument::codePage(page, document_.options(), coded);
    } catch (const std::bad_alloc&) {
        r = DOX_ERR_MEMORY;
    } catch (...) {
        r = DOX_ERR_IMAGE;
    }
    std::lock_guard lock(mutex_);
    if (r != DOX_OK) {
        fail(r);
    } else if (auto it = pending_.find(number); it != pending_.end()) {
        it->second.page = std::move(coded);
        it->second.coded = true;
        writeReady();
    }
    // The error may come from another page, even if this one was coded well.
    if (error_ != DOX_OK) {
        errorAnswered_ = true;
        return error_;
    }
    return DOX_OK;
}

int PdfPageQueue::finish() {
    std::unique_lock lock(mutex_);
    // With three pages added, the wait ends when `nextToWrite_` reaches 3; with none, at once.
    changed_.wait(lock, [this] { return error_ != DOX_OK || abandoned_ || nextToWrite_ == added_; });
    if (error_ != DOX_OK) {
        // Released before cancelling, since job callbacks need this lock.
        lock.unlock();
        // A failed page leaves later ones that will never be written.
        if (pool_) {
            pool_->cancel();
        }
        return errorAnswered_ ? DOX_OK : error_;
    }
    return DOX_OK;
}

void PdfPageQueue::abandon() {
    {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return;
        }
        abandoned_ = true;
        changed_.notify_all();
    }
    if (pool_) {
        pool_->cancel();
    }
}

} // namespace qx::dox
