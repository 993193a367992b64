#include "platform/pageanalysis/RecognitionPool.h"

#include "platform/pageanalysis/dovlib2.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

namespace qx::dox {

namespace {

// What an engine needs beside its data while it recognises an A4 page at
// 300 dpi: the page's copy and Tesseract's working images (measured about
// 180 MB at the peak).
constexpr uint64_t kEngineWorkingBytes = 256ull << 20;
// Loaded language data takes several times its file's size.
constexpr uint64_t kDataExpansion = 6;
// Half the free memory is left to the scan and the rest of the system.
constexpr uint64_t kMemoryShare = 2;

std::atomic<size_t> g_engines{0};

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
uint64_t availableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            std::istringstream fields(line.substr(13));
            uint64_t kilobytes = 0;
            fields >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

} // namespace

size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return size_t(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void setRecognitionEngines(size_t count) {
    g_engines = count;
}

size_t recognitionEngines(uint64_t dataBytes) {
    size_t count = g_engines;
    if (count == 0) {
        if (const char* env = std::getenv("QXT72_OCR_ENGINES")) {
            count = size_t(std::max(0L, std::strtol(env, nullptr, 10)));
        }
    }
    if (count == 0) {
        // An engine past the cores only adds its memory.
        count = usableCores();
    }
    if (const uint64_t available = availableMemory(); available > 0) {
        const uint64_t perEngine = kEngineWorkingBytes + dataBytes * kDataExpansion;
        count = std::min<uint64_t>(count, std::max<uint64_t>(1, available / kMemoryShare / perEngine));
    }
    return count;
}

RecognitionPool::~RecognitionPool() {
    cancel();
    stop();
}

bool RecognitionPool::isLoaded(const std::vector<std::string>& languages, const std::string& folder) const {
    return !workers_.empty() && languages_ == languages && folder_ == folder;
}

void RecognitionPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& w : workers_) {
        w->thread.join();
    }
    workers_.clear();
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

int RecognitionPool::load(const std::vector<std::string>& languages, const std::string& folder,
                          size_t engines) {
    engines = std::max<size_t>(1, engines);
    if (isLoaded(languages, folder) && workers_.size() == engines) {
        return DOX_OK;
    }
    cancel();
    stop();
    languages_.clear();
    folder_.clear();
    auto first = std::make_unique<Worker>();
    const int r = first->engine.load(languages, folder);
    if (r != DOX_OK) {
        return r;
    }
    first->loaded = true;
    languages_ = languages;
    folder_ = folder;
    workers_.push_back(std::move(first));
    while (workers_.size() < engines) {
        workers_.push_back(std::make_unique<Worker>());
    }
    for (auto& w : workers_) {
        Worker* worker = w.get();
        worker->thread = std::thread([this, worker] { run(*worker); });
    }
    return DOX_OK;
}

void RecognitionPool::submit(std::unique_ptr<Job> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    changed_.notify_one();
}

void RecognitionPool::cancel() {
    std::unique_lock lock(mutex_);
    queue_.clear();
    cancel_ = true;
    changed_.wait(lock, [this] { return busy_ == 0; });
    cancel_ = false;
}

void RecognitionPool::run(Worker& worker) {
    // Every engine takes one core: the pages are what runs side by side.
    // Tesseract's own threads spin while they wait, and beside the scan's
    // threads (or anyone else's) a page then takes many times as long.
    omp_set_max_active_levels(0);
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        std::unique_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        std::vector<RecognizedWord> words;
        int r = DOX_OK;
        try {
            if (!worker.loaded) {
                r = worker.engine.load(languages_, folder_);
                worker.loaded = r == DOX_OK;
            }
            if (r == DOX_OK) {
                r = worker.engine.recognize(job->image, words, &cancel_);
            }
        } catch (const std::bad_alloc&) {
            r = DOX_ERR_MEMORY;
        } catch (...) {
            r = DOX_ERR_ENGINE;
        }
        if (!cancel_) {
            job->done(r, words);
        }
        job.reset(); // the page's copy goes with its recognition
        lock.lock();
        --busy_;
        changed_.notify_all();
    }
}

} // namespace qx::dox
