/*
 * Takes scanned pages to the output files by two routes that meet in writeImageFileByIndex().
 * During a scan addImgInfo() queues pages for a single background thread; otherwise readImgFiles()
 * later writes them all on its caller's thread. Each page is loaded, adapted to the format,
 * written and listed, after which progress and the application state are reported. The queue, the
 * stop flag and the count of pages in writing are guarded by queueLock_, and a cancel flag in the
 * page list makes the thread pass over pages after a failure. Pages of a multi-page file must
 * arrive in ascending order.
 */
#include "app/controller/output/PageWriterDispatch.h"

#include "app/controller/output/ImageEncoders.h"
#include "app/foundation/AppState.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cstdio>

namespace pgw {

using qx::foundation::FormatArgument;
using qx::foundation::FormatText;

namespace {

// PDF and TIFF keep several pages in a file: a page starts one at each unit
// of the split, or only as the first page.
bool startsNewFile(const OutputModel& out, int32_t index) {
    // Has to agree with the same sum in writeToTIFF(), which decides again whether the page starts
    // a file. With 2 pages a file, indexes 0, 2 and 4 start one.
    bool split = false;
    int32_t perFile = 1;
    if (out.fileFormatType == kFormatPDF) {
        split = out.fileOp_MultiType_PDF != 0;
        perFile = std::max(1, out.multiPageNum_PDF);
    } else if (out.fileFormatType == kFormatTIFF) {
        split = out.fileOp_MultiType_TIFF != 0;
        perFile = std::max(1, out.multiPageNum_TIFF);
    } else {
        return true;
    }
    return split ? index % perFile == 0 : index == 0;
}

std::string localized(const char* key) {
    auto l = Localization::main();
    // Without a localization the key itself is shown.
    return l ? l->localizedString(key) : std::string(key);
}

// Follow-ups of a failure must not end the writer thread.
template <class Fn> void quietly(Fn fn) {
    // Swallows whatever fn throws. Callers wrap each follow-up separately, so one that fails does
    // not keep the next from running.
    try {
        fn();
    } catch (...) {
    }
}

} // namespace

PageWriterDispatch::PageWriterDispatch(PageWriterHost& host, RunningJobSlot& job, ScannedPageList& pages,
                                       WrittenFileList& files, OutputFileWriters& writers)
    : host_(host), job_(job), pages_(pages), files_(files), writers_(writers) {}

// Pages still queued are written before this returns, since the loop leaves only on an empty
// queue. The lock is released before the join; the writer needs it to see the flag and would
// otherwise never end.
PageWriterDispatch::~PageWriterDispatch() {
    {
        std::lock_guard lock(queueLock_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    if (writer_.joinable()) {
        writer_.join();
    }
}

// Reads live state, so the answer can change between two calls for the same page as the scan moves
// on.
bool PageWriterDispatch::isWritingWhileScanning() const {
    auto j = job();
    int32_t state = host_.appState();
    return j && !j->isImageProcess && !host_.isErrInFinalOutput() && state >= kAppStateScanReady &&
           state <= kAppStateScanEnded;
}

int32_t PageWriterDispatch::addImgInfo(std::shared_ptr<ImageInfoModel> page) {
    int32_t index = pages_.addImgInfo(page);
    if (index < 0) {
        return -1;
    }
    auto j = job();
    // A queued page is previewed after it has been written, by displayPreviewByJobScan(). A page
    // that is not queued is previewed at once, and its file is left to a later pass.
    if (j && !j->isImageProcess && !host_.isErrInFinalOutput()) {
        readImgFileForJobScn({index, page});
    } else {
        host_.displayOfPreview(index, page);
    }
    return index;
}

void PageWriterDispatch::readImgFileForJobScn(const PageParam& param) {
    // Raised before the page is visible to the writer, which lowers it again in writeQueuedPage();
    // the other way round it could drop below zero.
    pages_.upReadImgFileForJobScnCount();
    {
        std::lock_guard lock(queueLock_);
        queued_.emplace(param.index, param);
        // The thread starts with the first page. Testing under the lock keeps two callers from
        // both starting one.
        if (!writer_.joinable()) {
            writer_ = std::thread([this] { writerLoop(); });
        }
    }
    // The writer and waitForQueuedPages() share this condition, so waking just one waiter could
    // wake the wrong one.
    queueChanged_.notify_all();
}

void PageWriterDispatch::waitForQueuedPages() {
    std::unique_lock lock(queueLock_);
    // An empty queue is not enough, because a page leaves it before it is written. Called from
    // within a write this would wait for ever, as inWrite_ is then 1.
    queueChanged_.wait(lock, [this] { return queued_.empty() && inWrite_ == 0; });
}

void PageWriterDispatch::writerLoop() {
    std::unique_lock lock(queueLock_);
    while (true) {
        queueChanged_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        // The queue is tested rather than the stop flag, so a stop with pages waiting still writes
        // them.
        if (queued_.empty()) {
            return; // stopping, with every page written
        }
        // Lowest index first: pages reach the multi-page writers in page order.
        PageParam param = queued_.begin()->second;
        queued_.erase(queued_.begin());
        // Counted under the same hold of the lock as the removal, so no waiter sees an empty queue
        // with nothing in writing.
        ++inWrite_;
        // Released for the slow part, so that the scan can go on queueing pages.
        lock.unlock();
        writeQueuedPage(param);
        lock.lock();
        --inWrite_;
        queueChanged_.notify_all();
    }
}

// Handles the failures of a page here, since an exception leaving the thread would end the
// process.
void PageWriterDispatch::writeQueuedPage(const PageParam& param) {
    {
        std::lock_guard write(readWriteFileLock_);
        try {
            // After a cancel the remaining pages still come through, unwritten, so that their
            // counts are taken down.
            if (!pages_.isWriteFileCancel()) {
                if (param.index < 0) {
                    fail("Err_UnknownError");
                }
                // Never marked as last: during a scan the end is found by isFinScanAndWritedFile()
                // instead.
                writeImageFileByIndex(param.index, false, std::nullopt, param);
            }
        } catch (...) {
            std::exception_ptr error = std::current_exception();
            // Set before the slower follow-ups. exeWriteImgFiles() sets it as well, but a page
            // that fails while loading never gets there.
            pages_.setIsWriteFileCancel(true);
            quietly([&] { host_.cancelDriver(); });
            if (param.index >= 0) {
                // The failed page and every later one go; -1 for the first page keeps none.
                quietly([&] { host_.waitToFinishScan(); });
                quietly([&] { host_.removeImgInfoByIndexOver(param.index - 1); });
            }
            if (!host_.isMainTopState()) {
                quietly([&] { host_.showErrorPanel(error); });
                quietly([&] { sendAppStateByErr(); });
            }
        }
    }
    // Reached whether the page was written, passed over or failed, which balances the count raised
    // when it was queued.
    pages_.downReadImgFileForJobScnCount();
}

void PageWriterDispatch::readImgFiles() {
    try {
        int32_t n = pages_.countOfImgInfoDict();
        if (n == 0) {
            // Nothing to write still moves the job on, or it would wait for ever.
            sendAppState();
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            // Of 3 pages, just index 2 carries the last-page flag that moves the job on. An error
            // leaves the loop, so later pages are not tried.
            writeImageFileByIndex(i, i == n - 1, std::nullopt, std::nullopt);
        }
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        quietly([&] { host_.showErrorPanel(error); });
        quietly([&] { sendAppStateByErr(); });
    }
}

void PageWriterDispatch::writeImageFileByIndex(int32_t index, bool isLastIndex,
                                               const std::optional<std::string>& remakePath,
                                               const std::optional<PageParam>& param) {
    auto out = curOutputModelOfJobModel(job().get());
    if (!out) {
        fail("Err_UnknownError");
    }
    PageGeometry geometry;
    ImageRep rep = imageRepByIndex(index, &geometry);
    // For TIFF this pairs with the relabelling in writeToTIFF(): inverted bits under the opposite
    // label show the same picture. Dropping one of the two would give a negative.
    reversalImageBW(rep, geometry.bpp, geometry.width, geometry.height, out->fileFormatType);
    conversionRGBToBGRImage(rep, geometry.bpp, geometry.width, geometry.height, out->fileFormatType);
    exeWriteImgFiles(index, rep, geometry, isLastIndex, remakePath, param);
}

int32_t PageWriterDispatch::bytesPerRowByImgSetting(int32_t bpp, int32_t width) {
    // Rows end on a whole byte without further padding: 100 pixels take 300 bytes at 24 bits, and
    // (100 + 7) / 8 = 13 bytes when bilevel.
    return bpp >= 8 ? bpp / 8 * width : (width + 7) / 8;
}

ImageRep PageWriterDispatch::imageRepByIndex(int32_t index, PageGeometry* geometry) {
    *geometry = {};
    if (index < 0) {
        fail("Err_UnknownError");
    }
    auto page = pages_.imgInfoAtIndex(index);
    if (!page) {
        fail("Err_UnknownError");
    }
    // An edited page wins over the raw scan, which is then not opened.
    if (auto edited = page->imgInfo_DstImagePath.get(); edited && KD_Func::isExistsFile(*edited)) {
        auto rep = ImageEncoders::decodeTIFF(*edited);
        if (!rep) {
            fail("Err_MemFullError");
        }
        // The decoded pixels give the size: the file's size in points is its own resolution's.
        *geometry = {rep->bitsPerPixel(), rep->pixelsWide, rep->pixelsHigh, page->imgInfo_XRes,
                     page->imgInfo_YRes};
        return std::move(*rep);
    }
    *geometry = {page->imgInfo_bpp, page->imgInfo_Width, page->imgInfo_Height, page->imgInfo_XRes,
                 page->imgInfo_YRes};
    auto raw = page->imgInfo_TmpImagePath.get();
    if (!raw || !KD_Func::isExistsFile(*raw)) {
        fail(ErrorKey::kSilent);
    }
    int32_t bpp = geometry->bpp;
    int32_t bytesPerRow = bytesPerRowByImgSetting(bpp, geometry->width);
    // Any depth below 8 is stored as one bit per pixel, in step with the row length computed
    // above.
    auto rep = ImageRep::make(geometry->width, geometry->height, bpp < 8 ? 1 : bpp, bytesPerRow);
    if (!rep) {
        fail("Err_MemFullError");
    }
    FILE* fp = fopen(raw->c_str(), "rb");
    if (!fp) {
        fail("Err_FileDecodeFailed");
    }
    // The raw file has no header, just rows: 100 x 50 pixels at 24 bits must give 15000 bytes.
    // Bytes beyond that are not read.
    size_t wanted = rep->pixels.size();
    size_t got = fread(rep->pixels.data(), 1, wanted, fp);
    // Closed before the length test, because fail() would skip it.
    fclose(fp);
    // A short raw file (the disk filled up while scanning) would become a page with missing rows.
    if (got != wanted) {
        fail("Err_FileDecodeFailed");
    }
    return std::move(*rep);
}

void PageWriterDispatch::reversalImageBW(ImageRep& rep, int32_t bpp, int32_t, int32_t height,
                                         int32_t fileFormatType) {
    if ((fileFormatType != kFormatPDF && fileFormatType != kFormatTIFF) || bpp >= 8) {
        return;
    }
    // Bounded by the buffer in case the height says more than it holds; a negative height counts
    // as 0. Whole bytes are flipped, so the unused bits at a row's end turn too.
    size_t bytes = std::min(rep.pixels.size(), size_t(rep.bytesPerRow) * size_t(std::max(height, 0)));
    for (size_t i = 0; i < bytes; ++i) {
        rep.pixels[i] = static_cast<uint8_t>(~rep.pixels[i]);
    }
}

void PageWriterDispatch::conversionRGBToBGRImage(ImageRep& rep, int32_t bpp, int32_t width, int32_t height,
                                                 int32_t fileFormatType) {
    if (fileFormatType != kFormatPDF || bpp != 24) {
        return;
    }
    int32_t rows = std::min(height, rep.pixelsHigh);
    int32_t cols = std::min(width, rep.pixelsWide);
    for (int32_t y = 0; y < rows; ++y) {
        // Starts afresh from the row length, so padding after the last pixel is never taken for
        // colour. Bytes 10 20 30 become 30 20 10.
        uint8_t* p = rep.row(y);
        for (int32_t x = 0; x < cols; ++x, p += 3) {
            std::swap(p[0], p[2]);
        }
    }
}

void PageWriterDispatch::exeWriteImgFiles(int32_t index, ImageRep& rep, const PageGeometry& g,
                                          bool isLastIndex, const std::optional<std::string>& remakePath,
                                          const std::optional<PageParam>& param) {
    // Also keeps a zero resolution away from the divisions below.
    if (rep.pixels.empty() || g.bpp == 0 || g.width == 0 || g.height == 0 || g.xRes == 0.0f ||
        g.yRes == 0.0f) {
        return;
    }
    // Declared outside the try so that the handler can delete a half-finished file.
    std::optional<std::string> newPath;
    try {
        auto out = curOutputModelOfJobModel(job().get());
        if (!out) {
            fail("Err_UnknownError");
        }
        // Makes the page's own resolution the one written, replacing any size an edited file
        // brought along: 2480 pixels at 300 dpi become 595.2 points.
        rep.setSize(g.width / (g.xRes / 72.0), g.height / (g.yRes / 72.0));
        const int32_t format = out->fileFormatType;
        const bool startsFile = startsNewFile(*out, index);

        auto folder = out->tmpDirForSendPlugin.get();
        if (!folder || !KD_Func::isDirectory(*folder)) {
            folder = files_.remakeTmpDirForSendPlugin();
            if (!folder || !KD_Func::isDirectory(*folder)) {
                folder = KD_Func::defaultPictureFolder();
            }
        }
        bool folderUsable = folder && KD_Func::isDirectory(*folder);
        // An existing remake path needs no folder. Without a remake path the folder is certain to
        // be usable from here on, which the dereference below relies on.
        if (!folderUsable && !(remakePath && KD_Func::isExistsFile(*remakePath))) {
            fail("Err_NotFoundFile");
        }
        // Stays empty for a page that is appended to an existing file.
        std::optional<std::string> writerPath;
        if (remakePath) {
            writerPath = remakePath;
        } else if (startsFile) {
            newPath = WrittenFileList::finalPathInFolder(*folder, PgwUtilsMethod::uuidString() + "." +
                                                                      fileExtensionOfFormat(format));
            if (!newPath) {
                fail("Err_MakeFileNameFailed");
            }
            writerPath = newPath;
        }

        bool written = false;
        if (format == kFormatTIFF) {
            written = writers_.writeToTIFF(&rep, g.bpp, writerPath, index, isLastIndex);
        } else if (format == kFormatPDF) {
            // With no PDF writer set this is false and ends in the error below.
            written = pdfWriter_ && pdfWriter_(rep, g, writerPath, index, isLastIndex);
        } else {
            if (!writerPath) {
                fail("Err_MakeFileNameFailed");
            }
            written = format == kFormatJPEG ? writers_.writeToJPEG(rep, *writerPath, index)
                                            : writers_.writeToPNG(rep, *writerPath, index);
        }
        if (!written) {
            fail("Err_UnknownError");
        }
        // Listed only once written, and before the next page, which may look the file up to append
        // to it. A remake path is not added.
        if (newPath) {
            files_.addWriteFilePath(*newPath);
        }
        displayPreviewByJobScan(param);
        if (host_.appState() >= kAppStateOutputStart) {
            std::string text =
                FormatText(localized("FixState_Exe_SaveFile"),
                           std::vector<FormatArgument>{int64_t(index) + 1, int64_t(host_.preImageCount())});
            host_.setStateInfoStrForProcWin(text, "");
        }
        if (isLastIndex) {
            // Here the caller knows the last page. While scanning, the page list is asked whether
            // the scan has ended and this page completes the writing.
            sendAppState();
        } else if (isWritingWhileScanning() && pages_.isFinScanAndWritedFile(false, index)) {
            sendAppState();
        }
    } catch (...) {
        // Comes before the wait, so pages that arrive meanwhile are not written.
        pages_.setIsWriteFileCancel(true);
        if (isWritingWhileScanning()) {
            quietly([&] { host_.waitToFinishScan(); });
            if (newPath) {
                KD_Func::isRemoveFile(*newPath);
            }
        }
        // Passed on to writeQueuedPage() or readImgFiles(), which report it.
        throw;
    }
}

void PageWriterDispatch::displayPreviewByJobScan(const std::optional<PageParam>& param) {
    // Pages from readImgFiles() carry no param and so are not previewed again.
    if (param && isWritingWhileScanning()) {
        host_.displayOfPreview(param->index, param->page);
    }
}

void PageWriterDispatch::sendAppState() {
    auto j = job();
    bool editing = j && j->isImageProcess;
    if (editing || host_.isErrInFinalOutput() || host_.appState() >= kAppStateOutputStart) {
        host_.setAppStateNum(kAppStateHandOff);
        return;
    }
    host_.waitToFinishScan();
    // The state is read after the wait, as it may have moved on by then; the maximum keeps it from
    // going backwards.
    host_.setAppStateNum(std::max<int32_t>(host_.appState(), kAppStateScanFinished));
}

// Does not wait for the scan, unlike sendAppState(); a queued page's failure has already waited
// before this is called.
void PageWriterDispatch::sendAppStateByErr() {
    auto j = job();
    bool editing = j && j->isImageProcess;
    bool output = editing || host_.isErrInFinalOutput() || host_.appState() > kAppStateScanEnded;
    host_.setAppStateNum(output ? kAppStateOutputWriteError : kAppStateScanEnded);
}

} // namespace pgw
