#include "platform/pageanalysis/PdfSession.h"

#include "platform/pageanalysis/DoxBackend.h"
#include "platform/pageanalysis/PdfDocument.h"
#include "platform/pageanalysis/TextRecognizer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

static_assert(sizeof(DOXFORMATMODE) == 16 && sizeof(DOXQUALITYMODE) == 8 && sizeof(DOXAREA) == 16);

namespace qx::dox {

namespace {

constexpr uint16_t kRecordVersion = 1;

// One document at a time in the whole process; the page writers call from
// whichever thread writes the page.
struct PdfSession {
    std::mutex mutex;
    bool modeSet = false;
    bool highCompression = false;
    std::vector<std::string> languages;
    // Kept from document to document while the languages stay the same:
    // loading costs more than recognising a page.
    TextRecognizer recognizer;
    bool withText = false;
    std::unique_ptr<PdfDocument> document;
};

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
        if (!s.recognizer.isLoaded(languages, folder)) {
            const int r = guarded([&] { return s.recognizer.load(languages, folder); });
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
        auto document = std::make_unique<PdfDocument>();
        const int r = document->open(path);
        if (r == DOX_OK) {
            PdfOptions options;
            options.highCompression = s.highCompression;
            document->setOptions(options);
            s.document = std::move(document);
            s.withText = withText == 1;
        }
        return r;
    });
}

int pdfClose(int32_t /*flags*/) {
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.document) {
        return DOX_ERR_STATE;
    }
    const int r = guarded([&] { return s.document->close(); });
    // A file that failed to close cannot be finished later: the document ends either way.
    s.document.reset();
    return r;
}

bool pdfDocumentOpen() {
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    return s.document != nullptr;
}

} // namespace qx::dox

using namespace qx::dox;

extern "C" int DOXC_submodeset(int32_t code, const void* record) {
    if (!record) {
        return DOX_ERR_ARGUMENT;
    }
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.document || s.document->pageCount() > 0) {
        return DOX_ERR_STATE;
    }
    PdfOptions options = s.document->options();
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
    s.document->setOptions(options);
    return DOX_OK;
}

extern "C" int DOXC_spmake(const DOXPAGE* page, const DOXAREA* area) {
    if (!page || !area) {
        return DOX_ERR_ARGUMENT;
    }
    PdfSession& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.document) {
        return DOX_ERR_STATE;
    }
    PdfPageImage image;
    if (!pageArea(*page, *area, image)) {
        return DOX_ERR_IMAGE;
    }
    return guarded([&] {
        if (!s.withText) {
            return s.document->addPage(image);
        }
        return s.document->addPage(
            image, [&](std::vector<RecognizedWord>& words) { return s.recognizer.recognize(image, words); });
    });
}
