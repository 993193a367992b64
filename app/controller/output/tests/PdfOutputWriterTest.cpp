#include "OutputFixture.h"

#include "app/controller/output/PdfOutputWriter.h"
#include "platform/pageanalysis/PdfSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <thread>

// Tesseract keeps some of its word lists past the engine that loaded them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:tesseract::DawgLoader::Load\nleak:tesseract::SquishedDawg::read_squished_dawg\n";
}

namespace pgw::test {
namespace {

using ::testing::HasSubstr;

// Only the job state matters to the PDF writer.
class StateHost : public PageWriterHost {
public:
    int32_t appState() const override { return state; }
    bool isErrInFinalOutput() const override { return false; }
    bool isMainTopState() const override { return false; }
    void setAppStateNum(int32_t) override {}
    void waitToFinishScan() override {}
    void cancelDriver() override {}
    void showErrorPanel(std::exception_ptr) override {}
    void removeImgInfoByIndexOver(int32_t) override {}
    void displayOfPreview(int32_t, std::shared_ptr<ImageInfoModel>) override {}
    void setStateInfoStrForProcWin(const std::string&, const std::string&) override {}
    int32_t preImageCount() const override { return 0; }
    int32_t state = 201;
};

// Records every call with its arguments and records; answers what a test sets.
class RecordingPdfLibrary : public PdfLibrary {
public:
    int32_t exmodeset(int32_t compression, int32_t mode, int32_t extra) override {
        return answer("exmodeset " + str(compression, mode, extra));
    }
    int32_t exopen(const std::string& path, int32_t withText, int32_t flags) override {
        paths.push_back(path);
        return answer("exopen " + str(withText, flags));
    }
    int32_t submodeset(int32_t code, const void* record) override {
        uint16_t head[2];
        std::memcpy(head, record, sizeof head);
        int32_t value;
        std::memcpy(&value, static_cast<const uint8_t*>(record) + 4, sizeof value);
        std::string call = "submodeset " + str(code, head[0], head[1], value);
        if (code == DOX_SUB_FORMAT) {
            uint8_t tail[8];
            std::memcpy(tail, static_cast<const uint8_t*>(record) + 8, sizeof tail);
            call += std::all_of(tail, tail + 8, [](uint8_t b) { return b == 0; }) ? " 0" : " dirty";
        }
        return answer(call);
    }
    int32_t spmake(const DOXPAGE& image, const DOXAREA& area) override {
        pixels = image.pixels;
        return answer("spmake " +
                      str(image.lineBytes, image.width, image.height, image.xResolution, image.yResolution,
                          image.imageType, image.reserved1, image.reserved2) +
                      " | " + str(area.left, area.top, area.width, area.height));
    }
    int32_t exclose(int32_t flags) override {
        const int32_t r = answer("exclose " + str(flags));
        if (auto hook = std::exchange(whileClosing, nullptr); hook && flags == 0) {
            return hook();
        }
        return r;
    }

    template <class... T> static std::string str(T... v) {
        std::ostringstream s;
        ((s << v << ' '), ...);
        std::string out = s.str();
        out.pop_back();
        return out;
    }
    // The name of the call (its first word) -> its answer.
    std::map<std::string, int32_t> results;
    std::vector<std::string> calls;
    std::vector<std::string> paths;
    const uint8_t* pixels = nullptr;
    // Runs once inside the next finishing close, as another thread would
    // while the close waits for the recognition; answers for the close.
    std::function<int32_t()> whileClosing;

private:
    int32_t answer(const std::string& call) {
        calls.push_back(call);
        auto it = results.find(call.substr(0, call.find(' ')));
        return it == results.end() ? 0 : it->second;
    }
};

class PdfOutputWriterTest : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        out_->fileFormatType = 0;
        out_->isAddOCR = false;
        out_->compRate_PDF = 2;
    }
    // Writes page `index` (new files named after it) and answers the error key, "" on success.
    std::string write(int32_t index, bool isLast, int32_t bpp = 8, int32_t height = 4) {
        ImageRep rep = page(bpp, 10, height, 200);
        return errorOf([&] {
            writer_.writeToPDF(rep, bpp, 10, height, 200.9f, 150.0f,
                               outDir_ + "/f" + std::to_string(index) + ".pdf", index, isLast);
        });
    }
    std::vector<std::string> takeCalls() { return std::exchange(library_.calls, {}); }

