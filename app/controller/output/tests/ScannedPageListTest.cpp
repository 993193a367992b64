/*
 * Exercises the list that holds a scan job's pages and their raw files, and the holder of job
 * copies that duplicates plug-in settings. The pages are backed by real files in the temporary
 * image folder, so what the list holds can be compared with what stays on disk. The list takes
 * pages only after initImgInfoArray, and releaseImgInfoArray ends the job. The copy test replaces
 * the plug-in store with an in-memory recorder, whose live and deleted settings show which ones a
 * copy owned.
 */
#include "OutputFixture.h"

#include "app/controller/ScanJobCopies.h"
#include "app/controller/output/ScannedPageList.h"
#include "app/foundation/KD_Func.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace pgw::test {
namespace {

class ScannedPageListTest : public OutputTest {
protected:
    // A page whose raw file "tmpImg_<n>" exists.
    std::shared_ptr<ImageInfoModel> rawPage(int n) {
        auto page = std::make_shared<ImageInfoModel>();
        std::string path = *PgwUtilsMethod::createAndTmpImgFolderPath() + "/tmpImg_" + std::to_string(n);
        writeFile(path, "raw");
        page->imgInfo_TmpImagePath.set(path);
        return page;
    }
    // A set makes the comparison independent of directory order. A listing that could not be had
    // also reads as an empty set.
    std::set<std::string> rawFiles() {
        auto names = KD_Func::directoryFilesAtPath(*PgwUtilsMethod::createAndTmpImgFolderPath());
        return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
    }
    // Shares files_ with the fixture, so paths a test records there are the ones a release may
    // delete.
    ScannedPageList pages_{files_};
};

TEST_F(ScannedPageListTest, PagesAreKeptInOrderForTheWholeJob) {
    EXPECT_EQ(pages_.addImgInfo(rawPage(0)), -1) << "no list outside a job";
    EXPECT_EQ(pages_.countOfImgInfoDict(), 0);
    EXPECT_EQ(pages_.imgInfoAtIndex(0), nullptr);

    pages_.initImgInfoArray();
    auto first = rawPage(1);
    EXPECT_EQ(pages_.addImgInfo(first), 0);
    EXPECT_EQ(pages_.addImgInfo(rawPage(2)), 1);
    // A null page is refused and takes no index: the count below is still 2.
    EXPECT_EQ(pages_.addImgInfo(nullptr), -1);
    pages_.initImgInfoArray(); // a further scan of the same job keeps its pages
    EXPECT_EQ(pages_.countOfImgInfoDict(), 2);
    EXPECT_EQ(pages_.imgInfoAtIndex(0), first);
    EXPECT_EQ(pages_.imgInfoAtIndex(2), nullptr);
    EXPECT_EQ(pages_.imgInfoAtIndex(-1), nullptr);
}

TEST_F(ScannedPageListTest, LastPageReceivedAndAllWrittenMarks) {
    pages_.initImgInfoArray();
    for (int i = 0; i < 5; ++i) {
        pages_.addImgInfo(rawPage(i));
    }
    // The second argument is the index of a page just written, so 4 means five written. All five
    // are held, but the last page has not been received yet.
    EXPECT_FALSE(pages_.isFinScanAndWritedFile(false, 4));
    // Index -1 reports no written page and leaves the earlier mark standing.
    EXPECT_TRUE(pages_.isFinScanAndWritedFile(true, -1)) << "five pages held, five written, last received";
    pages_.addImgInfo(rawPage(5));
    EXPECT_FALSE(pages_.isFinScanAndWritedFile(true, -1));
    // Index 5 makes six written of six held. The last-page mark from the earlier call still
    // counts, although false is passed here.
    EXPECT_TRUE(pages_.isFinScanAndWritedFile(false, 5));
    pages_.clearIsFinScan();
    EXPECT_FALSE(pages_.isFinScanAndWritedFile(false, 5));
    pages_.isFinScanAndWritedFile(true, -1);
    pages_.clearIsFinScanAndWritedFile();
    EXPECT_FALSE(pages_.isFinScanAndWritedFile(true, -1)) << "nothing written after clearing";
}

TEST_F(ScannedPageListTest, AfterAWriterCancelOnlyTheEarlierPagesAndTheirFilesStay) {
    pages_.initImgInfoArray();
    for (int i = 0; i < 6; ++i) {
        pages_.addImgInfo(rawPage(i));
    }
    // Belongs to no page, so it shows that files are deleted page by page and not by emptying the
    // folder.
    writeFile(*PgwUtilsMethod::createAndTmpImgFolderPath() + "/keep.me", "other");

    pages_.removeImgInfoByIndexOver(2);
    EXPECT_EQ(pages_.countOfImgInfoDict(), 6) << "nothing goes without the cancel mark";
    // The mark outlasts a removal: the later call with -1 drops pages without setting it again.
    pages_.setIsWriteFileCancel(true);
    // The index names the last page to keep: 2 keeps pages 0 to 2 and drops 3 to 5 with their
    // files.
    pages_.removeImgInfoByIndexOver(2);
    EXPECT_EQ(pages_.countOfImgInfoDict(), 3);
    EXPECT_EQ(rawFiles(), (std::set<std::string>{"tmpImg_0", "tmpImg_1", "tmpImg_2", "keep.me"}));

    // A failure on the first page drops every page.
    pages_.removeImgInfoByIndexOver(-1);
    EXPECT_EQ(pages_.countOfImgInfoDict(), 0);
    EXPECT_EQ(rawFiles(), (std::set<std::string>{"keep.me"}));
    // No index, or one below -1, must be harmless on an empty list; the test only needs both calls
    // to return.
    pages_.removeImgInfoByIndexOver(std::nullopt);
    pages_.removeImgInfoByIndexOver(-2);
}

TEST_F(ScannedPageListTest, ReleasingTheJobDeletesWrittenFilesOnlyWhenAsked) {
    for (bool remove : {false, true}) {
        pages_.initImgInfoArray();
        pages_.addImgInfo(rawPage(0));
        std::string written = outDir_ + "/written.pdf";
        writeFile(written, "pdf");
        files_.addWriteFilePath(written);
        int calls = 0;
        // The three hooks share one counter, so the total is checked but not their order.
        ScannedPageList::ReleaseHooks hooks{[&] { ++calls; }, [&] { ++calls; }, [&] { ++calls; }};
        pages_.releaseImgInfoArray(remove, hooks);
        EXPECT_EQ(calls, 3);
        EXPECT_FALSE(pages_.hasList());
        EXPECT_FALSE(out_->writeFilePathArray.get());
        EXPECT_EQ(fs::exists(written), !remove);
        pages_.releaseImgInfoArray(remove, hooks);
        EXPECT_EQ(calls, 3) << "a second release does nothing";
    }
}

// Stands in for the plug-in store. A non-zero result from copyID means refusal and leaves newID
// unwritten; copies are numbered from 1, so the first copy of "panel-1" is "panel-1-copy1".
class RecordingPlugins : public PluginSettingStore {
public:
    bool isLoaded(const std::string& id) const override { return id != "Gone.plugin"; }
    int32_t copyID(const std::string& plugin, const std::string& setting, std::string* newID) override {
        if (plugin == "Refuses.plugin") {
            return int32_t(0x8ffc0200);
        }
        *newID = setting + "-copy" + std::to_string(++copies);
        settings.insert(*newID);
        return 0;
    }
    int32_t deleteID(const std::string&, const std::string& setting) override {
        deleted.push_back(setting);
        settings.erase(setting);
        return 0;
    }
    std::set<std::string> settings{"panel-1", "panel-2", "panel-3"};
    std::vector<std::string> deleted;
    int copies = 0;
};

TEST_F(ScannedPageListTest, JobCopiesDuplicateAndDropOnlyTheirOwnPluginSettings) {
    RecordingPlugins plugins;
    RunningJobSlot running;
    ScanJobCopies copies(running, &plugins);
    auto panel = std::make_shared<JobModel>();
    std::vector<std::shared_ptr<OutputModel>> outs;
    // Four cases: copied, refused by the plug-in, plug-in not loaded, and an output with no
    // plug-in.
    const std::pair<const char*, const char*> settings[] = {
        {"Mail.plugin", "panel-1"}, {"Refuses.plugin", "panel-2"}, {"Gone.plugin", "panel-3"}, {"", ""}};
    for (auto [plugin, setting] : settings) {
        auto o = std::make_shared<OutputModel>();
        o->pluginID.set(plugin);
        o->pluginGUID.set(setting);
        outs.push_back(o);
    }
    panel->jobOutputModel_List.set(outs);

    copies.setTmpCopyJobModel_Scan(panel);
    auto held = copies.tmpCopyJobModel_Scan();
    ASSERT_TRUE(held);
    ASSERT_NE(held, panel);
    auto heldOuts = held->jobOutputModel_List.get();
    EXPECT_EQ(heldOuts[0]->pluginGUID.get(), "panel-1-copy1");
    EXPECT_EQ(heldOuts[1]->pluginGUID.get(), std::nullopt) << "refused: the copy keeps no setting";
    EXPECT_EQ(heldOuts[2]->pluginGUID.get(), std::nullopt) << "plug-in not loaded";
    // The copy has output objects of its own, so renaming its setting leaves the panel's job
    // alone.
    EXPECT_EQ(outs[0]->pluginGUID.get(), "panel-1");

    copies.setTmpCopyJobModel_Scan(panel); // another job while one is held: nothing
    EXPECT_EQ(copies.tmpCopyJobModel_Scan(), held);

    // Dropping the copy deletes just the setting made for it. The other outputs hold no setting
    // ID, so "panel-2" and "panel-3" survive.
    copies.setTmpCopyJobModel_Scan(nullptr);
    EXPECT_EQ(copies.tmpCopyJobModel_Scan(), nullptr);
    EXPECT_EQ(plugins.deleted, (std::vector<std::string>{"panel-1-copy1"}));
    EXPECT_EQ(plugins.settings, (std::set<std::string>{"panel-1", "panel-2", "panel-3"}));

    auto finished = std::make_shared<JobModel>();
    auto done = std::make_shared<OutputModel>();
    done->pluginID.set("Mail.plugin");
    done->pluginGUID.set("done-1");
    finished->jobOutputModel_List.set({done});
    // A finished job is taken with its setting as it is: clearing it deletes "done-1" itself, not
    // a duplicate.
    copies.setTmpJobModel_Complete(finished);
    copies.setTmpJobModel_Complete(nullptr);
    EXPECT_EQ(plugins.deleted, (std::vector<std::string>{"panel-1-copy1", "done-1"}));
}

} // namespace
} // namespace pgw::test
