// What twscan's scan leaves in its output folder when writing fails, when
// a link is planted at a page's name, and when the folder already holds a
// scan: every page is whole or absent, nothing temporary stays behind, and
// existing pages are replaced only with --overwrite, never through a link.
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <semaphore.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using twscan_test::LockName;
using twscan_test::RunCommand;
using twscan_test::ToolRun;

// Reads in binary mode so that the bytes compare exactly. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a fresh folder and runs twscan into its subfolder out. SetUp leaves that
// subfolder unmade, so the tool has to create it unless a test does so first.
class TwscanPageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "twscan_files_XXXXXX").string();
        // mkdtemp writes the real name over the X characters in place, so pattern is the folder's
        // path only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
        mOut = mFolder + "/out";
    }
    void TearDown() override {
        // The semaphore and the file in /tmp share the lock name, which holds this process's id,
        // so removing them does not touch test files running in parallel. A name that does not
        // exist only makes the call fail, which is ignored.
        sem_unlink(("/" + LockName("files")).c_str());
        unlink(("/tmp/" + LockName("files")).c_str());
        fs::remove_all(mFolder);
    }
    // Two colour pages of 600 x 600 pixels from the test module; a file
    // size limit (bytes, 0 for none) makes every write past it fail as on
    // a full disk.
    ToolRun Scan(const std::string& args, long sizeLimit = 0) {
        // prlimit starts twscan itself under the limit, so the test process and the gm runs can
        // still write files of any size.
        const std::string limit = sizeLimit > 0 ? "prlimit --fsize=" + std::to_string(sizeLimit) + " " : "";
        // A write past the limit raises SIGXFSZ, which would kill the program. An ignored signal
        // stays ignored across exec, so the write fails with "File too large" instead and twscan
        // can report it. The page size of 2400 is in 1/1200 inch, which makes 600 pixels at 300
        // dpi.
        return RunCommand(
            "trap '' XFSZ; TWAIN_DS_PATH='" TWSCAN_TEST_DS_DIR "' QXT72_LOCK_NAME=" + LockName("files") +
            " QXT72_TEST_PAGE=2400,2400 exec " + limit + "'" TWSCAN_PATH "' --scan --output '" + mOut +
            "' --set pixeltype=2 " + args + " 2>&1");
    }
    // The folder's names, sorted.
    std::vector<std::string> Names() const {
        // The iterator throws when the folder is missing, so an empty list means that the folder
        // exists and holds nothing.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mOut))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting lets callers compare whole lists and take
        // front() as the first page.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Identify(const std::string& path) {
        std::string said = RunCommand("gm identify -format '%m %wx%h\\n' '" + path + "' 2>&1").output;
        // Cuts repeated line ends at the end down to one, so "TIFF 600x600\n\n" becomes "TIFF
        // 600x600\n". The size check keeps the index size() - 2 in range.
        while (said.size() > 1 && said.back() == '\n' && said[said.size() - 2] == '\n')
            said.pop_back();
        return said;
    }
    std::string mFolder;
    std::string mOut;
};

TEST_F(TwscanPageFiles, AFailedWriteIsStatusOneAndLeavesNoFileUnderThePagesName) {
    for (const char* format : {"png", "tiff", "jpeg"}) {
        SCOPED_TRACE(format);
        // Starts each format on an empty folder, so that the Names() check sees only what this run
        // left.
        fs::remove_all(mOut);
        const ToolRun run = Scan(std::string("--format ") + format, 512);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("cannot write " + mOut + "/page-0001."), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("File too large"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\n0 pages\n"), std::string::npos) << run.output;
        EXPECT_EQ(Names(), std::vector<std::string>{}) << "neither the page nor its temporary file";
    }
}

TEST_F(TwscanPageFiles, AMultiPageFileKeepsItsCommittedPagesWhenTheNextOneFails) {
    // Room for the first page's state (about 830 KB), not for the second's.
    const ToolRun run = Scan("--format tiff-multi", 1200000);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("page 1: "), std::string::npos) << run.output;
    // A page's line may appear only once the page is in the file. The limit lies between one page
    // and two, about 830 KB and 1660 KB, so page 1 is announced and page 2 is not.
    EXPECT_EQ(run.output.find("page 2: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cannot write " + mOut + "/pages.tif"), std::string::npos) << run.output;
    EXPECT_EQ(Names(), std::vector<std::string>{"pages.tif"});
    // gm prints a line for each image in the file, so a single line shows that the file is
    // readable and holds just the first page.
    EXPECT_EQ(Identify(mOut + "/pages.tif"), "TIFF 600x600\n");
}