    StateHost host_;
    RecordingPdfLibrary library_;
    PdfOutputWriter writer_{host_, running_, library_, &files_};
};

using Calls = std::vector<std::string>;

TEST_F(PdfOutputWriterTest, AFileIsOpenedWithItsSettingsAndTakesEveryPageAsARawBitmap) {
    out_->isPDFA = true;
    out_->fileOp_CompType = 1;
    out_->isAddOCR = true;
    out_->fileOp_OCRLangType = 9;
    ImageRep rep = page(24, 10, 4, 200);
    ASSERT_TRUE(writer_.writeToPDF(rep, 24, 10, 4, 200.9f, 150.0f, outDir_ + "/a.pdf", 0, true));
    EXPECT_EQ(takeCalls(),
              (Calls{"exmodeset 2 4 256", "exopen 1 0", "submodeset 150 1 16 1008 0", "submodeset 50 1 8 75",
                     "spmake 30 10 4 200 150 136 0 0 | 0 0 10 4", "exclose 0"}));
    EXPECT_EQ(library_.paths, (std::vector<std::string>{outDir_ + "/a.pdf"}));
    EXPECT_EQ(library_.pixels, rep.pixels.data()) << "the pixels are passed as they stand";
    EXPECT_FALSE(writer_.isOpenPDF());
}

TEST_F(PdfOutputWriterTest, SettingsBecomeTheLibrarysCodes) {
    struct Case {
        int32_t compRate, quality;
    };
    for (const Case& c : {Case{1, 100}, {2, 75}, {3, 50}, {4, 25}, {0, 1}, {5, 1}}) {
        out_->compRate_PDF = c.compRate;
        ASSERT_EQ(write(0, true), "");
        EXPECT_EQ(takeCalls()[3], "submodeset 50 1 8 " + std::to_string(c.quality)) << c.compRate;
    }
    // Language setting -> recognition mode and extra code; -1 is OCR off.
    struct Lang {
        bool ocr;
        int32_t index;
        const char* modeSet;
    };
    const Lang langs[] = {{true, 0, "3 0"},     {true, 1, "1 0"},   {true, 2, "2 0"},    {true, 3, "64 0"},
                          {true, 4, "8 0"},     {true, 5, "32 0"},  {true, 6, "16 0"},   {true, 7, "128 0"},
                          {true, 8, "4 0"},     {true, 9, "4 256"}, {true, 10, "256 0"}, {true, 11, "8 3"},
                          {true, 12, "8192 5"}, {true, 13, "2 0"},  {false, 9, "0 0"},   {false, 0, "0 0"}};
    for (const Lang& l : langs) {
        out_->isAddOCR = l.ocr;
        out_->fileOp_OCRLangType = l.index;
        ASSERT_EQ(write(0, true), "");
        const Calls calls = takeCalls();
        EXPECT_EQ(calls[0], std::string("exmodeset 0 ") + l.modeSet) << l.index;
        EXPECT_EQ(calls[1], std::string("exopen ") + (l.ocr ? "1" : "0") + " 0");
    }
    out_->isAddOCR = false;
    out_->isPDFA = false;
    for (int32_t bpp : {1, 8, 24}) {
        ASSERT_EQ(write(0, true, bpp), "");
        const Calls calls = takeCalls();
        EXPECT_EQ(calls[2], "submodeset 150 1 16 497 0");
        const std::string type = bpp == 1 ? "33" : bpp == 8 ? "8" : "136";
        EXPECT_THAT(calls[4], HasSubstr(" 200 150 " + type + " 0 0 |")) << bpp;
    }
}

