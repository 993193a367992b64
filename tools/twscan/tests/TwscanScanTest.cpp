// twscan as a scan host against the built data source on the simulated
// scanner: every sheet of the stack lands in the output folder in the asked
// format, and the exit status tells a normal end from a failed scan.
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <semaphore.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using twscan_test::LockName;
using twscan_test::RunCommand;
using twscan_test::ToolRun;

// A command with its standard error in its output.
ToolRun Shell(const std::string& command) {
    return RunCommand(command + " 2>&1");
}

class TwscanScan : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "twscan_scan_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
        // Two letter sheets, text on both sides.
        std::ofstream stack(mFolder + "/stack.txt");
        stack << "qxsim-sheets 1\nsheet paper=letter front=text back=text count=2\n";
    }
    void TearDown() override {
        sem_unlink(("/" + LockName("scan")).c_str());
        unlink(("/tmp/" + LockName("scan")).c_str());
        fs::remove_all(mFolder);
    }
    ToolRun Scan(const std::string& args, const std::string& faults = "") {
        return ScanInto(mFolder + "/out", args, faults);
    }
    ToolRun ScanInto(const std::string& out, const std::string& args, const std::string& faults = "") {
        fs::create_directories(mFolder + "/config");
        std::string environment = "TWAIN_DS_PATH='" TWSCAN_DS_DIR "' QXT72_LOCK_NAME=" + LockName("scan") +
                                  " QXT72_SIMULATOR='" + mFolder + "/stack.txt' XDG_CONFIG_HOME='" + mFolder +
                                  "/config'";
        if (!faults.empty())
            environment += " QXT72_SIM_FAULTS=" + faults;
        return Shell(environment + " '" TWSCAN_PATH "' --scan --output '" + out + "' " + args);
    }
    // What a reader outside the project (GraphicsMagick) says of a file:
    // format, size and depth, a line per page.
    static std::string Identify(const std::string& path) {
        const std::string said = Shell("gm identify -format '%m %wx%h %q\\n' '" + path + "'").output;
        std::string lines;
        size_t at = 0;
        while (at < said.size()) {
            const size_t end = said.find('\n', at);
            const std::string line = said.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!line.empty())
                lines += line + "\n";
            at = end == std::string::npos ? said.size() : end + 1;
        }
        return lines;
    }
    std::string mFolder;
};

TEST_F(TwscanScan, ADuplexBatchLandsAsOneFilePerPage) {
    const ToolRun run =
        Scan("--set duplexenabled=1 --set xresolution=100 --set yresolution=100 --set pixeltype=1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("page 1: front, 850x1100 px, 100 dpi, gray, 935000 bytes"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("page 2: back, 850x1100 px"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n4 pages\n"), std::string::npos) << run.output;
    for (int n = 1; n <= 4; ++n) {
        const std::string path = mFolder + "/out/page-000" + std::to_string(n) + ".png";
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(Identify(path), "PNG 850x1100 8\n");
    }
}

TEST_F(TwscanScan, AFoundPageComesOutStraightAndCroppedOnBothSides) {
    // An A5 sheet fed 3 degrees askew, off centre and late: both sides come
    // out at the sheet's own size, not the scan window's.
    std::ofstream(mFolder + "/stack.txt")
        << "qxsim-sheets 1\nsheet paper=a5 skew=3 offset=600,240 front=text back=text\n";
    const ToolRun run = Scan("--set duplexenabled=1 --set xresolution=150 --set yresolution=150 "
                             "--set pixeltype=1 --set deskew=1 --set detectpagesize=1");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* side : {"page 1: front, ", "page 2: back, "}) {
        const size_t at = run.output.find(side);
        ASSERT_NE(at, std::string::npos) << run.output;
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at + std::strlen(side), "%dx%d", &width, &height), 2);
        // A5 at 150 dpi is 874 x 1240; the finder may keep a line or two of the edge.
        EXPECT_NEAR(width, 874, 12) << side;
        EXPECT_NEAR(height, 1240, 12) << side;
    }
}

struct FormatCase {
    const char* args;
    const char* file;
    const char* identified;
};

