// The pages of one document on their way into its file: coded on the
// caller's thread, recognised by the pool, written strictly in page order
// as each page's text layer is ready.  At most `capacity` pages are between
// their arrival and the file: a page beyond that waits for room.
#pragma once

#include "platform/pageanalysis/PdfDocument.h"
#include "platform/pageanalysis/RecognitionPool.h"
#include "platform/pageanalysis/dovlib2.h"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

namespace qx::dox {

class PdfPageQueue {
public:
    // Without a pool the pages have no text layer.
    PdfPageQueue(PdfDocument& document, RecognitionPool* pool, size_t capacity);
    ~PdfPageQueue() { abandon(); }
    PdfPageQueue(const PdfPageQueue&) = delete;
    PdfPageQueue& operator=(const PdfPageQueue&) = delete;

    // DOX_OK, or the first failure of this or an earlier page: from then on
    // no page is written.
    int add(const PdfPageImage& page);
    // Returns once every page is written: DOX_OK, or a failure that no
    // add has answered yet.
    int finish();
    // Stops the recognition at once; nothing more is written.
    void abandon();
    size_t pageCount() const;

private:
    struct Pending {
        bool coded = false;
        bool recognized = false;
        PdfCodedPage page;
        std::vector<RecognizedWord> words;
    };
    // Writes the pages that are next in order and complete; under the lock.
    void writeReady();
    void fail(int result);

    PdfDocument& document_;
    RecognitionPool* pool_;
    size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<size_t, Pending> pending_; // by page number
    size_t added_ = 0;
    size_t nextToWrite_ = 0;
    int error_ = DOX_OK;
    bool errorAnswered_ = false;
    bool abandoned_ = false;
};

} // namespace qx::dox