TEST_F(PdfOutputWriterTest, SplitFilesCloseOnTheirLastPageAndAScanLeavesTheLastFileOpen) {
    out_->fileOp_MultiType_PDF = 1;
    out_->multiPageNum_PDF = 2;
    const std::string page = "spmake 10 10 4 200 150 8 0 0 | 0 0 10 4";
    const Calls open = {"exmodeset 0 0 0", "exopen 0 0", "submodeset 150 1 16 497 0", "submodeset 50 1 8 75"};
    auto opened = [&](bool close) {
        Calls c = open;
        c.push_back(page);
        if (close) {
            c.push_back("exclose 0");
        }
        return c;
    };
    // Output phase, 3 pages: pages 0 and 1 make the first file, page 2 the second.
    ASSERT_EQ(write(0, false), "");
    EXPECT_EQ(takeCalls(), opened(false));
    EXPECT_TRUE(writer_.isOpenPDF());
    ASSERT_EQ(write(1, false), "");
    EXPECT_EQ(takeCalls(), (Calls{page, "exclose 0"}));
    EXPECT_FALSE(writer_.isOpenPDF());
    ASSERT_EQ(write(2, true), "");
    EXPECT_EQ(takeCalls(), opened(true));
    EXPECT_EQ(library_.paths, (std::vector<std::string>{outDir_ + "/f0.pdf", outDir_ + "/f2.pdf"}));

    // While scanning the last page of an unsplit PDF is not known: it stays open.
    out_->fileOp_MultiType_PDF = 0;
    host_.state = 102;
    ASSERT_EQ(write(0, false), "");
    ASSERT_EQ(write(1, true), "");
    EXPECT_EQ(takeCalls().back(), page);
    EXPECT_TRUE(writer_.isOpenPDF());
    out_->fileFormatType = 1;
    writer_.checkClosePDF();
    EXPECT_TRUE(takeCalls().empty()) << "not a PDF output";
    out_->fileFormatType = 0;
    writer_.checkClosePDF();
    EXPECT_EQ(takeCalls(), (Calls{"exclose 0"}));
    EXPECT_FALSE(writer_.isOpenPDF());
    EXPECT_EQ(writer_.closePDF(), 0);
    EXPECT_TRUE(takeCalls().empty()) << "nothing open, nothing to close";
}

TEST_F(PdfOutputWriterTest, LibraryFailuresBecomeTheirErrorKeys) {
    struct Case {
        const char* call;
        int32_t result;
        const char* key;
        const char* lastCall;
        bool open;
    };
    const Case cases[] = {
        {"exmodeset", -1004, "Err_LoadModuleFailed", "exmodeset 0 0 0", false},
        {"exmodeset", -3, "Err_PDFInitFault", "exmodeset 0 0 0", false},
        {"exmodeset", 1, "", "exclose 0", false},
        {"exopen", -8, "Err_FileCreateFailed", "exopen 0 0", false},
        // An open with a warning is an open file: its pages go in and it is closed.
        {"exopen", 3, "", "exclose 0", false},
        {"submodeset", 1, "Err_PDFInitFault", "submodeset 150 1 16 497 0", true},
        {"spmake", -5, "Err_FileWriteFailed", "exclose 0", false},
        {"spmake", 2, "", "exclose 0", false},
        // A close that answers anything but 0 failed, whatever its sign.
        {"exclose", -8, "Err_PDFNotOpen", "exclose 0", true},
        {"exclose", 4, "Err_PDFNotOpen", "exclose 0", true},
    };
    for (const Case& c : cases) {
        library_.results = {{c.call, c.result}};
        writer_.setIsOpenPDF(false);
        EXPECT_EQ(write(0, true), c.key) << c.call << " " << c.result;
        const Calls calls = takeCalls();
        EXPECT_EQ(calls.back(), c.lastCall) << c.call << " " << c.result;
        EXPECT_EQ(writer_.isOpenPDF(), c.open) << c.call << " " << c.result;
    }
    library_.results = {{"exclose", 4}};
    writer_.setIsOpenPDF(true);
    EXPECT_EQ(writer_.closePDF(), 4) << "the library's answer is passed back";
    EXPECT_TRUE(writer_.isOpenPDF());
}

