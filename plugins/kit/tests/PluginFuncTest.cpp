/*
 * Checks the file name helpers of KdPluginFunc. The suffix test needs only text; the others work
 * in a folder of their own, because the helpers ask the file system whether the folder exists and
 * whether a name is taken.
 */
#include "plugins/kit/PluginFunc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace pgw::plugin {
namespace {

class PluginFuncTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kit-names-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    void touch(const std::string& name) const { std::ofstream(at(name)) << "x"; }

    fs::path dir_;
};

TEST_F(PluginFuncTest, NextCandidateNames) {
    struct Case {
        const char* from;
        const char* to;
    };
    // Any digits after the last underscore count as the number, so the date-like 20140101 is
    // raised to 20140102, while "_A" is no number and gets "_001" after it.
    const Case cases[] = {
        {"Scan.pdf", "Scan_001.pdf"},
        {"Scan_001.pdf", "Scan_002.pdf"},
        {"Scan_9.pdf", "Scan_10.pdf"},
        {"Scan_099.pdf", "Scan_100.pdf"},
        {"Scan_999.pdf", "Scan_1000.pdf"},
        {"Doc_20140101.pdf", "Doc_20140102.pdf"},
        {"Scan_A.pdf", "Scan_A_001.pdf"},
        {"Scan", "Scan_001"},
        // Longer than any 64-bit number: still counts on, never wraps.
        {"Scan_99999999999999999999999.pdf", "Scan_100000000000000000000000.pdf"},
    };
    for (const Case& c : cases) {
        // The flag is worked out from the bare name, as checkFilePath does it.
        const std::string name = c.from;
        EXPECT_EQ(
            KdPluginFunc::checkPathAndAddNumStrForPath(at(name), KdPluginFunc::isAddedNumInString(name)),
            at(c.to))
            << c.from;
    }
    EXPECT_FALSE(KdPluginFunc::checkPathAndAddNumStrForPath("", false));
    // The folder "gone" was never created, so there is no next name.
    EXPECT_FALSE(KdPluginFunc::checkPathAndAddNumStrForPath(at("gone/Scan.pdf"), false));
}

TEST_F(PluginFuncTest, NumberSuffixes) {
    for (const char* yes : {"Scan_0.pdf", "Scan_001.pdf", "Doc_1"}) {
        EXPECT_TRUE(KdPluginFunc::isAddedNumInString(yes)) << yes;
    }
    // "Scan_.pdf" and "_" have an underscore but no digit after it, and at least one is needed.
    for (const char* no : {"Scan_.pdf", "Scan.pdf", "", "Scan_1a.pdf", "_", "Scan_A.pdf"}) {
        EXPECT_FALSE(KdPluginFunc::isAddedNumInString(no)) << no;
    }
}

TEST_F(PluginFuncTest, AFreePathStaysAndATakenOneCountsOn) {
    EXPECT_EQ(KdPluginFunc::checkFilePath(at("Scan.pdf")), at("Scan.pdf"));
    touch("Scan.pdf");
    touch("Scan_001.pdf");
    // Two steps: "Scan.pdf" is taken, then "Scan_001.pdf", and the third name is free.
    EXPECT_EQ(KdPluginFunc::checkFilePath(at("Scan.pdf")), at("Scan_002.pdf"));
    // A dangling link is taken: writing there would follow it.
    fs::create_symlink(at("nowhere"), at("Link.pdf"));
    EXPECT_EQ(KdPluginFunc::checkFilePath(at("Link.pdf")), at("Link_001.pdf"));
    fs::create_directory(at("Folder.pdf"));
    // A folder takes up a name just as a file does.
    EXPECT_EQ(KdPluginFunc::checkFilePath(at("Folder.pdf")), at("Folder_001.pdf"));
}

} // namespace
} // namespace pgw::plugin
