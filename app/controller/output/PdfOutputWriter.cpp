#include "app/controller/output/PdfOutputWriter.h"

#include "app/foundation/AppState.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Func.h"

#include <algorithm>

namespace pgw {

namespace {

constexpr int32_t kLoadModuleFailed = -1004;

struct QualityStep {
    int32_t compRate;
    int32_t quality;
};
// compRate_PDF step -> JPEG quality; any other step 1.
constexpr QualityStep kQualitySteps[] = {{1, 100}, {2, 75}, {3, 50}, {4, 25}};
constexpr int32_t kOtherQuality = 1;

// fileOp_OCRLangType -> recognition mode and extra code, by index.
constexpr PdfOutputWriter::Recognition kRecognition[] = {
    {3, 0},   // Japanese and English
    {1, 0},   // Japanese
    {2, 0},   // English
    {64, 0},  // Spanish
    {8, 0},   // French
    {32, 0},  // German
    {16, 0},  // Italian
    {128, 0}, // Dutch
    {4, 0},   // simplified Chinese
    {4, 256}, // traditional Chinese
    {256, 0}, // Portuguese
    {8, 3},   // Russian
    {8192, 5} // Turkish
};
constexpr PdfOutputWriter::Recognition kRecognitionOff = {0, 0};
constexpr PdfOutputWriter::Recognition kRecognitionOther = {2, 0};

constexpr int32_t kCompressionNormal = 0;
constexpr int32_t kCompressionHigh = 2;

class PageAnalysisLibrary final : public PdfLibrary {
public:
    int32_t exmodeset(int32_t compression, int32_t mode, int32_t extra) override {
        return DOXC_exmodeset(compression, mode, extra);
    }
    int32_t exopen(const std::string& path, int32_t withText, int32_t flags) override {
        return DOXC_exopen(path.c_str(), withText, flags);
    }
    int32_t submodeset(int32_t code, const void* record) override { return DOXC_submodeset(code, record); }
    int32_t spmake(const DOXPAGE& image, const DOXAREA& area) override { return DOXC_spmake(&image, &area); }
    int32_t exclose(int32_t flags) override { return DOXC_exclose(flags); }
};

} // namespace

PdfLibrary& PdfLibrary::pageAnalysis() {
    static PageAnalysisLibrary library;
    return library;
}

int32_t PdfOutputWriter::pdfQuality(int32_t compRate) {
    for (const QualityStep& s : kQualitySteps) {
        if (s.compRate == compRate) {
            return s.quality;
        }
    }
    return kOtherQuality;
}

PdfOutputWriter::Recognition PdfOutputWriter::recognitionFor(bool isAddOCR, int32_t ocrLangType) {
    if (!isAddOCR) {
        return kRecognitionOff;
    }
    if (ocrLangType < 0 || size_t(ocrLangType) >= std::size(kRecognition)) {
        return kRecognitionOther;
    }
    return kRecognition[ocrLangType];
}

int32_t PdfOutputWriter::colourType(int32_t bpp) {
    return bpp >= 24 ? DOX_IMAGE_RGB : bpp >= 8 ? DOX_IMAGE_GRAY : DOX_IMAGE_BILEVEL;
}

bool PdfOutputWriter::writeToPDF(ImageRep& rep, int32_t bpp, int32_t width, int32_t height, float xRes,
                                 float yRes, const std::optional<std::string>& path, int32_t index,
                                 bool isLastIndex) {
    std::lock_guard lock(mutex_);
    const std::shared_ptr<OutputModel> out = curOutputModelOfJobModel(job_.get().get());
    if (!out) {
        fail("Err_UnknownError");
    }
    const bool split = out->fileOp_MultiType_PDF != 0;
    const int32_t perFile = std::max(1, out->multiPageNum_PDF);
    const int32_t state = host_.appState();
    const bool scanning = state >= kAppStateScanReady && state <= kAppStateScanEnded;
    // While scanning the last page of the output is not known yet: the file
    // stays open until checkClosePDF.
    bool lastOfFile = !scanning && isLastIndex;
    if (split && (index / perFile) * perFile + perFile - 1 == index) {
        lastOfFile = true;
    }
    const bool startsFile = split ? index % perFile == 0 : index == 0;
    const int32_t quality = pdfQuality(out->compRate_PDF);
    const Recognition recognition = recognitionFor(out->isAddOCR, out->fileOp_OCRLangType);

    if (startsFile) {
        int32_t r = library_.exmodeset(out->fileOp_CompType != 0 ? kCompressionHigh : kCompressionNormal,
                                       recognition.mode, recognition.extra);
        if (r < 0) {
            fail(r == kLoadModuleFailed ? "Err_LoadModuleFailed" : "Err_PDFInitFault");
        }
        if (!path) {
            fail("Err_FileCreateFailed");
        }
        r = library_.exopen(*path, out->isAddOCR ? 1 : 0, 0);
        if (r < 0) {
            fail("Err_FileCreateFailed");
        }
        // A positive answer is a warning: the library has the file open all
        // the same, so it must be closed like any other.
        {
            std::lock_guard open(openLock_);
            openPath_ = *path;
            setIsOpenPDF(true);
        }
        const DOXFORMATMODE format{1, 16, out->isPDFA ? DOX_PDF_A : DOX_PDF_PLAIN, {}};
        if (library_.submodeset(DOX_SUB_FORMAT, &format) != 0) {
            fail("Err_PDFInitFault");
        }
        const DOXQUALITYMODE qualityMode{1, 8, quality};
        if (library_.submodeset(DOX_SUB_QUALITY, &qualityMode) != 0) {
            fail("Err_PDFInitFault");
        }
    }

    // Every row goes over: the library draws pages beyond a reader's page
    // limit in larger units instead of cutting them.
    const bool fits = width > 0 && height > 0 && rep.bytesPerRow > 0 &&
                      rep.pixels.size() >= size_t(rep.bytesPerRow) * size_t(height);
    const DOXPAGE image{rep.pixels.data(), rep.bytesPerRow, width, height, int32_t(xRes),
                        int32_t(yRes),     colourType(bpp), 0,     0};
    const DOXAREA area{0, 0, width, height};
    if (!fits || library_.spmake(image, area) < 0) {
        // A page refused because the scan was cancelled meanwhile is no error to show.
        if (!isOpenPDF()) {
            fail(ErrorKey::kSilent);
        }
        closeOpenDocument();
        fail("Err_FileWriteFailed");
    }
    // Any answer but 0 is a failed close, a positive one too; unless a
    // cancel discarded the document meanwhile.
    if (lastOfFile && closeOpenDocument() != 0) {
        fail(isOpenPDF() ? "Err_PDFNotOpen" : ErrorKey::kSilent);
    }
    return true;
}

int32_t PdfOutputWriter::closeOpenDocument() {
    if (!isOpenPDF()) {
        return 0;
    }
    const int32_t r = library_.exclose(0);
    if (r == 0) {
        // A cancel that took the document meanwhile keeps the path: the
        // file it finds finished is its to remove.
        std::lock_guard open(openLock_);
        if (isOpenPDF()) {
            setIsOpenPDF(false);
            openPath_.clear();
        }
    }
    return r;
}

int32_t PdfOutputWriter::closePDF() {
    std::lock_guard lock(mutex_);
    return closeOpenDocument();
}

void PdfOutputWriter::cancelPDF() {
    // Without the writer's lock: the page being written may be waiting for
    // the engines, and the discard is what releases it.
    std::string path;
    {
        std::lock_guard open(openLock_);
        if (!isOpenPDF_.exchange(false)) {
            return;
        }
        path.swap(openPath_);
    }
    // Anything but a discard that won means a close finished the file first.
    if (library_.exclose(DOX_CLOSE_DISCARD) != DOX_OK && !path.empty() && KD_Func::isExistsFile(path)) {
        KD_Func::isRemoveFile(path);
    }
    if (files_ && !path.empty()) {
        files_->discardWriteFilePath(path);
    }
}

void PdfOutputWriter::checkClosePDF() {
    const std::shared_ptr<OutputModel> out = curOutputModelOfJobModel(job_.get().get());
    if (out && out->fileFormatType == kFormatPDF) {
        closePDF();
    }
}

PageWriterDispatch::PdfWriter PdfOutputWriter::dispatchSlot() {
    return [this](ImageRep& rep, const PageGeometry& g, const std::optional<std::string>& path, int32_t index,
                  bool isLastIndex) {
        return writeToPDF(rep, g.bpp, g.width, g.height, g.xRes, g.yRes, path, index, isLastIndex);
    };
}

} // namespace pgw
