/*
 * Checks how output files get their names and how the lists of written files are kept, by calling
 * files_ on real files in outDir_ and comparing names, lists and what is left on disk. The tests
 * steer it through shared state: the flags on out_, and outputIndex and the output list on job_.
 * Order matters within a test, since files created by one call are the taken names of the next,
 * and initWriteFilePathArray() starts the serial numbers again.
 */
#include "OutputFixture.h"

#include "app/foundation/KD_Func.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace pgw::test {
namespace {

class WrittenFileListTest : public OutputTest {
protected:
    std::string at(const std::string& name) const { return outDir_ + "/" + name; }
    void touch(const std::string& name) { writeFile(at(name), "x"); }
    // The name the hand-off would get for `name`, created there as the hand-off would.
    std::string take(const std::string& name, bool create = true) {
        // The false marks an ordinary output name, as opposed to one of the hand-off's own moves,
        // which take true.
        auto p = files_.checkFilePath(at(name), false);
        if (!p) {
            return "<none>";
        }
        if (create) {
            writeFile(*p, "x");
        }
        // Cuts outDir_ and the slash after it, so that expectations can be written as bare names.
        return p->substr(outDir_.size() + 1);
    }
};

TEST_F(WrittenFileListTest, CollisionRuleRaisesTheTrailingNumber) {
    out_->isAddNumber = false;
    struct Case {
        const char* taken;
        const char* expected;
    };
    // The digits keep their width until the number outgrows it: 099 gives 100, 999 gives 1000 and
    // 9 gives 10. A name that does not end in a number, such as Scan_A, gets a new "_001" instead.
    const Case cases[] = {
        {"Scan.pdf", "Scan_001.pdf"},      {"Scan_001.pdf", "Scan_002.pdf"}, {"Scan_099.pdf", "Scan_100.pdf"},
        {"Scan_999.pdf", "Scan_1000.pdf"}, {"Scan_9.pdf", "Scan_10.pdf"},    {"Scan_A.pdf", "Scan_A_001.pdf"},
    };
    for (const Case& c : cases) {
        touch(c.taken);
        EXPECT_EQ(take(c.taken, false), c.expected) << c.taken;
        // As take() was told not to create its answer, removing the taken file leaves nothing that
        // could collide in the next case.
        fs::remove(at(c.taken));
    }
    // The free part Doc: Doc_A has no number of its own.
    out_->freeFileName.set("Doc");
    EXPECT_FALSE(files_.isAddedNumInString("Doc_A.pdf"));
    EXPECT_TRUE(files_.isAddedNumInString("Doc_12.pdf"));
    EXPECT_FALSE(files_.isAddedNumInString("Other_12.pdf")); // the free part is missing
    touch("Doc_A.pdf");
    EXPECT_EQ(take("Doc_A.pdf", false), "Doc_A_001.pdf");
}

TEST_F(WrittenFileListTest, SerialNumbersCountOnWithinAnOutput) {
    out_->isUseFNSetting = true;
    out_->isAddNumber = true;
    // The file-name builder answers the start number every time.
    EXPECT_EQ(take("Scan_001.pdf"), "Scan_001.pdf");
    // The name asked for is the same, but the last number given was 1, so the count goes on to 2
    // and then 3.
    EXPECT_EQ(take("Scan_001.pdf"), "Scan_002.pdf");
    EXPECT_EQ(take("Scan_001.pdf"), "Scan_003.pdf");

    // A new output starts again; 002 is already there.
    fs::remove_all(outDir_);
    // The folder is emptied because 001 to 003 from the first half would otherwise still be taken,
    // and the restart could not be seen.
    fs::create_directories(outDir_);
    files_.initWriteFilePathArray(false);
    touch("Scan_002.pdf");
    EXPECT_EQ(take("Scan_001.pdf"), "Scan_001.pdf");
    // The count moves to 2, finds Scan_002.pdf on disk and goes on to 3; the next call then
    // continues from 3, not from 2.
    EXPECT_EQ(take("Scan_001.pdf"), "Scan_003.pdf");
    EXPECT_EQ(take("Scan_001.pdf"), "Scan_004.pdf");

    // Off: a taken name gets "_001", the next of the same name "_002".
    out_->isAddNumber = false;
    touch("Page.png");
    EXPECT_EQ(take("Page.png"), "Page_001.png");
    // Both Page.png and Page_001.png exist by now, so the number is raised twice. Here it comes
    // from the files on disk.
    EXPECT_EQ(take("Page.png"), "Page_002.png");
    // The hand-off's own moves never count on.
    out_->isAddNumber = true;
    files_.initWriteFilePathArray(false);
    EXPECT_EQ(files_.checkFilePath(at("Move_005.pdf"), true), at("Move_005.pdf"));
    // Still -1 after the move, so the 5 in Move_005.pdf was not taken up as the serial number.
    EXPECT_EQ(files_.addNumIndex(), -1);
}

TEST_F(WrittenFileListTest, NamingHelpersOnTheirEdges) {
    EXPECT_EQ(files_.numberInPath(at("Scan_042.pdf")), 42);
    EXPECT_EQ(files_.numberInPath(at("Scan.pdf")), -1);
    EXPECT_EQ(files_.numberInPath(at("Scan_.pdf")), -1);
    // Text after the underscore that does not start with a digit reads as 0, while no underscore,
    // or nothing after it, reads as -1.
    EXPECT_EQ(files_.numberInPath(at("Scan_x7.pdf")), 0);
    EXPECT_EQ(files_.numberInPath(root_ + "/nowhere/Scan_1.pdf"), -1);
    EXPECT_EQ(files_.numberInPath(std::nullopt), -1);
    // The new number is padded to the width of the old one, so 07 becomes 08; 99 to 100 needs a
    // third digit and gets it.
    EXPECT_EQ(files_.changeNumInPath(at("Scan_07.pdf"), 8), at("Scan_08.pdf"));
    EXPECT_EQ(files_.changeNumInPath(at("Scan_99.pdf"), 100), at("Scan_100.pdf"));
    EXPECT_EQ(files_.changeNumInPath(root_ + "/nowhere/a_1.pdf", 2), std::nullopt);
    // No file named Scan was created here, yet the number is added: this helper does not wait for
    // a collision. It also copes with a name without an extension.
    EXPECT_EQ(files_.checkPathAndAddNumStrForPath(at("Scan"), false), at("Scan_001"));
    // The largest number that fits the digits: three give 999, and none give 0.
    EXPECT_EQ(WrittenFileList::maxDigNumForFileWrite(3), 999);
    EXPECT_EQ(WrittenFileList::maxDigNumForFileWrite(0), 0);
}

TEST_F(WrittenFileListTest, NamesFromStoredTextCannotLeaveTheirFolder) {
    for (const char* bad : {"../escape.pdf", ".hidden.pdf", "a/b.pdf", "", ".."}) {
        EXPECT_EQ(WrittenFileList::finalPathInFolder(outDir_, bad), std::nullopt) << bad;
        EXPECT_EQ(files_.checkFilePath(outDir_ + "/" + bad, false), std::nullopt) << bad;
    }
    // Joined from pieces because a plain literal would be cut at its first NUL when turned into a
    // string, and the test would then only see "a".
    std::string withNul = std::string("a") + '\0' + "b.pdf";
    EXPECT_EQ(WrittenFileList::finalPathInFolder(outDir_, withNul), std::nullopt);
    EXPECT_EQ(WrittenFileList::finalPathInFolder(outDir_, "Scan 1.pdf"), outDir_ + "/Scan 1.pdf");
    EXPECT_EQ(WrittenFileList::finalPathInFolder("relative", "Scan.pdf"), std::nullopt);
    // A dangling link counts as taken: writing there would follow it.
    fs::create_symlink(root_ + "/elsewhere", at("Link.pdf"));
    EXPECT_EQ(take("Link.pdf", false), "Link_001.pdf");
}

TEST_F(WrittenFileListTest, ListsOfTheCurrentOrEveryOutput) {
    auto second = std::make_shared<OutputModel>();
    job_->jobOutputModel_List.set({out_, second});
    files_.initWriteFilePathArray(true);
    // The true reaches every output of the job, so second has a list although out_ is the current
    // output.
    ASSERT_TRUE(second->writeFilePathArray.get());

    touch("a.pdf");
    touch("b.pdf");
    files_.addWriteFilePath(at("a.pdf"));
    files_.addWriteFilePath(at("b.pdf"));
    EXPECT_EQ(files_.writeFilePathAtIndex(1), at("b.pdf"));
    EXPECT_EQ(files_.writeFilePathAtIndex(5), std::nullopt);
    EXPECT_EQ(files_.writeFilePathAtIndex(-1), std::nullopt);
    auto copy = files_.cpyWriteFilePathArray();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), 2u);

    // Without deleting, only the current output's list goes.
    files_.releaseWriteFilePathArray(false, false);
    EXPECT_FALSE(out_->writeFilePathArray.get());
    EXPECT_TRUE(second->writeFilePathArray.get());
    EXPECT_TRUE(fs::exists(at("a.pdf")));
    files_.addWriteFilePath(at("a.pdf")); // no list: nothing
    EXPECT_EQ(files_.cpyWriteFilePathArray(), std::nullopt);

    // A confirmed cancel deletes every listed file of every output.
    files_.initWriteFilePathArray(false);
    files_.addWriteFilePath(at("a.pdf"));
    // Puts b.pdf on the list of second. The release below must then also reach a.pdf, which
    // belongs to an output that is no longer current.
    job_->outputIndex = 1;
    files_.addWriteFilePath(at("b.pdf"));
    files_.releaseWriteFilePathArray(true, true);
    EXPECT_FALSE(fs::exists(at("a.pdf")));
    EXPECT_FALSE(fs::exists(at("b.pdf")));
    EXPECT_FALSE(second->writeFilePathArray.get());
}

TEST_F(WrittenFileListTest, FreshPrivateTemporaryFolderPerOutput) {
    auto first = files_.remakeTmpDirForSendPlugin();
    ASSERT_TRUE(first);
    EXPECT_TRUE(KD_Func::isDirectory(*first));
    struct stat st {};
    ASSERT_EQ(::stat(first->c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: everything for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(out_->tmpDirForSendPlugin.get(), first);

    // Gives the folder some content, so that its removal below is shown to work on a folder that
    // is not empty.
    writeFile(*first + "/page.pdf", "x");
    files_.addWriteFilePath(*first + "/page.pdf");
    auto again = files_.remakeTmpDirForSendPlugin();
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *first);
    EXPECT_FALSE(fs::exists(*first)) << "the folder this made before is gone";

    // An output index beyond the job's outputs answers none and changes nothing.
    job_->outputIndex = 3;
    EXPECT_EQ(files_.remakeTmpDirForSendPlugin(), std::nullopt);
    EXPECT_TRUE(fs::exists(*again));
    // The refused call left this folder in place, so the test clears it away itself.
    fs::remove_all(*again);
}

} // namespace
} // namespace pgw::test
