// The recognition engines of the text layer: one worker thread per engine,
// each engine loading its language data once, on its own thread, and
// keeping it from document to document while the languages stay the same.
// Pages are taken in the order they are queued and finish in any order.
#pragma once

#include "platform/pageanalysis/PdfDocument.h"
#include "platform/pageanalysis/TextRecognizer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::dox {

// Engines for the next documents: 0 for one per core, as far as the memory
// allows; the environment's QXT72_OCR_ENGINES stands in for an unset count.
void setRecognitionEngines(size_t count);
// The cores this process may run on (its affinity, not the machine's count).
size_t usableCores();
// The count the next document runs with, for data of `dataBytes` a engine.
size_t recognitionEngines(uint64_t dataBytes);

class RecognitionPool {
public:
    // A page of its own (the caller's pixels are gone when it is
    // recognised) and what becomes of its words: `done` runs on the worker
    // with a DOX_ code, never for a cancelled page.
    struct Job {
        std::vector<uint8_t> pixels;
        PdfPageImage image; // over `pixels`
        std::function<void(int result, std::vector<RecognizedWord>& words)> done;
    };

    RecognitionPool() = default;
    ~RecognitionPool();
    RecognitionPool(const RecognitionPool&) = delete;
    RecognitionPool& operator=(const RecognitionPool&) = delete;

    // `engines` engines for `languages` in `folder` (empty for the
    // system's).  The first loads before the answer, so missing data is
    // DOX_ERR_LOAD_MODULE here; the others load when they first get a page.
    int load(const std::vector<std::string>& languages, const std::string& folder, size_t engines);
    bool isLoaded(const std::vector<std::string>& languages, const std::string& folder) const;
    size_t engineCount() const { return workers_.size(); }
    void submit(std::unique_ptr<Job> job);
    // Drops the queued pages and stops the running ones between two words;
    // returns once no worker is on a page.
    void cancel();

private:
    struct Worker {
        std::thread thread;
        TextRecognizer engine;
        bool loaded = false;
    };
    void run(Worker& worker);
    void stop();

    std::vector<std::string> languages_;
    std::string folder_;
    std::vector<std::unique_ptr<Worker>> workers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> queue_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
};

} // namespace qx::dox
