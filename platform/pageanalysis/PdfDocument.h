// A PDF file written as its pages arrive: each page's image, text and page
// objects go to the file when the page is added; the page tree, the font,
// the PDF/A metadata, the cross-reference table and the trailer when it is
// closed.  Only the page being added is held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qx::dox {

// The pixels of one page (or of the part of it that is written).
struct PdfPageImage {
    const uint8_t* pixels = nullptr; // first row; bilevel 1 for black, colour B, G, R
    int32_t lineBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    int32_t imageType = 0; // DOX_IMAGE_*
};

// A recognised word and its box in pixels from the page's top left corner.
struct RecognizedWord {
    std::string text; // UTF-8
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct PdfOptions {
    bool pdfA = false;
    int32_t quality = 75;
    bool highCompression = false;
};

// A page with its images coded, ready to be written in its place.
struct PdfCodedPage {
    struct Image {
        int32_t top = 0; // first row and rows of the page it draws
        int32_t rows = 0;
        std::string dictionary;
        std::vector<uint8_t> data;
    };
    int32_t width = 0; // pixels
    int32_t height = 0;
    double widthPt = 0.0; // user units
    double heightPt = 0.0;
    double unit = 1.0; // /UserUnit
    std::vector<Image> images;
};

class PdfDocument {
public:
    // The cross-reference table gives each object's offset in ten digits.
    static constexpr uint64_t kLargestOffset = 9999999999;

    // Past `largestOffset` bytes no object is written and the document
    // fails (tests give a small one).
    explicit PdfDocument(uint64_t largestOffset = kLargestOffset) : largestOffset_(largestOffset) {}
    // An unfinished file is removed.
    ~PdfDocument() { abandon(); }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Writes to a new file beside `path` (never through a symbolic link);
    // it takes the name `path` only when it is closed complete.
    int open(const std::string& path);
    // Before the first page.
    void setOptions(const PdfOptions& options) { options_ = options; }
    const PdfOptions& options() const { return options_; }
    // The words of the page's text layer, or a DOX_ error.
    using WordSource = std::function<int(std::vector<RecognizedWord>& words)>;
    // `recognize` (none for a page without text) runs beside the image
    // coding; a page whose words fail is not added.
    int addPage(const PdfPageImage& page, const WordSource& recognize = {});
    // The two halves of addPage, for pages coded and recognised elsewhere:
    // the coding reads only the pixels and the options, from any thread.
    static int codePage(const PdfPageImage& page, const PdfOptions& options, PdfCodedPage& out);
    int writePage(const PdfCodedPage& page, const std::vector<RecognizedWord>& words);
    // Finishes the file; DOX_ERR_FILE when any write failed or the file grew
    // past what its cross-reference table can address.
    int close();
    // Ends the document unfinished: its file goes, nothing takes the name.
    void abandon();
    size_t pageCount() const { return pages_.size(); }

private:
    int32_t newObject();
    void put(const void* data, size_t size);
    void put(const std::string& text) { put(text.data(), text.size()); }
    // Records the object's offset; false (and the document failed) past the largest.
    bool startObject(int32_t number);
    void writeObject(int32_t number, const std::string& body);
    void writeStream(int32_t number, const std::string& dictionary, const void* data, size_t size);
    void writeFont();
    void writeTrailer(int32_t catalog, int32_t info);

    std::FILE* file_ = nullptr;
    std::string path_;     // the name the finished file takes
    std::string partPath_; // the file while it is written
    uint64_t largestOffset_ = kLargestOffset;
    uint64_t written_ = 0;
    bool failed_ = false;
    PdfOptions options_;
    std::vector<uint64_t> offsets_{0}; // by object number; object 0 heads the free list
    std::vector<int32_t> pages_;
    int32_t pageTree_ = 0;
    int32_t font_ = 0; // reserved when the first page with text arrives
    std::array<uint8_t, 16> id_{};
    std::string pdfDate_; // D:YYYYMMDDHHmmSSZ
    std::string xmpDate_; // YYYY-MM-DDTHH:mm:SSZ
};

// Numbers as PDF writes them, whatever the process's locale.
void appendNumber(std::string& out, double value);
std::string number(double value);

} // namespace qx::dox
