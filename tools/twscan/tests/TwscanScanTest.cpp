// twscan as a scan host against the built data source on the simulated
// scanner: every sheet of the stack lands in the output folder in the asked
// format, and the exit status tells a normal end from a failed scan.
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <semaphore.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using twscan_test::RunCommand;
using twscan_test::ToolRun;

std::string LockName() {
    return "qxt72_twscan_scan_" + std::to_string(getpid());
}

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
        sem_unlink(("/" + LockName()).c_str());
        unlink(("/tmp/" + LockName()).c_str());
        fs::remove_all(mFolder);
    }
    ToolRun Scan(const std::string& args, const std::string& faults = "") {
        fs::create_directories(mFolder + "/config");
        std::string environment = "TWAIN_DS_PATH='" TWSCAN_DS_DIR "' QXT72_LOCK_NAME=" + LockName() +
                                  " QXT72_SIMULATOR='" + mFolder + "/stack.txt' XDG_CONFIG_HOME='" + mFolder +
                                  "/config'";
        if (!faults.empty())
            environment += " QXT72_SIM_FAULTS=" + faults;
        return Shell(environment + " '" TWSCAN_PATH "' --scan --output '" + mFolder + "/out' " + args);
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

} // namespace