TEST_F(PdfOutputWriterTest, APageHigherThan65535RowsGoesOverWhole) {
    ASSERT_EQ(write(0, true, 1, 70000), "");
    EXPECT_EQ(takeCalls()[4], "spmake 2 10 70000 200 150 33 0 0 | 0 0 10 70000");
    // A bitmap with fewer rows than its geometry claims is never read past its end.
    ImageRep rep = page(8, 10, 4, 200);
    EXPECT_EQ(errorOf([&] { writer_.writeToPDF(rep, 8, 10, 5, 200, 200, outDir_ + "/x.pdf", 0, true); }),
              "Err_FileWriteFailed");
    EXPECT_EQ(takeCalls().back(), "exclose 0");
}

TEST_F(PdfOutputWriterTest, ACancelDiscardsTheOpenFileAndLaterPagesFailSilently) {
    host_.state = 101; // scanning: the file stays open
    ASSERT_EQ(write(0, false), "");
    writer_.cancelPDF();
    EXPECT_EQ(takeCalls().back(), "exclose 1") << "discarded, not finished";
    EXPECT_FALSE(writer_.isOpenPDF());
    writer_.cancelPDF();
    EXPECT_TRUE(takeCalls().empty()) << "nothing open, nothing to discard";
    library_.results = {{"spmake", DOX_ERR_STATE}};
    EXPECT_EQ(write(1, false), ErrorKey::kSilent) << "the cancel is no write error";
}

