#include "platform/pageanalysis/PdfSession.h"

#include "platform/pageanalysis/DoxBackend.h"
#include "platform/pageanalysis/PdfDocument.h"
#include "platform/pageanalysis/PdfPageQueue.h"
#include "platform/pageanalysis/RecognitionPool.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

static_assert(sizeof(DOXFORMATMODE) == 16 && sizeof(DOXQUALITYMODE) == 8 && sizeof(DOXAREA) == 16);

namespace qx::dox {

namespace {

constexpr uint16_t kRecordVersion = 1;

// Recognised pages waiting for their turn, per engine: enough that an
// engine finds its next page while an earlier one is still recognised.
constexpr size_t kPagesPerEngine = 2;
// What an engine's data is taken to weigh when its file is not found.
constexpr uint64_t kUnknownDataBytes = 16ull << 20;

// The document being written: its pages go in one at a time (`pageMutex`),
// while a discard may end it from another thread at any moment.
struct OpenDocument {
    PdfDocument document;
    std::unique_ptr<PdfPageQueue> queue;
    std::mutex pageMutex;
    // A close decides under `commitMutex` between finishing the file and
    // abandoning it for a discard that came meanwhile.
    std::mutex commitMutex;
    bool discarded = false;
    bool committed = false;
};

// One document at a time in the whole process; the page writers call from
// whichever thread writes the page.
struct PdfSession {
    std::mutex mutex;
    bool modeSet = false;
    bool highCompression = false;
    std::vector<std::string> languages;
    // Kept from document to document while the languages stay the same:
    // loading costs more than recognising a page.
    RecognitionPool pool;
    bool withText = false;
    std::shared_ptr<OpenDocument> document;
    // The document a close is finishing, for a discard to reach.
    std::shared_ptr<OpenDocument> closing;
};

uint64_t dataBytes(const std::vector<std::string>& languages, const std::string& folder) {
    uint64_t bytes = 0;
    for (const std::string& l : languages) {
        struct stat st {};
        const bool found = !folder.empty() && ::stat((folder + "/" + l + ".traineddata").c_str(), &st) == 0;
        bytes += found ? uint64_t(st.st_size) : kUnknownDataBytes;
    }
    return bytes;
}

PdfSession& session() {
    static PdfSession s;
    return s;
}

template <class F> int guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return DOX_ERR_MEMORY;
    } catch (...) {
        return DOX_ERR_ENGINE;
    }
}

int64_t minimumLineBytes(int32_t type, int32_t width) {
    switch (type) {
    case DOX_IMAGE_RGB:
        return int64_t(width) * 3;
    case DOX_IMAGE_GRAY:
        return width;
    case DOX_IMAGE_BILEVEL:
        return (int64_t(width) + 7) / 8;
    default:
        return -1;
    }
}

// The area of the page as an image of its own; false when the page
// record or the area does not describe readable pixels.
bool pageArea(const DOXPAGE& page, const DOXAREA& area, PdfPageImage& out) {
    const int64_t line = minimumLineBytes(page.imageType, page.width);
    if (line < 0 || !page.pixels || page.width <= 0 || page.height <= 0 || page.lineBytes < line ||
        page.xResolution <= 0 || page.yResolution <= 0) {
        return false;
    }
    if (area.left < 0 || area.top < 0 || area.width <= 0 || area.height <= 0 ||
        int64_t(area.left) + area.width > page.width || int64_t(area.top) + area.height > page.height ||
        (page.imageType == DOX_IMAGE_BILEVEL && area.left % 8 != 0)) {
        return false;
    }
    const int64_t pixelBytes = page.imageType == DOX_IMAGE_RGB ? 3 : page.imageType == DOX_IMAGE_GRAY ? 1 : 0;
    const int64_t skip = page.imageType == DOX_IMAGE_BILEVEL ? area.left / 8 : area.left * pixelBytes;
    out.pixels = page.pixels + int64_t(area.top) * page.lineBytes + skip;
    out.lineBytes = page.lineBytes;
    out.width = area.width;
    out.height = area.height;
    out.xResolution = page.xResolution;
    out.yResolution = page.yResolution;
    out.imageType = page.imageType;
    return true;
}

} // namespace

int pdfModeSet(int32_t compression, int32_t language, int32_t codepage) {
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    if (s.document) {
        return DOX_ERR_STATE;
    }
    std::vector<std::string> languages;
    if (language != 0) {
        languages = tesseractLanguages(language, codepage);
        if (languages.empty()) {
            return DOX_ERR_LANGUAGE;
        }
        std::string folder = recognitionDataFolder(languages);
        if (const char* prefix = std::getenv("TESSDATA_PREFIX"); folder.empty() && prefix) {
            folder = prefix; // where Tesseract itself would look
        }
        const size_t engines = recognitionEngines(dataBytes(languages, folder));
        if (!s.pool.isLoaded(languages, folder) || s.pool.engineCount() != engines) {
            const int r = guarded([&] { return s.pool.load(languages, folder, engines); });
            if (r != DOX_OK) {
                s.modeSet = false;
                return r;
            }
        }
    }
    s.modeSet = true;
    s.highCompression = compression == DOX_PDF_HIGH;
    s.languages = std::move(languages);
    return DOX_OK;
}

