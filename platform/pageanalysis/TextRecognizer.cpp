/*
 * Reads the words of one page with Tesseract and hands them back with their pixel boxes. An engine
 * has to be loaded before it recognises; afterwards it serves page after page, since each run
 * clears the page's results and keeps the language data. A failed load leaves no engine behind, so
 * recognition then answers a state error.
 */
#include "platform/pageanalysis/TextRecognizer.h"

#include "platform/pageanalysis/dovlib2.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstring>

namespace qx::dox {

std::mutex& engineSetupMutex() {
    static std::mutex m;
    return m;
}

// Defined here because the header only declares TessBaseAPI, and unique_ptr needs the full type to
// delete it.
TextRecognizer::TextRecognizer() = default;
TextRecognizer::~TextRecognizer() = default;

bool TextRecognizer::isLoaded(const std::vector<std::string>& languages, const std::string& folder) const {
    // The order of the languages counts: "jpn", "eng" does not match a load of "eng", "jpn".
    return api_ && languages_ == languages && folder_ == folder;
}

int TextRecognizer::load(const std::vector<std::string>& languages, const std::string& folder) {
    // Dropped before the new load, so that two sets of language data are not held at once.
    api_.reset();
    languages_.clear();
    std::string joined;
    for (const std::string& l : languages) {
        // "jpn" and "eng" become "jpn+eng", the form Init takes.
        joined += (joined.empty() ? "" : "+") + l;
    }
    std::lock_guard setup(engineSetupMutex());
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Its progress notes are no business of the scanning application.  The
    // setting is the process's: set once, not under running engines.
    static bool quiet = false;
    // The setup mutex held here guards this flag too. A refused setting leaves it false, and the
    // next load tries again.
    if (!quiet) {
        quiet = api->SetVariable("debug_file", "/dev/null");
    }
    if (languages.empty() ||
        api->Init(folder.empty() ? nullptr : folder.c_str(), joined.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        return DOX_ERR_LOAD_MODULE;
    }
    // Tesseract goes on without a second language that fails to load; the
    // text layer would silently miss it.
    std::vector<std::string> loaded;
    api->GetLoadedLanguagesAsVector(&loaded);
    for (const std::string& l : languages) {
        if (std::find(loaded.begin(), loaded.end(), l) == loaded.end()) {
            return DOX_ERR_LOAD_MODULE;
        }
    }
    // Kept only once every language is confirmed; the early returns above destroy the local
    // engine.
    api_ = std::move(api);
    languages_ = languages;
    folder_ = folder;
    return DOX_OK;
}

int TextRecognizer::recognize(const PdfPageImage& page, std::vector<RecognizedWord>& words,
                              const std::atomic<bool>* cancel) {
    words.clear();
    if (!api_) {
        return DOX_ERR_STATE;
    }
    PIX* pix = nullptr;
    if (page.imageType == DOX_IMAGE_BILEVEL) {
        // Leptonica's bilevel rows are 1 for black, like ours, in host-order words.
        pix = pixCreate(page.width, page.height, 1);
        if (!pix) {
            return DOX_ERR_MEMORY;
        }
        l_uint32* data = pixGetData(pix);
        const int wpl = pixGetWpl(pix);
        // Copied row by row because the strides differ: 2480 pixels are 310 bytes, while Leptonica
        // pads the row to 78 words, 312 bytes.
        const size_t rowBytes = (size_t(page.width) + 7) / 8;
        for (int32_t y = 0; y < page.height; ++y) {
            std::memcpy(data + size_t(y) * size_t(wpl), page.pixels + size_t(y) * size_t(page.lineBytes),
                        rowBytes);
        }
        // On a little-endian machine the bytes 80 00 00 00 read as 0x00000080; the swap makes that
        // 0x80000000, with the leftmost pixel in the top bit. The pad bits are cleared after it,
        // as they are counted in swapped words.
        pixEndianByteSwap(pix);
        pixSetPadBits(pix, 0);
        api_->SetImage(pix);
    } else {
        api_->SetImage(page.pixels, page.width, page.height, page.imageType == DOX_IMAGE_RGB ? 3 : 1,
                       page.lineBytes);
    }
    api_->SetSourceResolution(page.xResolution);
    int result = DOX_OK;
    // Without a deadline the monitor only asks for the cancel between words.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(cancel);
    monitor.cancel = [](void* flag, int) { return flag && static_cast<std::atomic<bool>*>(flag)->load(); };
    // The second test catches a cancel that came too late for the monitor, so a cancelled page
    // never yields words.
    if (api_->Recognize(cancel ? &monitor : nullptr) != 0 || (cancel && cancel->load())) {
        result = DOX_ERR_ENGINE;
    } else if (std::unique_ptr<tesseract::ResultIterator> it{api_->GetIterator()}) {
        do {
            // In a do-while loop, continue still runs Next, so a skipped word cannot stall the
            // loop.
            if (it->Empty(tesseract::RIL_WORD)) {
                continue;
            }
            std::unique_ptr<char[]> text{it->GetUTF8Text(tesseract::RIL_WORD)};
            RecognizedWord w;
            if (!text || !it->BoundingBox(tesseract::RIL_WORD, &w.left, &w.top, &w.right, &w.bottom)) {
                continue;
            }
            w.text = text.get();
            if (w.text.find_first_not_of(" \t\r\n") != std::string::npos) {
                words.push_back(std::move(w));
            }
        } while (it->Next(tesseract::RIL_WORD));
    }
    api_->Clear();
    // SetImage leaves this reference with the caller, so it is released here.
    if (pix) {
        pixDestroy(&pix);
    }
    return result;
}

} // namespace qx::dox
