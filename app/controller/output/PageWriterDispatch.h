// Writes the scanned pages of the running job as files of its current
// output: loads a page (its edited file, else its raw page file), prepares
// the pixels for the format, decides whether the page starts a file, names
// it, calls the format's writer and records the file.  While scanning, pages
// are written as they arrive, strictly in page order, by one writer thread;
// in the output phase one thread writes all pages of the output.
#pragma once

#include "app/controller/output/ImageRep.h"
#include "app/controller/output/OutputFileWriters.h"
#include "app/controller/output/ScannedPageList.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pgw {

// What the writers need of the rest of the application.  Everything that
// touches the user interface or the job state runs on the main thread; an
// implementation performs it there and waits.
class PageWriterHost {
public:
    virtual ~PageWriterHost() = default;
    virtual int32_t appState() const = 0;
    virtual bool isErrInFinalOutput() const = 0;
    virtual bool isMainTopState() const = 0;
    virtual void setAppStateNum(int32_t state) = 0;
    // Returns once the device controller has finished the scan.
    virtual void waitToFinishScan() = 0;
    virtual void cancelDriver() = 0;
    virtual void showErrorPanel(std::exception_ptr error) = 0;
    // Keeps the pages up to `index` (the page list's removal) and renews the page browser's items.
    virtual void removeImgInfoByIndexOver(int32_t index) = 0;
    virtual void displayOfPreview(int32_t index, std::shared_ptr<ImageInfoModel> page) = 0;
    virtual void setStateInfoStrForProcWin(const std::string& state, const std::string& info) = 0;
    virtual int32_t preImageCount() const = 0;
};

// One page's geometry as the steps pass it on.
struct PageGeometry {
    int32_t bpp = 0;
    int32_t width = 0;
    int32_t height = 0;
    float xRes = 0.0f;
    float yRes = 0.0f;
};

// The argument of a page written while scanning: its index and record.
struct PageParam {
    int32_t index = -1;
    std::shared_ptr<ImageInfoModel> page;
};

class PageWriterDispatch {
public:
    // The PDF writer's slot: (bitmap, geometry, path of a new file or none,
    // page index, last page) -> success; throws an ErrorKey.
    using PdfWriter =
        std::function<bool(ImageRep& rep, const PageGeometry& geometry,
                           const std::optional<std::string>& path, int32_t index, bool isLastIndex)>;

    PageWriterDispatch(PageWriterHost& host, RunningJobSlot& job, ScannedPageList& pages,
                       WrittenFileList& files, OutputFileWriters& writers);
    ~PageWriterDispatch();
    PageWriterDispatch(const PageWriterDispatch&) = delete;
    PageWriterDispatch& operator=(const PageWriterDispatch&) = delete;

    void setPdfWriter(PdfWriter writer) { pdfWriter_ = std::move(writer); }

    // A page has arrived (main thread): appended to the list, then written
    // at once while the job has no editing step and no output error, else
    // shown in the preview.  Its index, or -1 when it was dropped.
    int32_t addImgInfo(std::shared_ptr<ImageInfoModel> page);
    // Queues one page for writing while scanning; the writer thread takes
    // the queued pages lowest index first.
    void readImgFileForJobScn(const PageParam& param);
    // Returns once no page is queued or being written.
    void waitForQueuedPages();
    // The output phase: every page of the current output, in page order (thread body).
    void readImgFiles();

    void writeImageFileByIndex(int32_t index, bool isLastIndex, const std::optional<std::string>& remakePath,
                               const std::optional<PageParam>& param);
    static int32_t bytesPerRowByImgSetting(int32_t bpp, int32_t width);
    ImageRep imageRepByIndex(int32_t index, PageGeometry* geometry);
    // 1-bit pages for PDF and TIFF: 1 becomes black.
    static void reversalImageBW(ImageRep& rep, int32_t bpp, int32_t width, int32_t height,
                                int32_t fileFormatType);
    // 24-bit pages for PDF: B, G, R.
    static void conversionRGBToBGRImage(ImageRep& rep, int32_t bpp, int32_t width, int32_t height,
                                        int32_t fileFormatType);
    void exeWriteImgFiles(int32_t index, ImageRep& rep, const PageGeometry& geometry, bool isLastIndex,
                          const std::optional<std::string>& remakePath,
                          const std::optional<PageParam>& param);
    void displayPreviewByJobScan(const std::optional<PageParam>& param);
    void sendAppState();
    void sendAppStateByErr();

private:
    void writerLoop();
    void writeQueuedPage(const PageParam& param);
    bool isWritingWhileScanning() const;
    std::shared_ptr<JobModel> job() const { return job_.get(); }

    PageWriterHost& host_;
    RunningJobSlot& job_;
    ScannedPageList& pages_;
    WrittenFileList& files_;
    OutputFileWriters& writers_;
    PdfWriter pdfWriter_;

    std::mutex readWriteFileLock_; // one page write at a time
    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::map<int32_t, PageParam> queued_;
    int32_t inWrite_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace pgw
