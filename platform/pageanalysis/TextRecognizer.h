// Recognition of the words of a page for the PDF text layer (Tesseract).
#pragma once

#include "platform/pageanalysis/PdfDocument.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace qx::dox {

// Tesseract keeps some of its settings for the whole process ("debug_file"
// among them): engines are set up one at a time, whichever stage owns them.
std::mutex& engineSetupMutex();

class TextRecognizer {
public:
    TextRecognizer();
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // Loads the recognition data of `languages` ("jpn", "eng" ...) from
    // `folder`, empty for the system's.  DOX_ERR_LOAD_MODULE when the data
    // of any of them is missing or does not load.
    int load(const std::vector<std::string>& languages, const std::string& folder);
    bool isLoaded(const std::vector<std::string>& languages, const std::string& folder) const;
    // The words of the page with their boxes.  A set `cancel` stops the
    // recognition between words: DOX_ERR_ENGINE and no words.
    int recognize(const PdfPageImage& page, std::vector<RecognizedWord>& words,
                  const std::atomic<bool>* cancel = nullptr);

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    std::vector<std::string> languages_;
    std::string folder_;
};

} // namespace qx::dox