// The discarded file leaves the written-file list and stays out of it, and
// no file of the cancelled job is left, however the discard ended.
TEST_F(PdfOutputWriterTest, ACancelLeavesTheDiscardedFileNeitherListedNorOnDisk) {
    struct Case {
        const char* what;
        int32_t discardAnswer;
        bool fileFinished; // a close finished the file before the discard reached it
    } const cases[] = {
        {"the discard won", DOX_OK, false},
        {"too late for the discard", DOX_WARN_FINISHED, true},
        {"the close ended the document first", DOX_ERR_STATE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_.state = 101;
        files_.releaseWriteFilePathArray(false, true);
        files_.initWriteFilePathArray(true);
        const std::string other = outDir_ + "/other.pdf";
        files_.addWriteFilePath(other);
        ASSERT_EQ(write(0, false), "");
        const std::string pdf = outDir_ + "/f0.pdf";
        files_.addWriteFilePath(pdf); // as the dispatch does after the first page
        if (c.fileFinished) {
            std::ofstream(pdf) << "%PDF-1.7";
        }
        library_.results = {{"exclose", c.discardAnswer}};
        writer_.cancelPDF();
        library_.results.clear();
        EXPECT_EQ(takeCalls().back(), "exclose 1");
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(files_.cpyWriteFilePathArray(), std::vector<std::string>{other})
            << "only the discarded one goes";
        files_.addWriteFilePath(pdf); // a writer that finished it just before
        EXPECT_EQ(files_.cpyWriteFilePathArray(), std::vector<std::string>{other});
    }
    files_.releaseWriteFilePathArray(false, true);
    files_.initWriteFilePathArray(true);
    files_.addWriteFilePath(outDir_ + "/f0.pdf");
    EXPECT_EQ(files_.cpyWriteFilePathArray(), std::vector<std::string>{outDir_ + "/f0.pdf"})
        << "the next job starts afresh";
}

// A cancel that comes while the last page's close waits for the
// recognition discards the file; the close then fails quietly.
TEST_F(PdfOutputWriterTest, ACancelDuringTheLastPagesCloseIsNoWriteError) {
    host_.state = 201;
    ASSERT_EQ(write(0, false), "");
    takeCalls();
    library_.whileClosing = [&] {
        writer_.cancelPDF();
        return DOX_ERR_DISCARDED;
    };
    EXPECT_EQ(write(1, true), ErrorKey::kSilent);
    EXPECT_THAT(takeCalls(), ::testing::ElementsAre(HasSubstr("spmake"), "exclose 0", "exclose 1"));
    EXPECT_FALSE(writer_.isOpenPDF());
    // A close that fails on its own is still an error.
    ASSERT_EQ(write(0, false), "");
    library_.results = {{"exclose", DOX_ERR_FILE}};
    EXPECT_EQ(write(1, true), "Err_PDFNotOpen");
}

// With the real library: pages prepared as the dispatch prepares them come
// out of the PDF as they were scanned.
TEST_F(OutputTest, PdfFilesFromThePageAnalysisLibraryShowThePagesAsScanned) {
    StateHost host;
    PdfOutputWriter writer{host, running_};
    out_->fileFormatType = 0;
    out_->fileOp_MultiType_PDF = 1;
    out_->multiPageNum_PDF = 2;
    out_->isAddOCR = false;
    out_->isPDFA = true;
    out_->compRate_PDF = 1;
    // Raw bilevel: 1 is white, the left half 0; colour: red rows.
    ImageRep bilevel = *ImageRep::make(64, 32, 1);
    for (int32_t y = 0; y < 32; ++y) {
        std::fill(bilevel.row(y) + 4, bilevel.row(y) + 8, 0xFF);
    }
    ImageRep colour = *ImageRep::make(64, 32, 24);
    for (size_t i = 0; i < colour.pixels.size(); i += 3) {
        colour.pixels[i] = 0xFF;
    }
    ImageRep gray = page(8, 64, 32, 72);
    PageWriterDispatch::reversalImageBW(bilevel, 1, 64, 32, 0);
    PageWriterDispatch::conversionRGBToBGRImage(colour, 24, 64, 32, 0);
    const std::string first = outDir_ + "/1.pdf";
    const std::string second = outDir_ + "/2.pdf";
    auto slot = writer.dispatchSlot();
    ASSERT_TRUE(slot(bilevel, {1, 64, 32, 72, 72}, first, 0, false));
    ASSERT_TRUE(slot(colour, {24, 64, 32, 72, 72}, std::nullopt, 1, false));
    ASSERT_TRUE(slot(gray, {8, 64, 32, 72, 72}, second, 2, true));
    EXPECT_FALSE(writer.isOpenPDF());

    auto run = [](const std::string& command) {
        std::string out;
        FILE* p = ::popen((command + " 2>&1").c_str(), "r");
        char b[4096];
        for (size_t n; p && (n = std::fread(b, 1, sizeof b, p)) > 0;) {
            out.append(b, n);
        }
        const int status = p ? ::pclose(p) : -1;
        return std::make_pair(status, out);
    };
    for (const std::string& f : {first, second}) {
        const auto check = run("qpdf --check '" + f + "'");
        EXPECT_EQ(check.first, 0) << check.second;
    }
    EXPECT_THAT(run("pdfinfo '" + first + "'").second, ::testing::ContainsRegex("Pages: +2\n"));
    EXPECT_THAT(run("pdfinfo '" + second + "'").second, ::testing::ContainsRegex("Pages: +1\n"));
    // One pixel row of each page at its own resolution: "P6 64 32 255\n" then pixels.
    const auto left = run("pdftoppm -f 1 -l 1 -r 72 -x 0 -y 16 -W 64 -H 1 '" + first + "'").second;
    ASSERT_GE(left.size(), 64u * 3);
    const uint8_t* row = reinterpret_cast<const uint8_t*>(left.data() + left.size() - 64 * 3);
    EXPECT_LT(row[0], 40) << "the raw page's 0 is black";
    EXPECT_GT(row[40 * 3], 200) << "white stays white";
    const auto red = run("pdftoppm -f 2 -l 2 -r 72 -x 0 -y 16 -W 64 -H 1 '" + first + "'").second;
    ASSERT_GE(red.size(), 64u * 3);
    const uint8_t* px = reinterpret_cast<const uint8_t*>(red.data() + red.size() - 64 * 3);
    EXPECT_TRUE(px[30] > 230 && px[31] < 25 && px[32] < 25) << "red stays red";
}

// A searchable PDF written while scanning: the pages go to recognition as
// they arrive; a cancel leaves no file, a finished scan the whole file.
TEST_F(OutputTest, ACancelledSearchableScanLeavesNoFileAndAFinishedOneItsPages) {
    StateHost host;
    host.state = 101;
    PdfOutputWriter writer{host, running_};
    out_->fileFormatType = 0;
    out_->isAddOCR = true;
    out_->fileOp_OCRLangType = 2;
    auto slot = writer.dispatchSlot();
    auto scan = [&](const std::string& path, int32_t pages) {
        for (int32_t i = 0; i < pages; ++i) {
            ImageRep gray = page(8, 600, 200, 300, i);
            ASSERT_TRUE(
                slot(gray, {8, 600, 200, 300, 300}, i == 0 ? std::optional(path) : std::nullopt, i, false));
        }
    };
    const std::string cancelled = outDir_ + "/cancelled.pdf";
    scan(cancelled, 3);
    writer.cancelPDF();
    EXPECT_TRUE(std::filesystem::is_empty(outDir_)) << "neither the file nor a part of it";

    const std::string finished = outDir_ + "/finished.pdf";
    scan(finished, 3);
    writer.checkClosePDF();
    EXPECT_FALSE(writer.isOpenPDF());
    std::string info;
    FILE* p = ::popen(("pdfinfo '" + finished + "' 2>&1").c_str(), "r");
    char b[4096];
    for (size_t n; p && (n = std::fread(b, 1, sizeof b, p)) > 0;) {
        info.append(b, n);
    }
    if (p) {
        ::pclose(p);
    }
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +3\n"));
}

// A cancel from the main thread while the writer thread's close waits for
// the recognition of the last pages: the discard wins, no file is left and
// the list does not name it.
using PdfCloseRace = OutputTest;

TEST_F(PdfCloseRace, ACancelWhileTheCloseWaitsForTheRecognitionLeavesNoFile) {
    StateHost host;
    host.state = 101;
    PdfOutputWriter writer{host, running_, PdfLibrary::pageAnalysis(), &files_};
    out_->fileFormatType = 0;
    out_->isAddOCR = true;
    out_->fileOp_OCRLangType = 2;
    const std::string pdf = outDir_ + "/closing.pdf";
    auto slot = writer.dispatchSlot();
    // Whole pages keep the engines busy well past the close's start.
    for (int32_t i = 0; i < 2; ++i) {
        ImageRep gray = page(8, 1240, 1754, 150, i);
        ASSERT_TRUE(
            slot(gray, {8, 1240, 1754, 150, 150}, i == 0 ? std::optional(pdf) : std::nullopt, i, false));
    }
    files_.addWriteFilePath(pdf);
    auto closer = std::async(std::launch::async, [&] { return writer.closePDF(); });
    while (qx::dox::pdfDocumentOpen()) {
        std::this_thread::yield();
    }
    writer.cancelPDF();
    EXPECT_EQ(closer.get(), DOX_ERR_DISCARDED);
    EXPECT_FALSE(writer.isOpenPDF());
    EXPECT_TRUE(std::filesystem::is_empty(outDir_)) << "neither the file nor a part of it";
    EXPECT_EQ(files_.cpyWriteFilePathArray(), std::vector<std::string>{});
}

} // namespace
} // namespace pgw::test