int pdfOpen(const char* path, int32_t withText, int32_t /*flags*/) {
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.modeSet || s.document) {
        return DOX_ERR_STATE;
    }
    if (!path || !*path) {
        return DOX_ERR_ARGUMENT;
    }
    if ((withText != 0 && withText != 1) || (withText == 1 && s.languages.empty())) {
        return DOX_ERR_MODE;
    }
    return guarded([&] {
        auto open = std::make_shared<OpenDocument>();
        const int r = open->document.open(path);
        if (r == DOX_OK) {
            PdfOptions options;
            options.highCompression = s.highCompression;
            open->document.setOptions(options);
            s.withText = withText == 1;
            open->queue = s.withText ? std::make_unique<PdfPageQueue>(open->document, &s.pool,
                                                                      s.pool.engineCount() * kPagesPerEngine)
                                     : std::make_unique<PdfPageQueue>(open->document, nullptr, 1);
            s.document = std::move(open);
        }
        return r;
    });
}

namespace {

// A discard of the document a close is finishing: it stops the recognition
// the close waits for, and the close then keeps no file, unless it was
// already naming the finished file.
int discardClosing(OpenDocument& closing) {
    {
        std::lock_guard commit(closing.commitMutex);
        if (closing.committed) {
            return DOX_WARN_FINISHED;
        }
        closing.discarded = true;
    }
    closing.queue->abandon();
    return DOX_OK;
}

} // namespace

int pdfClose(int32_t flags) {
    PdfSession& s = session();
    std::shared_ptr<OpenDocument> open;
    std::shared_ptr<OpenDocument> closing;
    {
        std::lock_guard lock(s.mutex);
        open = std::move(s.document);
        if (open && flags != DOX_CLOSE_DISCARD) {
            s.closing = open;
        } else if (!open) {
            closing = s.closing;
        }
    }
    if (!open) {
        return closing && flags == DOX_CLOSE_DISCARD ? discardClosing(*closing) : DOX_ERR_STATE;
    }
    if (flags == DOX_CLOSE_DISCARD) {
        // At once, even while a page waits for room: nothing of the
        // document is kept.
        open->queue->abandon();
        std::lock_guard pages(open->pageMutex);
        open->document.abandon();
        return DOX_OK;
    }
    int r = DOX_OK;
    {
        std::lock_guard pages(open->pageMutex);
        const int finished = guarded([&] { return open->queue->finish(); });
        std::lock_guard commit(open->commitMutex);
        if (open->discarded) {
            open->document.abandon();
            r = DOX_ERR_DISCARDED;
        } else {
            open->committed = true;
            // A file that failed to close cannot be finished later: the document ends either way.
            const int closed = guarded([&] { return open->document.close(); });
            r = finished != DOX_OK ? finished : closed;
        }
    }
    std::lock_guard lock(s.mutex);
    if (s.closing == open) {
        s.closing.reset();
    }
    return r;
}

bool pdfDocumentOpen() {
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    return s.document != nullptr;
}

size_t pdfRecognitionEngines() {
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    return s.pool.engineCount();
}

bool pdfDocumentClosing() {
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    return s.closing != nullptr;
}

} // namespace qx::dox

using namespace qx::dox;

extern "C" int DOXC_submodeset(int32_t code, const void* record) {
    if (!record) {
        return DOX_ERR_ARGUMENT;
    }
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.document || s.document->queue->pageCount() > 0) {
        return DOX_ERR_STATE;
    }
    PdfOptions options = s.document->document.options();
    if (code == DOX_SUB_FORMAT) {
        DOXFORMATMODE format;
        std::memcpy(&format, record, sizeof format.version + sizeof format.size);
        if (format.version != kRecordVersion || format.size != sizeof format) {
            return DOX_ERR_ARGUMENT;
        }
        std::memcpy(&format, record, sizeof format);
        if (format.kind != DOX_PDF_PLAIN && format.kind != DOX_PDF_A) {
            return DOX_ERR_ARGUMENT;
        }
        options.pdfA = format.kind == DOX_PDF_A;
    } else if (code == DOX_SUB_QUALITY) {
        DOXQUALITYMODE quality;
        std::memcpy(&quality, record, sizeof quality.version + sizeof quality.size);
        if (quality.version != kRecordVersion || quality.size != sizeof quality) {
            return DOX_ERR_ARGUMENT;
        }
        std::memcpy(&quality, record, sizeof quality);
        if (quality.quality < 1 || quality.quality > 100) {
            return DOX_ERR_ARGUMENT;
        }
        options.quality = quality.quality;
    } else {
        return DOX_ERR_MODE;
    }
    s.document->document.setOptions(options);
    return DOX_OK;
}

extern "C" int DOXC_spmake(const DOXPAGE* page, const DOXAREA* area) {
    if (!page || !area) {
        return DOX_ERR_ARGUMENT;
    }
    PdfSession& s = session();
    std::shared_ptr<OpenDocument> open;
    {
        std::lock_guard lock(s.mutex);
        open = s.document;
    }
    if (!open) {
        return DOX_ERR_STATE;
    }
    PdfPageImage image;
    if (!pageArea(*page, *area, image)) {
        return DOX_ERR_IMAGE;
    }
    std::lock_guard pages(open->pageMutex);
    return guarded([&] { return open->queue->add(image); });
}
