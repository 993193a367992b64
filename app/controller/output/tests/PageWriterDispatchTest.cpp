/*
 * Drives the page dispatcher through its two routes and checks the files, errors and state
 * requests that result. While scanning (state 101) pages are queued and written on another thread,
 * so a test waits for the queue before it looks at results; in the output phase (state 201) one
 * call writes the whole page list before it returns. A fake host stands in for the application: it
 * records requests without acting on them, except that page removals are passed on to the real
 * page list. Raw page files and their records are made by the fixture, which also keeps the
 * original pixels for comparison.
 */
#include "ImageFiles.h"
#include "OutputFixture.h"

#include "app/controller/output/PageWriterDispatch.h"
#include "app/foundation/KD_Func.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace pgw::test {
namespace {

// The rest of the application as the writers see it, recording every request.
class FakeHost : public PageWriterHost {
public:
    explicit FakeHost(ScannedPageList& pages) : pages_(pages) {}
    int32_t appState() const override { return state; }
    bool isErrInFinalOutput() const override { return outputError; }
    bool isMainTopState() const override { return state == 0; }
    // The request is recorded but the state is left as it is, so a test that needs another state
    // sets it itself. The lock is needed because the writer thread calls this too.
    void setAppStateNum(int32_t s) override {
        std::lock_guard l(m);
        requested.push_back(s);
    }
    void waitToFinishScan() override { ++waits; }
    void cancelDriver() override { ++cancels; }
    void showErrorPanel(std::exception_ptr e) override {
        std::lock_guard l(m);
        try {
            // An exception_ptr can be inspected only by rethrowing it; anything that is not an
            // ErrorKey is noted as "<other>".
            std::rethrow_exception(e);
        } catch (const ErrorKey& k) {
            errors.push_back(k.name());
        } catch (...) {
            errors.push_back("<other>");
        }
    }
    void removeImgInfoByIndexOver(int32_t index) override {
        removedOver.push_back(index);
        // Pages up to and including the index stay: 4 leaves pages 0 to 4, and -1 leaves none.
        pages_.removeImgInfoByIndexOver(index);
    }
    void displayOfPreview(int32_t index, std::shared_ptr<ImageInfoModel>) override {
        {
            // This lock ends with its block. The mutex is not recursive, so still holding it at
            // the second lock below would hang the thread.
            std::lock_guard l(m);
            previews.push_back(index);
        }
        if (index == holdIndex) {
            std::unique_lock l(m);
            // The predicate makes a release that came before the wait count as well. It also stays
            // true afterwards, so the hold works once per host.
            released.wait(l, [this] { return !holding; });
        }
    }
    void setStateInfoStrForProcWin(const std::string& s, const std::string& info) override {
        std::lock_guard l(m);
        progress.push_back(s + "|" + info);
    }
    int32_t preImageCount() const override { return pageCount; }

    void release() {
        {
            std::lock_guard l(m);
            // The flag changes under the mutex; otherwise the waiter could test it, miss the
            // notification and sleep on.
            holding = false;
        }
        released.notify_all();
    }

