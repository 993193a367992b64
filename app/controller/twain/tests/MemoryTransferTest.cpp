// Pages by buffered memory transfer: raw page files, thumbnails and page
// records, the next page or the end of the scan, and every way a page fails.
#include "TwainClientFixture.h"

#include "app/controller/LZ_Zoom/LZ_Zoom.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/RunLoop.h"
#include "foundation/TextFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pgw::test {
namespace {

using fakeds::Triplet;
using qx::foundation::FormatText;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty vector, so a comparison with real rows fails
// instead of throwing.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Leaves out the plain count queries, so what remains is the order in which pages were ended or
// the queue was reset.
std::vector<TW_UINT16> pendingMessages(const std::vector<Triplet>& log) {
    std::vector<TW_UINT16> msgs;
    for (const Triplet& t : log)
        if (t.dat == DAT_PENDINGXFERS && t.msg != MSG_GET)
            msgs.push_back(t.msg);
    return msgs;
}

class MemoryTransferTest : public TwainClientTest {
protected:
    // Opens for a scan and lets the source announce its first page.
    void scan() {
        // A failed ASSERT leaves only scan(), not the test that called it, so the checks after the
        // call still run.
        ASSERT_TRUE(controller().openDS(panel(), false, true));
        // Drops the requests made while opening, so the log starts with the transfer.
        source().clearLog();
        source().raise(MSG_XFERREADY);
        runUntilScanEnded();
    }
    std::string rawPath(int index) const {
        return FormatText(*PgwUtilsMethod::tmpBaseImageFilePathFormat(), int64_t{index});
    }
};

// The thumbnail the line-streaming scaler makes of a whole page at once.
std::vector<uint8_t> thumbnailOf(const std::vector<uint8_t>& rows, int32_t width, int32_t height, int32_t bpp,
                                 const Bitmap& like) {
    // Same stride and height as the thumbnail under test, with zeros in the row padding, so the
    // whole buffers can be compared.
    std::vector<uint8_t> out(size_t(like.bytesPerRow) * size_t(like.height), 0);
    LZ_Zoom zoom;
    // If the scaler refuses the sizes, the empty result cannot match a thumbnail that has pixels.
    if (zoom.Open(like.width, like.height, width, height, bpp, 2) != 0)
        return {};
    const size_t rowBytes = bpp == 1 ? size_t(width + 7) / 8 : size_t(width) * size_t(bpp / 8);
    int32_t made = 0;
    for (int32_t r = 0; r < height; ++r) {
        zoom.Send(rows.data() + size_t(r) * rowBytes);
        // One source row may complete no output line or several, so the ready lines are drained
        // after each row. The check on made keeps writes inside the buffer.
        while (zoom.ReadyLines() > 0 && made < like.height)
            zoom.Read(out.data() + size_t(made++) * size_t(like.bytesPerRow));
    }
    return out;
}

TEST_F(MemoryTransferTest, PagesArriveAsRawFilesWithThumbnailsAndRecords) {
    // The count of 0xFFFF after this page only has to be nonzero for the client to go on to the
    // second one. Its 41 rows do not divide by 7, so the last strip is a short one.
    auto colour = fakeds::makePage(300, 41, 24, 0xFFFF, 3);
    colour.rowsPerStrip = 7;
    // The fraction is in 65536ths: 32768 adds a half, giving the 200.5 expected below.
    colour.info.XResolution = TW_FIX32{200, 32768};
    // A width that is not a multiple of 8 leaves the last byte of each row partly used: (1001 + 7)
    // / 8 = 126.
    auto bw = fakeds::makePage(1001, 30, 1, 0, 9);
    bw.rowsPerStrip = 4;
    source().pages = {colour, bw};
    host_->allWritten = false;
    scan();

    ASSERT_EQ(host_->pages.size(), 2u);
    const ImageInfoModel& first = *host_->pages[0];
    EXPECT_EQ(first.imgInfo_TmpImagePath.get(), rawPath(0));
    EXPECT_EQ(fileBytes(rawPath(0)), colour.rows) << "rows top to bottom, no header";
    EXPECT_EQ(first.imgInfo_bpp, 24);
    EXPECT_EQ(first.imgInfo_Width, 300);
    EXPECT_EQ(first.imgInfo_Height, 41);
    EXPECT_FLOAT_EQ(first.imgInfo_XRes, 200.5f);
    EXPECT_FLOAT_EQ(first.imgInfo_YRes, 200.0f);
    const BitmapRef thumb = first.imgInfo_PreThumbImage.get();
    ASSERT_NE(thumb, nullptr);
    // 300 pixels shrink to 100, a factor of 3; 41 / 3 = 13.67 is cut to 13 lines.
    EXPECT_EQ(thumb->width, 100);
    EXPECT_EQ(thumb->height, 13);
    EXPECT_EQ(thumb->bitsPerPixel, 24);
    EXPECT_EQ(thumb->pixels, thumbnailOf(colour.rows, 300, 41, 24, *thumb))
        << "strips of 7 rows scale as the whole page does";

    const ImageInfoModel& second = *host_->pages[1];
    EXPECT_EQ(fs::file_size(rawPath(1)), 126u * 30u) << "1001 pixels at 1 bit are 126 bytes a row";
    EXPECT_EQ(fileBytes(rawPath(1)), bw.rows);
    EXPECT_EQ(second.imgInfo_bpp, 1);
    ASSERT_NE(second.imgInfo_PreThumbImage.get(), nullptr);
    EXPECT_EQ(second.imgInfo_PreThumbImage.get()->width, 64) << "the smaller box of black-and-white pages";
    EXPECT_EQ(second.imgInfo_PreThumbImage.get()->pixels,
              thumbnailOf(bw.rows, 1001, 30, 1, *second.imgInfo_PreThumbImage.get()));

    // The last page ends the scan: pages still being written give 102.
    EXPECT_EQ(host_->states.back(), 102);
    // The second page's count of 0 ends the scan by itself, so no MSG_RESET follows.
    EXPECT_EQ(pendingMessages(source().log()), (std::vector<TW_UINT16>{MSG_ENDXFER, MSG_ENDXFER}));
    EXPECT_EQ(controller().curDSState(), kLinkSourceClosed);
    EXPECT_FALSE(source().isOpen());
    EXPECT_TRUE(allOnMainThread(source().log())) << "every request came from the main thread";
    EXPECT_TRUE(alerts_->shown().empty());
}

// Editing, an output error or all pages written each lead to 103 on its own; only with none of
// them does the scan end in 102.
TEST_F(MemoryTransferTest, EndOfTheScanFollowsTheJob) {
    struct Case {
        bool editing, outputError, allWritten;
        int32_t state;
    };
    for (const Case c : {Case{true, false, false, 103}, Case{false, true, false, 103},
                         Case{false, false, true, 103}, Case{false, false, false, 102}}) {
        // The reset empties the page queue, so it must come before the pages are set. The new host
        // starts with no states, so back() belongs to this case.
        source().reset();
        PgwDeviceCntlr::terminateDeviceCntlr();
        host_ = std::make_shared<RecordingHost>();
        host_->job = std::make_shared<JobModel>();
        host_->job->isImageProcess = c.editing;
        host_->errInFinalOutput = c.outputError;
        host_->allWritten = c.allWritten;
        source().pages = {fakeds::makePage(20, 5, 8, 0)};
        scan();
        EXPECT_EQ(host_->states.back(), c.state);
    }
}

// 20 rows at 10 per strip make strips 0 and 1. The cancel comes just before strip 1 is answered,
// so all the rows still arrive and the file is complete, but the page is not reported. MSG_RESET
// is sent although the page announced none after it.
TEST_F(MemoryTransferTest, CancelDuringTheLastStripKeepsTheFileButNotThePage) {
    auto page = fakeds::makePage(50, 20, 8, 0);
    page.rowsPerStrip = 10;
    source().pages = {page};
    source().onStrip = [this](int strip) {
        if (strip == 1)
            controller().setIsScanCancel(true);
    };
    scan();
    EXPECT_TRUE(host_->pages.empty());
    EXPECT_TRUE(fs::exists(rawPath(0))) << "its last strip had been delivered";
    EXPECT_EQ(pendingMessages(source().log()), (std::vector<TW_UINT16>{MSG_ENDXFER, MSG_RESET}));
    EXPECT_EQ(host_->states.back(), 104);
    EXPECT_TRUE(alerts_->shown().empty());
}

TEST_F(MemoryTransferTest, FailedOrMalformedStripsLoseThePage) {
    struct Case {
        const char* what;
        std::function<void(fakeds::Page&)> script;
    };
    // The intact page has 12 rows of 40 bytes in three strips of 4. Failing strip 1 leaves 4 rows
    // delivered; 4 MiB extra exceeds the 2 MiB maximum; 3 extra bytes make 163, which is not a
    // multiple of 40.
    const Case cases[] = {
        {"a strip the source fails", [](fakeds::Page& p) { p.failAtStrip = 1; }},
        {"more bytes than the buffer holds", [](fakeds::Page& p) { p.extraBytesWritten = 4u << 20; }},
        {"bytes that are not whole rows", [](fakeds::Page& p) { p.extraBytesWritten = 3; }},
        {"bits per pixel the page cannot have", [](fakeds::Page& p) { p.info.BitsPerPixel = 16; }},
        {"a negative width", [](fakeds::Page& p) { p.info.ImageWidth = -5; }},
    };
    for (const Case& c : cases) {
        source().reset();
        PgwDeviceCntlr::terminateDeviceCntlr();
        host_ = std::make_shared<RecordingHost>();
        auto page = fakeds::makePage(40, 12, 8, 1);
        page.rowsPerStrip = 4;
        // Applied after makePage(), so the rows are built from the valid sizes and only the
        // description or the transfer goes wrong.
        c.script(page);
        // The intact second page shows that one failed page ends the whole scan: it must not reach
        // the host either.
        source().pages = {page, fakeds::makePage(40, 12, 8, 0)};
        scan();
        EXPECT_TRUE(host_->pages.empty()) << c.what;
        // Rows may already have been written when the page fails, as with the failing strip 1, so
        // the partial file has to be gone too.
        EXPECT_FALSE(fs::exists(rawPath(0))) << c.what;
        EXPECT_EQ(pendingMessages(source().log()).back(), MSG_RESET) << c.what;
        EXPECT_EQ(host_->states.back(), 104) << c.what;
        EXPECT_TRUE(alerts_->shown().empty()) << c.what;
        EXPECT_FALSE(source().isOpen()) << c.what;
    }
}

TEST_F(MemoryTransferTest, ABufferTooSmallForOneRowFailsThePage) {
    // A row takes 400 * 3 = 1200 bytes, more than the 1000 the source allows for a buffer.
    source().pages = {fakeds::makePage(400, 3, 24, 0)};
    source().maxBufSize = 1000;
    scan();
    EXPECT_TRUE(host_->pages.empty());
    EXPECT_EQ(host_->states.back(), 104);
}

// A disk that takes no more fails the page with the memory panel instead
// of keeping a short page.
TEST_F(MemoryTransferTest, FullDiskFailsThePageWithAPanel) {
    // On Linux, writes to this device fail with "no space left". The link at the page's own path
    // makes the client hit that error while it writes as usual.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", rawPath(0));
    source().pages = {fakeds::makePage(64, 16, 8, 0)};
    scan();
    EXPECT_TRUE(host_->pages.empty());
    EXPECT_EQ(panelMessages(), (std::vector<std::string>{localized("Err_MemFullError")}));
    ASSERT_FALSE(host_->procWin.empty());
    EXPECT_EQ(host_->procWin.back(), std::make_pair(std::string(), localized("Err_MemFullError")));
    EXPECT_TRUE(host_->writeFileCancel);
    EXPECT_EQ(pendingMessages(source().log()), (std::vector<TW_UINT16>{MSG_ENDXFER, MSG_RESET}));
    EXPECT_EQ(host_->states.back(), 104);
    // symlink_status looks at the link itself rather than its target, so this checks that the
    // failed page's entry was removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(rawPath(0))));
}

TEST_F(MemoryTransferTest, FailedEndOfTransferKeepsTheDeliveredPage) {
    // 5 rows of 20 bytes fit in one strip, so the callback that closes the source runs before the
    // only strip, which also completes the page.
    source().pages = {fakeds::makePage(20, 5, 8, 0)};
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    source().clearLog();
    source().raise(MSG_XFERREADY);
    // The source goes away under the worker after the page's strips.
    source().onStrip = [this](int) { controller().twHandler()->closeDS(); };
    runUntilScanEnded();
    EXPECT_EQ(host_->pages.size(), 1u);
    // The page counts as delivered, yet the scan ends with the same state as a cancelled or failed
    // one.
    EXPECT_EQ(host_->states.back(), 104);
}

TEST(ThumbnailTest, FittingNeverEnlarges) {
    struct Case {
        int32_t w, h;
        PixelSize box, expected;
    };
    // 1000x500 is scaled by 0.2 to 200x100, while 100x50 already fits and stays. For 1x5000 the
    // factor 0.04 would leave no width, so it is held at 1; a width of 0 is passed through as it
    // is.
    const Case cases[] = {
        {1000, 500, {200, 200}, {200, 100}},
        {100, 50, {200, 200}, {100, 50}},
        {1, 5000, {200, 200}, {1, 200}},
        {0, 50, {200, 200}, {0, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizeForPreImg(c.w, c.h, c.box), c.expected) << c.w << "x" << c.h;
}

} // namespace
} // namespace pgw::test
