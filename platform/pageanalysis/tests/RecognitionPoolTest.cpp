#include "PdfTools.h"

#include "platform/pageanalysis/PdfSession.h"
#include "platform/pageanalysis/RecognitionPool.h"

#include <gmock/gmock.h>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

// Qt paints the test pages on threads of its own, in code built without
// the race detector: what it reports there is not ours.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\nrace:libQt6Gui.so\n";
}

namespace qx::dox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> folderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

class RecognitionPoolTest : public PdfTest {
protected:
    void TearDown() override {
        setRecognitionEngines(0);
        PdfTest::TearDown();
    }
    // Pages of their own words; the first is the largest, so that later
    // pages are recognised before it when several engines run.
    static std::vector<TestPage> pages() {
        std::vector<TestPage> v;
        v.push_back(textPage("FIRST 1001", DOX_IMAGE_GRAY, 2400, 480, 300));
        const char* words[] = {"SECOND 2002", "THIRD 3003", "FOURTH 4004", "FIFTH 5005", "SIXTH 6006"};
        for (size_t i = 0; i < std::size(words); ++i) {
            v.push_back(textPage(words[i], i % 2 ? DOX_IMAGE_BILEVEL : DOX_IMAGE_GRAY, 1200, 240, 300));
        }
        return v;
    }
    static std::vector<const TestPage*> pointers(const std::vector<TestPage>& pages) {
        std::vector<const TestPage*> p;
        for (const TestPage& page : pages) {
            p.push_back(&page);
        }
        return p;
    }
    // An English text layer on `engines` engines.
    static bool openSearchable(const std::string& pdf, size_t engines) {
        setRecognitionEngines(engines);
        return DOXC_exmodeset(DOX_PDF_NORMAL, 2, 0) == DOX_OK && DOXC_exopen(pdf.c_str(), 1, 0) == DOX_OK;
    }
    // The page's words, with their boxes as `<word xMin=...>` lines when asked.
    static std::string wordsOfPage(const std::string& pdf, int page, bool boxes) {
        const std::string n = std::to_string(page);
        const std::string out = run("pdftotext " + std::string(boxes ? "-bbox " : "") + "-f " + n + " -l " +
                                    n + " '" + pdf + "' -")
                                    .output;
        const size_t doc = out.find("<doc>");
        return boxes && doc != std::string::npos ? out.substr(doc) : out; // past the file's dates
    }
};

TEST_F(RecognitionPoolTest, OneAndFourEnginesWriteTheSameWordsOnTheSamePages) {
    const std::vector<TestPage> all = pages();
    const WriteOptions text{.language = 2};
    const std::string one = path("one.pdf");
    const std::string four = path("four.pdf");
    setRecognitionEngines(1);
    writePdf(one, pointers(all), text);
    setRecognitionEngines(4);
    writePdf(four, pointers(all), text);

    const char* expected[] = {"FIRST", "SECOND", "THIRD", "FOURTH", "FIFTH", "SIXTH"};
    for (int page = 1; page <= int(all.size()); ++page) {
        EXPECT_THAT(wordsOfPage(four, page, false), HasSubstr(expected[page - 1])) << page;
        // The same words in the same boxes: the text layers are the same.
        EXPECT_EQ(wordsOfPage(one, page, true), wordsOfPage(four, page, true)) << page;
    }
    EXPECT_EQ(run("qpdf --check '" + four + "'").status, 0);
}

TEST_F(RecognitionPoolTest, TheFileTakesItsNameOnlyWhenItIsFinished) {
    const std::vector<TestPage> all = pages();
    const std::string pdf = path("named.pdf");
    ASSERT_TRUE(openSearchable(pdf, 2));
    for (const TestPage& p : all) {
        ASSERT_EQ(DOXC_spmake(&p.record, &p.area), DOX_OK);
    }
    EXPECT_FALSE(exists(pdf)) << "no half-written PDF under its name";
    ASSERT_EQ(DOXC_exclose(0), DOX_OK);
    EXPECT_THAT(folderEntries(dir_), ::testing::ElementsAre("named.pdf"));
    EXPECT_THAT(wordsOfPage(pdf, 6, false), HasSubstr("SIXTH"));
}