class TwscanFormats : public TwscanScan, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TwscanFormats, WriteWhatTheFormatSays) {
    const ToolRun run = Scan(std::string("--set xresolution=100 --set yresolution=100 ") + GetParam().args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\n2 pages\n"), std::string::npos) << run.output;
    EXPECT_EQ(Identify(mFolder + "/out/" + GetParam().file), GetParam().identified);
}

// Black and white (the default) is 1 bit deep; a multi-page TIFF holds both pages.
const FormatCase kFormats[] = {
    {"--format png --xfer native", "page-0002.png", "PNG 850x1100 1\n"},
    {"--format tiff --xfer file", "page-0001.tif", "TIFF 850x1100 1\n"},
    {"--format tiff-multi", "pages.tif", "TIFF 850x1100 1\nTIFF 850x1100 1\n"},
    {"--format jpeg --set pixeltype=2 --xfer native", "page-0001.jpg", "JPEG 850x1100 8\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TwscanFormats, ::testing::ValuesIn(kFormats));

TEST_F(TwscanScan, AJamEndsWithStatusOneAndTheDeviceCode) {
    std::ofstream stack(mFolder + "/stack.txt");
    stack << "qxsim-sheets 1\nsheet paper=letter\nsheet paper=letter fault=jam\n";
    stack.close();
    const ToolRun run = Scan("--set xresolution=100 --set yresolution=100");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("page 1: front"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("device code 0x30000"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n1 pages\n"), std::string::npos) << run.output;
}

TEST_F(TwscanScan, ABadCommandLineIsStatusTwo) {
    EXPECT_EQ(Shell("'" TWSCAN_PATH "' --scan").status, 2);
    EXPECT_EQ(Shell("'" TWSCAN_PATH "' --scan --output x --format bmp").status, 2);
    EXPECT_EQ(Shell("'" TWSCAN_PATH "' --format png").status, 2);
}

// TWAIN's transfer count counts pages: three of a duplex batch are three
// sides, not two sheets.
TEST_F(TwscanScan, TheTransferCountCountsPages) {
    const ToolRun run =
        Scan("--set duplexenabled=1 --set xresolution=100 --set yresolution=100 --set xfercount=3");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\n3 pages\n"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(mFolder + "/out/page-0003.png"));
    EXPECT_FALSE(fs::exists(mFolder + "/out/page-0004.png"));
}

// The page finder looks only within the selected paper: detection with a
// smaller paper is warned of, with the maximum paper it is not.
TEST_F(TwscanScan, DetectionWithASmallerPaperIsWarnedOf) {
    const std::string warning = "warning: page-size detection finds the page only within the selected paper";
    ToolRun run = Scan("--set xresolution=100 --set yresolution=100 --set detectpagesize=1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(warning + " (papersize 9)"), std::string::npos) << run.output;
    run = Scan("--overwrite --set xresolution=100 --set yresolution=100 --set papersize=maximum --set "
               "detectpagesize=1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find(warning), std::string::npos) << run.output;
    // The letter page found on the belt, not the belt's full length.
    EXPECT_NE(run.output.find("page 1: front, 850x11"), std::string::npos) << run.output;
}

// A failed scan ends with the device's cause, not with the TWAIN call that
// the source cancelled after its alert.
TEST_F(TwscanScan, AFailedScanNamesItsCause) {
    struct Case {
        const char* what;
        const char* stack;
        const char* faults;
        const char* said;
    };
    const Case cases[] = {
        {"a jam at the first sheet", "qxsim-sheets 1\nsheet paper=letter fault=jam\n", "",
         "the scan failed: device code 0x30000: A paper jam"},
        {"an empty stack", "qxsim-sheets 1\n", "", "the scan failed: device code 0x20000"},
        {"a busy scanner", "qxsim-sheets 1\nsheet paper=letter\n", "busy@40",
         "the scan failed: device code 0x200, the scanner is busy"},
        {"an input/output error", "qxsim-sheets 1\nsheet paper=letter\n", "ioerror@40",
         "the scan failed: device code 0x300, input/output error"},
        {"a bad stack file", "no stack\n", "", "the scan failed: the scanner cannot be found"},
    };
    for (const Case& c : cases) {
        std::ofstream(mFolder + "/stack.txt") << c.stack;
        const ToolRun run = Scan("--set xresolution=100 --set yresolution=100", c.faults);
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_EQ(run.output.find("transfer failed"), std::string::npos) << c.what << "\n" << run.output;
    }
    // No scanner at all: the module's stand-in source answers.
    const ToolRun run =
        Shell("TWAIN_DS_PATH='" TWSCAN_DS_DIR "' QXT72_LOCK_NAME=" + LockName("scan") + " XDG_CONFIG_HOME='" +
              mFolder + "/config' '" TWSCAN_PATH "' --scan --output '" + mFolder + "/out'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the scan failed: the scanner cannot be found"), std::string::npos)
        << run.output;
}

TEST_F(TwscanScan, AScannerThatCannotBeOpenedIsNotCalledAMissingSource) {
    const ToolRun run = Scan("", "cover");
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the source could not open its scanner"), std::string::npos) << run.output;
}

// A folder that cannot take the pages is found before a sheet is fed.
TEST_F(TwscanScan, AnOutputFolderThatTakesNoFilesIsRefusedBeforeFeeding) {
    // Not even root may make files in /sys; others are kept out by the mode.
    std::string folder = "/sys";
    if (geteuid() != 0) {
        folder = mFolder + "/locked";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ToolRun run = ScanInto(folder, "");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write into the output folder " + folder + ": "), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("page 1"), std::string::npos) << run.output;
    std::ofstream(mFolder + "/file") << "x";
    run = ScanInto(mFolder + "/file/out", "");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot make the output folder " + mFolder + "/file/out: Not a directory"),
              std::string::npos)
        << run.output;
    if (geteuid() != 0)
        fs::permissions(folder, fs::perms::owner_all);
}

// SIGINT or SIGTERM in the middle of a batch: the page in progress is
// finished, the rest of the batch cancelled through TWAIN, and the program
// says so and ends with 128 + the signal.
TEST_F(TwscanScan, AStopSignalFinishesThePageAndCancelsTheBatch) {
    std::ofstream(mFolder + "/stack.txt")
        << "qxsim-sheets 1\nsheet paper=letter front=text back=text count=40\n";
    for (const int signal : {SIGINT, SIGTERM}) {
        fs::remove_all(mFolder + "/out");
        fs::create_directories(mFolder + "/config");
        const std::string command =
            "exec env TWAIN_DS_PATH='" TWSCAN_DS_DIR "' QXT72_LOCK_NAME=" + LockName("scan") +
            " QXT72_SIMULATOR='" + mFolder + "/stack.txt' XDG_CONFIG_HOME='" + mFolder +
            "/config' '" TWSCAN_PATH "' --scan --output '" + mFolder +
            "/out' --set duplexenabled=1 --set xresolution=100 --set yresolution=100 2>&1";
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        // Read until the first page is out, signal, then read to the end.
        std::string output;
        bool signalled = false;
        std::array<char, 4096> buffer{};
        for (;;) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0)
                break;
            const ssize_t n = read(pipeFds[0], buffer.data(), buffer.size());
            if (n <= 0)
                break;
            output.append(buffer.data(), static_cast<size_t>(n));
            if (!signalled && output.find("page 1: ") != std::string::npos) {
                kill(pid, signal);
                signalled = true;
            }
        }
        close(pipeFds[0]);
        if (!signalled)
            kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(signalled) << output;
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << output;

        const char* name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        const size_t at = output.find(std::string("stopped by ") + name + " after ");
        ASSERT_NE(at, std::string::npos) << output;
        const int pages =
            std::atoi(output.c_str() + at + std::strlen("stopped by  after ") + std::strlen(name));
        EXPECT_GE(pages, 1) << output;
        EXPECT_LT(pages, 80) << output;
        EXPECT_NE(output.find("the pending transfers were reset, the source disabled and closed"),
                  std::string::npos)
            << output;
        // Every page written is whole, and nothing else is in the folder.
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(mFolder + "/out")) {
            ++files;
            EXPECT_EQ(Identify(entry.path().string()), "PNG 850x1100 1\n") << entry.path();
        }
        EXPECT_EQ(files, static_cast<size_t>(pages)) << output;
    }
}

} // namespace