    std::atomic<int32_t> state{101};
    bool outputError = false;
    int32_t pageCount = 0;
    // -1 matches no page, so nothing is held unless a test asks for it.
    int32_t holdIndex = -1;
    bool holding = true;
    std::mutex m;
    std::condition_variable released;
    std::vector<int32_t> requested, removedOver, previews;
    std::vector<std::string> errors, progress;
    std::atomic<int> waits{0}, cancels{0};

private:
    ScannedPageList& pages_;
};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" and the extension.
bool isUuidName(const std::string& name, const std::string& ext) {
    // The length is tested first, which keeps substr(36) and the indexing below within the name.
    if (name.size() != 36 + ext.size() || name.substr(36) != ext) {
        return false;
    }
    for (size_t i = 0; i < 36; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // may have.
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

class PageWriterDispatchTest : public OutputTest {
protected:
    void SetUp() override {
        // The base class comes first: it makes the job and the temporary folders that the calls
        // below work with.
        OutputTest::SetUp();
        pages_.initImgInfoArray();
        tmpDir_ = *files_.remakeTmpDirForSendPlugin();
    }
    void TearDown() override {
        fs::remove_all(tmpDir_);
        OutputTest::TearDown();
    }
    // A received page: its raw rows (1 = white for bilevel) in "tmpImg_<n>".
    std::shared_ptr<ImageInfoModel> rawPage(int n, int32_t bpp, int32_t w, int32_t h, float dpi = 300) {
        // The page number seeds the pattern. For 8-bit pages the seeds 0 to 9 shift the values by
        // different amounts, so pages that swap places are noticed.
        ImageRep rep = page(bpp, w, h, dpi, n);
        std::string path = *PgwUtilsMethod::createAndTmpImgFolderPath() + "/tmpImg_" + std::to_string(n);
        writeFile(path, std::string(rep.pixels.begin(), rep.pixels.end()));
        auto p = std::make_shared<ImageInfoModel>();
        p->imgInfo_TmpImagePath.set(path);
        p->imgInfo_bpp = bpp;
        p->imgInfo_Width = w;
        p->imgInfo_Height = h;
        p->imgInfo_XRes = dpi;
        p->imgInfo_YRes = dpi;
        // The file holds bare rows without a header, so size, depth and resolution reach the
        // writer through the record; this copy is what results are compared with.
        raw_[n] = rep.pixels;
        return p;
    }
    std::vector<std::string> written() {
        return files_.cpyWriteFilePathArray().value_or(std::vector<std::string>{});
    }

    // Declaration order matters here: members are destroyed in reverse, so the dispatcher goes
    // before the host and the page list it refers to.
    ScannedPageList pages_{files_};
    FakeHost host_{pages_};
    PageWriterDispatch dispatch_{host_, running_, pages_, files_, writers_};
    std::string tmpDir_;
    std::map<int, std::vector<uint8_t>> raw_;
};

TEST_F(PageWriterDispatchTest, TenPagesArrivingQuicklyLandInPageOrder) {
    out_->fileFormatType = 1;
    host_.holdIndex = 0; // the first write waits until every other page is queued
    ASSERT_EQ(dispatch_.addImgInfo(rawPage(0, 8, 48, 32)), 0);
    std::vector<std::shared_ptr<ImageInfoModel>> later;
    for (int i = 1; i < 10; ++i) {
        later.push_back(rawPage(i, 8, 48, 32));
        // This adds the page to the list without queueing it; the loop below hands it to the
        // writer separately, which lets the two orders differ.
        pages_.addImgInfo(later.back());
    }
    // Handed over last page first: the writer must still take them in order.
    for (int i = 9; i >= 1; --i) {
        // The vector starts at page 1, hence the index i - 1.
        dispatch_.readImgFileForJobScn({i, later[size_t(i - 1)]});
    }
    host_.release();
    // The files and the recorded calls are complete only once the queue has run dry.
    dispatch_.waitForQueuedPages();

    auto files = written();
    ASSERT_EQ(files.size(), 1u);
    auto back = readTiff(files[0]);
    ASSERT_EQ(back.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back[size_t(i)].pixels, raw_[i]) << "page " << i;
    }
    EXPECT_EQ(host_.previews, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pages_.readImgFileForJobScnCount(), 0);
    // Every page is written: the last one received completes the scan.
    EXPECT_TRUE(pages_.isFinScanAndWritedFile(true, -1));
    EXPECT_TRUE(host_.errors.empty());
}

TEST_F(PageWriterDispatchTest, OutputPhaseWritesOneUuidFilePerPageAndReportsProgress) {
    host_.state = 201;
    host_.pageCount = 3;
    for (int format : {2, 3}) {
        out_->fileFormatType = format;
        // The second format starts with an empty file list and a fresh page list, so its pages are
        // numbered from 0 again.
        files_.setWriteFilePathArray(std::vector<std::string>{});
        host_.requested.clear();
        host_.progress.clear();
        pages_.releaseImgInfoArray(false);
        pages_.initImgInfoArray();
        for (int i = 0; i < 3; ++i) {
            pages_.addImgInfo(rawPage(i, 24, 40, 30, 200));
        }
        dispatch_.readImgFiles();
        auto files = written();
        ASSERT_EQ(files.size(), 3u);
        for (const auto& f : files) {
            EXPECT_EQ(fs::path(f).parent_path(), fs::path(tmpDir_));
            EXPECT_TRUE(isUuidName(fs::path(f).filename().string(), format == 2 ? ".jpg" : ".png")) << f;
        }
        // Three pages lead to a single request, not one per page.
        EXPECT_EQ(host_.requested, (std::vector<int32_t>{202})) << "the last page asks for the next state";
        EXPECT_EQ(host_.progress, (std::vector<std::string>{"Saving page 1 of 3|", "Saving page 2 of 3|",
                                                            "Saving page 3 of 3|"}));
        if (format == 3) {
            DecodedImage png = readPng(files[1]);
            EXPECT_EQ(png.pixels, raw_[1]) << "colour keeps R, G, B";
            EXPECT_EQ(png.xDpi, 7874); // 200 dpi
        }
    }
    EXPECT_TRUE(host_.previews.empty()) << "no preview outside the scan";
}

TEST_F(PageWriterDispatchTest, BilevelAndColourPagesArePreparedForTheirFormat) {
    host_.state = 201;
    std::vector<std::vector<uint8_t>> pdfPixels;
    std::vector<std::optional<std::string>> pdfPaths;
    dispatch_.setPdfWriter(
        [&](ImageRep& rep, const PageGeometry&, const std::optional<std::string>& path, int32_t, bool) {
            pdfPixels.push_back(rep.pixels);
            pdfPaths.push_back(path);
            if (path) {
                writeFile(*path, "%PDF");
            }
            return true;
        });
    pages_.addImgInfo(rawPage(0, 1, 64, 16));
    pages_.addImgInfo(rawPage(1, 24, 5, 4));
    const auto& bw = raw_[0];
    const auto& rgb = raw_[1];

    out_->fileFormatType = 0;
    out_->fileOp_MultiType_PDF = 1;
    out_->multiPageNum_PDF = 1;
    dispatch_.readImgFiles();
    ASSERT_EQ(pdfPixels.size(), 2u);
    for (size_t i = 0; i < bw.size(); ++i) {
        // The complement is computed as an int, so it is cut back to a byte before comparing: 0xF0
        // becomes 0x0F.
        ASSERT_EQ(pdfPixels[0][i], uint8_t(~bw[i])) << "PDF gets 1 for black";
    }
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // Red and blue change places, so R, G, B of 10, 20, 30 would arrive as 30, 20, 10.
        ASSERT_EQ(pdfPixels[1][i], rgb[i + 2]) << "PDF gets B, G, R";
        ASSERT_EQ(pdfPixels[1][i + 2], rgb[i]);
    }

    // The same pages go out again in another format. This works only if preparing them for PDF
    // left their raw files unchanged; the list is emptied so that it names this run's files alone.
    files_.setWriteFilePathArray(std::vector<std::string>{});
    out_->fileFormatType = 1;
    out_->fileOp_MultiType_TIFF = 1;
    out_->multiPageNum_TIFF = 1;
    dispatch_.readImgFiles();
    auto tiffs = written();
    ASSERT_EQ(tiffs.size(), 2u);
    auto page0 = readTiff(tiffs[0]);
    ASSERT_EQ(page0.size(), 1u);
    EXPECT_EQ(page0[0].photometric, PHOTOMETRIC_MINISWHITE);
    for (size_t i = 0; i < bw.size(); ++i) {
        // Inverted and labelled WhiteIsZero: what was white stays white.
        ASSERT_EQ(page0[0].pixels[i], uint8_t(~bw[i]));
    }
    EXPECT_EQ(readTiff(tiffs[1])[0].pixels, rgb) << "TIFF keeps R, G, B";

    files_.setWriteFilePathArray(std::vector<std::string>{});
    out_->fileFormatType = 3;
    dispatch_.readImgFiles();
    EXPECT_EQ(readPng(written()[0]).pixels, bw) << "PNG keeps 1 for white";
}

TEST_F(PageWriterDispatchTest, SplitDocumentsStartAFileEveryUnit) {
    host_.state = 201;
    std::vector<bool> started;
    dispatch_.setPdfWriter(
        [&](ImageRep&, const PageGeometry&, const std::optional<std::string>& path, int32_t, bool) {
            // A path is handed over only where a new file starts, so its presence marks the start
            // of a unit.
            started.push_back(path.has_value());
            if (path) {
                writeFile(*path, "%PDF");
            }
            return true;
        });
    for (int i = 0; i < 7; ++i) {
        pages_.addImgInfo(rawPage(i, 8, 8, 8));
    }
    out_->fileFormatType = 0;
    out_->fileOp_MultiType_PDF = 1;
    out_->multiPageNum_PDF = 3;
    dispatch_.readImgFiles();
    // With 3 pages a file, the 7 pages split into 0 to 2, 3 to 5 and 6 alone, so files start at
    // pages 0, 3 and 6.
    EXPECT_EQ(started, (std::vector<bool>{true, false, false, true, false, false, true}));
    EXPECT_EQ(written().size(), 3u);

    // Unsplit TIFF: only page 0 starts a file, the others are appended.
    files_.setWriteFilePathArray(std::vector<std::string>{});
    out_->fileFormatType = 1;
    out_->fileOp_MultiType_TIFF = 0;
    dispatch_.readImgFiles();
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(readTiff(written()[0]).size(), 7u);

    // A PDF output without its writer fails plainly.
    files_.setWriteFilePathArray(std::vector<std::string>{});
    dispatch_.setPdfWriter(nullptr);
    out_->fileFormatType = 0;
    host_.errors.clear();
    host_.requested.clear();
    dispatch_.readImgFiles();
    EXPECT_EQ(host_.errors, (std::vector<std::string>{"Err_UnknownError"}));
    // The failure asks for 204, where a completed output phase asks for 202.
    EXPECT_EQ(host_.requested, (std::vector<int32_t>{204}));
}

TEST_F(PageWriterDispatchTest, AFailureWhileScanningCancelsAndDropsThatPageAndTheLaterOnes) {
    out_->fileFormatType = 3;
    // Page 0 is held in its preview so that the remaining pages, including the broken one, are
    // queued before the writer gets to them.
    host_.holdIndex = 0;
    dispatch_.addImgInfo(rawPage(0, 8, 16, 16));
    for (int i = 1; i < 8; ++i) {
        auto p = rawPage(i, 8, 16, 16);
        if (i == 5) {
            // The page needs 16 * 16 = 256 bytes and the file now has 5. It is cut before the page
            // is queued, so the writer cannot see the full version.
            writeFile(*p->imgInfo_TmpImagePath.get(), "short"); // rows missing: never a partial page
        }
        dispatch_.addImgInfo(p);
    }
    host_.release();
    dispatch_.waitForQueuedPages();

    EXPECT_EQ(written().size(), 5u) << "pages 0 to 4 written";
    EXPECT_EQ(host_.cancels, 1);
    // Page 5 failed, so everything above index 4 is dropped. Pages 6 and 7 are sound, but they go
    // too, since the output must not have a gap.
    EXPECT_EQ(host_.removedOver, (std::vector<int32_t>{4}));
    EXPECT_EQ(pages_.countOfImgInfoDict(), 5);
    EXPECT_EQ(host_.errors, (std::vector<std::string>{"Err_FileDecodeFailed"}));
    EXPECT_EQ(host_.requested, (std::vector<int32_t>{104}));
    EXPECT_TRUE(pages_.isWriteFileCancel());
    // The queue must be empty although pages 6 and 7 were never written, or the wait for queued
    // pages would not end.
    EXPECT_EQ(pages_.readImgFileForJobScnCount(), 0);
}

TEST_F(PageWriterDispatchTest, AMissingRawFileOnTheFirstPageDropsEveryPageSilently) {
    out_->fileFormatType = 2;
    auto first = rawPage(0, 8, 16, 16);
    auto second = rawPage(1, 8, 16, 16);
    fs::remove(*first->imgInfo_TmpImagePath.get());
    // Both pages are in the list before either is queued, so the first failure has a later page to
    // drop as well.
    pages_.addImgInfo(first);
    pages_.addImgInfo(second);
    dispatch_.readImgFileForJobScn({0, first});
    dispatch_.readImgFileForJobScn({1, second});
    dispatch_.waitForQueuedPages();

    // The failing page is 0, so the last index to keep is -1 and the list ends up empty.
    EXPECT_EQ(host_.removedOver, (std::vector<int32_t>{-1}));
    EXPECT_EQ(pages_.countOfImgInfoDict(), 0);
    EXPECT_EQ(host_.errors, (std::vector<std::string>{ErrorKey::kSilent})) << "a panel that shows nothing";
    EXPECT_EQ(host_.requested, (std::vector<int32_t>{104}));
    EXPECT_TRUE(written().empty());
}

TEST_F(PageWriterDispatchTest, StateRequestsFollowTheJob) {
    // An output with no pages still moves on.
    host_.state = 201;
    dispatch_.readImgFiles();
    EXPECT_EQ(host_.requested, (std::vector<int32_t>{202}));

    struct Case {
        int32_t state;
        bool editing, outputError;
        // The state requested by sendAppState after success, and by sendAppStateByErr after a
        // failure.
        int32_t done, failed;
    };
    // While scanning the requests are 103 and 104, and a job already in 104 stays there even on
    // success. Editing or an error in the final output moves a scanning job to the output phase's
    // pair, 202 and 204.
    const Case cases[] = {
        {101, false, false, 103, 104}, {104, false, false, 104, 104}, {101, true, false, 202, 204},
        {101, false, true, 202, 204},  {201, false, false, 202, 204},
    };
    for (const Case& c : cases) {
        host_.state = c.state;
        job_->isImageProcess = c.editing;
        host_.outputError = c.outputError;
        host_.requested.clear();
        dispatch_.sendAppState();
        dispatch_.sendAppStateByErr();
        EXPECT_EQ(host_.requested, (std::vector<int32_t>{c.done, c.failed})) << c.state;
    }
}

TEST_F(PageWriterDispatchTest, AnEditedPageIsWrittenAtItsDecodedSize) {
    host_.state = 201;
    out_->fileFormatType = 3;
    auto p = rawPage(0, 24, 40, 30, 300);
    // The edit cropped the page; its file says 72 dpi, the page record 300.
    TiffPage edited = patternPage(25, 12, 8, 1, 4);
    edited.xResolution = 72;
    edited.yResolution = 72;
    std::string dst = *PgwUtilsMethod::createAndDstImgFolderPath() + "/dstImg_0";
    writeTiff(dst, {edited});
    // Once the record has a path to an edited image, that file is written in place of the raw
    // page, with its own size and depth: 25 x 12 gray instead of 40 x 30 colour.
    p->imgInfo_DstImagePath.set(dst);
    pages_.addImgInfo(p);
    dispatch_.readImgFiles();
    DecodedImage png = readPng(written()[0]);
    EXPECT_EQ(png.width, 25);
    EXPECT_EQ(png.height, 12);
    EXPECT_EQ(png.components, 1);
    EXPECT_EQ(png.pixels, edited.pixels);
    // 300 / 0.0254 rounds to 11811 pixels per metre; the 72 dpi in the edited file would have
    // given 2835.
    EXPECT_EQ(png.xDpi, 11811) << "the page's resolution";
}

TEST(PageWriterGeometry, BytesPerRow) {
    // Bits are rounded up to whole bytes: 1001 pixels need 125 bytes and 1 bit, so 126. Rows are
    // not padded to a multiple of 4, as 126 and 1001 show.
    EXPECT_EQ(PageWriterDispatch::bytesPerRowByImgSetting(1, 1001), 126);
    EXPECT_EQ(PageWriterDispatch::bytesPerRowByImgSetting(8, 1001), 1001);
    EXPECT_EQ(PageWriterDispatch::bytesPerRowByImgSetting(24, 2480), 7440);
}

} // namespace
} // namespace pgw::test