TEST_F(RecognitionPoolTest, ADiscardStopsAtOnceAndLeavesNoFile) {
    const std::vector<TestPage> all = pages();
    // One engine holds two pages: the third page waits for room when the
    // discard comes from another thread.
    const std::string pdf = path("cancelled.pdf");
    ASSERT_TRUE(openSearchable(pdf, 1));
    std::promise<void> twoIn;
    auto writer = std::async(std::launch::async, [&] {
        std::vector<int> results;
        for (size_t i = 0; i < all.size(); ++i) {
            if (i == 2) {
                twoIn.set_value();
            }
            results.push_back(DOXC_spmake(&all[i].record, &all[i].area));
        }
        return results;
    });
    twoIn.get_future().wait();
    EXPECT_EQ(DOXC_exclose(DOX_CLOSE_DISCARD), DOX_OK);
    const std::vector<int> results = writer.get();
    EXPECT_EQ(results[0], DOX_OK);
    EXPECT_EQ(results.back(), DOX_ERR_STATE) << "no document after the discard";
    EXPECT_THAT(folderEntries(dir_), IsEmpty()) << "neither the PDF nor its part";
    EXPECT_EQ(DOXC_exclose(0), DOX_ERR_STATE);

    // The engines go on with the next document.
    const std::string next = path("next.pdf");
    writePdf(next, {&all[1]}, WriteOptions{.language = 2});
    EXPECT_THAT(wordsOfPage(next, 1, false), HasSubstr("SECOND"));
}

// A close waits for the recognition of its pages; a discard meanwhile still
// wins: the close keeps no file and says why.
TEST_F(RecognitionPoolTest, ADiscardWhileACloseWaitsForTheRecognitionWins) {
    const std::vector<TestPage> all = pages();
    const std::string pdf = path("closing.pdf");
    ASSERT_TRUE(openSearchable(pdf, 1));
    for (const TestPage& p : all) {
        ASSERT_EQ(DOXC_spmake(&p.record, &p.area), DOX_OK);
    }
    auto closer = std::async(std::launch::async, [] { return DOXC_exclose(0); });
    // The close has taken the document once no document is open any more.
    while (pdfDocumentOpen()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(DOXC_exclose(DOX_CLOSE_DISCARD), DOX_OK);
    EXPECT_EQ(closer.get(), DOX_ERR_DISCARDED);
    EXPECT_THAT(folderEntries(dir_), IsEmpty()) << "neither the PDF nor its part";
    EXPECT_EQ(DOXC_exclose(DOX_CLOSE_DISCARD), DOX_ERR_STATE) << "nothing left to discard";

    // A discard after the close has finished the file is too late, and says so.
    const std::string kept = path("kept.pdf");
    writePdf(kept, {&all[1]}, WriteOptions{.language = 2});
    EXPECT_EQ(DOXC_exclose(DOX_CLOSE_DISCARD), DOX_ERR_STATE);
    EXPECT_THAT(wordsOfPage(kept, 1, false), HasSubstr("SECOND"));
}

TEST(RecognitionEngines, TheSettingAndTheMemoryBoundTheCount) {
    setRecognitionEngines(3);
    EXPECT_EQ(recognitionEngines(4 << 20), 3u);
    EXPECT_EQ(recognitionEngines(uint64_t(1) << 50), 1u) << "data larger than the memory: one engine";
    setRecognitionEngines(0);
    ::setenv("QXT72_OCR_ENGINES", "2", 1);
    EXPECT_EQ(recognitionEngines(4 << 20), 2u);
    ::unsetenv("QXT72_OCR_ENGINES");
    EXPECT_GE(recognitionEngines(4 << 20), 1u);

    // One per core that the process may run on (taskset), not per core of the machine.
    std::thread pinned([] {
        cpu_set_t allowed;
        ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int first = 0;
        while (!CPU_ISSET(first, &allowed)) {
            ++first;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
        EXPECT_EQ(usableCores(), 1u);
        EXPECT_EQ(recognitionEngines(4 << 20), 1u);
    });
    pinned.join();
}

} // namespace
} // namespace qx::dox::test