TEST_F(TwscanPageFiles, ASecondScanIntoTheFolderIsRefusedBeforeAnySheetUnlessOverwriteIsGiven) {
    for (const char* format : {"png", "tiff-multi"}) {
        SCOPED_TRACE(format);
        fs::remove_all(mOut);
        ASSERT_EQ(Scan(std::string("--format ") + format).status, 0);
        const std::vector<std::string> first = Names();
        const std::string page = mOut + "/" + first.front();
        const std::string before = ReadFile(page);
        // Moves the file's time back an hour so that a rewrite shows even where file times are
        // coarse. The time is then read back, since the file system may round what was set.
        fs::last_write_time(page, fs::last_write_time(page) - std::chrono::hours(1));
        const auto stamp = fs::last_write_time(page);

        const ToolRun again = Scan(std::string("--format ") + format);
        EXPECT_EQ(again.status, 1) << again.output;
        EXPECT_NE(again.output.find("already holds " + first.front() + "; give --overwrite"),
                  std::string::npos)
            << again.output;
        EXPECT_EQ(again.output.find("page 1: "), std::string::npos) << "refused before the first sheet";
        EXPECT_EQ(fs::last_write_time(page), stamp);

        const ToolRun replaced = Scan(std::string("--format ") + format + " --overwrite");
        EXPECT_EQ(replaced.status, 0) << replaced.output;
        // The same names as after the first scan also mean that the replacing run left no
        // temporary file.
        EXPECT_EQ(Names(), first);
        EXPECT_NE(fs::last_write_time(page), stamp);
        EXPECT_EQ(ReadFile(page), before) << "the same sheets give the same file";
    }
    // Another format's pages are no reason to refuse.
    EXPECT_EQ(Scan("--format jpeg").status, 0);
}

TEST_F(TwscanPageFiles, ALinkAtAPagesNameIsNeverFollowed) {
    const std::string target = mFolder + "/precious.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the scan starts.
    std::ofstream(target) << "keep me";
    fs::create_directories(mOut);
    // The link sits at the second page's name while the first is free, so the check before feeding
    // has to look past page 1.
    fs::create_symlink(target, mOut + "/page-0002.png");

    const ToolRun refused = Scan("--format png");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("already holds page-0002.png"), std::string::npos) << refused.output;
    EXPECT_TRUE(fs::is_symlink(mOut + "/page-0002.png"));

    const ToolRun replaced = Scan("--format png --overwrite");
    EXPECT_EQ(replaced.status, 0) << replaced.output;
    // Unchanged text shows that the page took over the name in the folder and was not written
    // through the link.
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_FALSE(fs::is_symlink(mOut + "/page-0002.png")) << "the link itself is replaced";
    EXPECT_EQ(Identify(mOut + "/page-0002.png"), "PNG 600x600\n");
}

TEST_F(TwscanPageFiles, AFileTransferLeavesNoTransferFileBehind) {
    ASSERT_EQ(Scan("--format png --xfer file").status, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"page-0001.png", "page-0002.png"}));
    // The source's own write of the transfer file fails.
    fs::remove_all(mOut);
    const ToolRun failed = Scan("--format png --xfer file", 512);
    EXPECT_EQ(failed.status, 1) << failed.output;
    // Neither the transfer file that was cut short nor a page made from it may remain.
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

} // namespace
