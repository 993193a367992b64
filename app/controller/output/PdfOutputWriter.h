// The PDF writer of the page dispatch: opens a file through the PDF library
// on the first page of a file, hands every page over as a raw bitmap and
// closes the file on its last page.  With a text layer the library takes a
// page and recognises it while the next ones arrive, so recognition keeps
// pace with the scan.  Compression, the recognised text
// layer and PDF/A are chosen when a file is opened.  The library holds one
// document at a time, so at most one PDF is open across the job's outputs.
// Failures throw an ErrorKey.
#pragma once

#include "app/controller/output/PageWriterDispatch.h"
#include "app/controller/output/WrittenFileList.h"
#include "platform/pageanalysis/dovlib2.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace pgw {

// The five calls of the PDF library; tests put a recording fake in its place.
class PdfLibrary {
public:
    virtual ~PdfLibrary() = default;
    virtual int32_t exmodeset(int32_t compression, int32_t mode, int32_t extra) = 0;
    virtual int32_t exopen(const std::string& path, int32_t withText, int32_t flags) = 0;
    virtual int32_t submodeset(int32_t code, const void* record) = 0;
    virtual int32_t spmake(const DOXPAGE& image, const DOXAREA& area) = 0;
    virtual int32_t exclose(int32_t flags) = 0;

    // The page-analysis library's PDF calls.
    static PdfLibrary& pageAnalysis();
};

class PdfOutputWriter {
public:
    struct Recognition {
        int32_t mode;
        int32_t extra;
    };

    // A discarded file leaves `files`, when given.
    PdfOutputWriter(PageWriterHost& host, RunningJobSlot& job,
                    PdfLibrary& library = PdfLibrary::pageAnalysis(), WrittenFileList* files = nullptr)
        : host_(host), job_(job), library_(library), files_(files) {}

    // `path` is the new file's when the page starts one, else none.  The
    // pixels go over as they stand: bilevel 1 for black, colour B, G, R.
    bool writeToPDF(ImageRep& rep, int32_t bpp, int32_t width, int32_t height, float xRes, float yRes,
                    const std::optional<std::string>& path, int32_t index, bool isLastIndex);
    // 0 when no PDF is open or it closed; otherwise the library's result,
    // and the PDF counts as still open.
    int32_t closePDF();
    // Finishes a PDF that the writers of a scan left open, when the current
    // output is a PDF one.
    void checkClosePDF();
    // Ends an open PDF at once and keeps no file of it (the scan was
    // cancelled): its recognition stops, even while a page write waits for
    // the engines or a close waits for the recognition; a file that a close
    // finished before the discard reached it is removed.  The file leaves
    // the written-file list.  Never waits for the page being written.
    void cancelPDF();
    bool isOpenPDF() const { return isOpenPDF_; }
    void setIsOpenPDF(bool open) { isOpenPDF_ = open; }

    // The writer in the dispatch's slot.
    PageWriterDispatch::PdfWriter dispatchSlot();

    static int32_t pdfQuality(int32_t compRate);
    static Recognition recognitionFor(bool isAddOCR, int32_t ocrLangType);
    static int32_t colourType(int32_t bpp);

private:
    int32_t closeOpenDocument();

    PageWriterHost& host_;
    RunningJobSlot& job_;
    PdfLibrary& library_;
    WrittenFileList* files_;
    std::recursive_mutex mutex_;
    // Whether a PDF is open and its file, taken together by a close or a
    // cancel, whichever ends the document first.
    std::mutex openLock_;
    std::atomic<bool> isOpenPDF_{false};
    std::string openPath_;
};

} // namespace pgw
