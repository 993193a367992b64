/*
 * Tests the agent's helpers on real files in a temporary folder, and its button function on a
 * simulated scanner. The AgentFiles fixture gives each of its tests an empty folder for programs,
 * settings files and autostart entries, and removes it afterwards. The button test stands outside
 * the fixture and steers the data source through environment variables, which it sets before the
 * first read. The settings test builds the record in its two layers, a property list stored as
 * data inside another one.
 */
#include "WickAppUtility.h"

#include "WickAppCntlr.h"
#include "foundation/PropertyList.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace wick;

class AgentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("agent-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Makes a stub with its parent folders and returns its full path. The temporary stream is
    // closed at the end of its statement, so the file is complete before it gets the execute bit
    // that makes it count as a program.
    std::string program(const fs::path& relative) {
        const fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/sh\n";
        chmod(p.c_str(), 0755);
        return p.string();
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

TEST_F(AgentFiles, TheApplicationIsFoundBesideOrAboveTheAgent) {
    // An install prefix: bin/Pagewick, the agent in libexec/pagewick.
    const std::string app = program("usr/bin/Pagewick");
    const std::string agent = program("usr/libexec/pagewick/WickQX-T72");
    // From usr/libexec/pagewick the search has to climb to usr and then look in bin.
    EXPECT_EQ(MainAppPath(agent, "Pagewick"), app);
    // Beside it in one bin folder.
    const std::string app2 = program("opt/bin/Pagewick");
    EXPECT_EQ(MainAppPath(program("opt/bin/WickQX-T72"), "Pagewick"), app2);
    // A file of that name that is not a program, or no such name: nothing.
    const fs::path plain = dir_ / "lone/bin/Pagewick";
    fs::create_directories(plain.parent_path());
    std::ofstream(plain) << "text";
    // The name fits and the file is there, but a plain stream creates it without the execute bit,
    // so it is passed over.
    EXPECT_EQ(MainAppPath(program("lone/bin/WickQX-T72"), "Pagewick"), std::nullopt);
    EXPECT_EQ(MainAppPath(agent, ""), std::nullopt);
    // A name with a path in it is refused, although usr/bin/../bin/Pagewick would lead to an
    // existing program.
    EXPECT_EQ(MainAppPath(agent, "../bin/Pagewick"), std::nullopt);
}

TEST_F(AgentFiles, SettingsFilePrefersTheOneWithoutExtensionWhenBothExist) {
    const std::string folder = dir_.string();
    const std::string id = "com.kelvar.pagewick";
    // Neither file exists yet, so an answer does not mean that there is something to read.
    EXPECT_EQ(AppSettingPath(folder, id), folder + "/" + id + ".plist");
    std::ofstream(dir_ / id) << "x";
    // Only the one without: the answer is still the defaults file.
    EXPECT_EQ(AppSettingPath(folder, id), folder + "/" + id + ".plist");
    std::ofstream(dir_ / (id + ".plist")) << "x";
    EXPECT_EQ(AppSettingPath(folder, id), folder + "/" + id);
}

TEST_F(AgentFiles, LoginItemIsAnAutostartEntryOnlyOurOwnIsTouched) {
    const std::string config = dir_.string();
    AutostartItem item(config, "WickQX-T72", "/opt/bin/WickQX-T72");
    EXPECT_FALSE(item.present());
    ASSERT_TRUE(item.set(true));
    EXPECT_TRUE(item.present());
    const std::string text = read(item.path());
    EXPECT_NE(text.find("Exec=\"/opt/bin/WickQX-T72\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    ASSERT_TRUE(item.set(false));
    EXPECT_FALSE(fs::exists(item.path()));

    // The user's own entry of that name stays.
    std::ofstream(item.path()) << "[Desktop Entry]\nExec=mine\n";
    // An entry without the agent's mark belongs to the user. Both calls report failure and leave
    // the text as it was, so a caller must not take the login item as set.
    EXPECT_FALSE(item.set(false));
    EXPECT_FALSE(item.set(true));
    EXPECT_EQ(read(item.path()), "[Desktop Entry]\nExec=mine\n");
}

TEST_F(AgentFiles, StaleEntriesGoOneAtATime) {
    const std::string config = dir_.string();
    // One entry has an old name with the current program, the other the current name with an old
    // program. Both count as stale: an entry is current only if name and path both match.
    AutostartItem old1(config, "WickQX-T72-old", "/opt/bin/WickQX-T72");
    AutostartItem old2(config, "WickQX-T72", "/old/prefix/bin/WickQX-T72");
    ASSERT_TRUE(old1.set(true));
    ASSERT_TRUE(old2.set(true));
    std::ofstream(dir_ / "autostart" / "other.desktop") << "[Desktop Entry]\nExec=other\n";
    AutostartItem current(config, "WickQX-T72", "/opt/bin/WickQX-T72");
    // One entry goes with each call and true means that something was removed, so the third call,
    // with only the foreign entry left, returns false.
    EXPECT_TRUE(current.removeStale());
    EXPECT_TRUE(current.removeStale());
    EXPECT_FALSE(current.removeStale());
    EXPECT_TRUE(fs::exists(dir_ / "autostart" / "other.desktop"));
    ASSERT_TRUE(current.set(true));
    // The entry just written has the current name and path, so cleaning up after set(true) does
    // not undo it.
    EXPECT_FALSE(current.removeStale());
}

// The installed data source's button function, on the simulated scanner.
TEST(ButtonFunctionTest, ReadsTheSimulatedScannersKeys) {
    setenv("TWAIN_DS_PATH", AGENT_DS_DIR, 1);
    setenv("QXT72_SIMULATOR", "1", 1);
    // The process id keeps the lock name, like the press file below, apart from other runs of this
    // test.
    setenv("QXT72_LOCK_NAME", ("agent-test-" + std::to_string(getpid())).c_str(), 1);
    const std::string pressFile = ::testing::TempDir() + "agent-press-" + std::to_string(getpid());
    setenv("QXT72_SIM_BUTTON_FILE", pressFile.c_str(), 1);
    ButtonFunction button("QXT72.ds");
    // Missing outputs give the same -1 as a missing data source.
    EXPECT_EQ(button.read(nullptr, nullptr), -1);
    // Starting at 99 makes the zero below mean something: 99 & 0xfff is not 0, so the check passes
    // only if read() has written the status.
    uint32_t status = 99, location = 99;
    EXPECT_EQ(button.read(&status, &location), 0);
    EXPECT_TRUE(button.loaded());
    EXPECT_EQ(status & 0xfff, 0u);
    // The file appears after the data source has been loaded, so the simulator has to look at it
    // again for each read.
    std::ofstream(pressFile) << "2\n";
    EXPECT_EQ(button.read(&status, &location), 0);
    // Only the low bits are compared, and only with zero: which value a key number of 2 turns into
    // is left open.
    EXPECT_NE(status & 0xfff, 0u);
    button.release();

    ButtonFunction missing("NoSuch.ds");
    EXPECT_EQ(missing.read(&status, &location), -1);
    unsetenv("QXT72_SIM_BUTTON_FILE");
    unsetenv("QXT72_SIMULATOR");
}

} // namespace

namespace {

TEST_F(AgentFiles, ReadsTheApplicationsRecord) {
    using namespace qx::foundation;
    const std::string source =
        "<plist version=\"1.0\"><dict><key>QX_IsInitialized</key><true/><key>QX_IsModal</key><false/>"
        "<key>QX_AppState</key><integer>203</integer><key>QX_IsResiding</key><true/>"
        "<key>QX_StartAppPlugInScn</key><string>yes</string></dict></plist>";
    // Parsed and written out again, so a slip in the literal fails here and not as a puzzling
    // empty record later.
    const auto inner = PropertyList::Parse(source.data(), source.size());
    ASSERT_TRUE(inner);
    const std::string xml = inner->ToXml();
    PropertyList outer;
    // The record is stored as the bytes of a complete XML list under a single key, so reading it
    // takes two parses.
    ASSERT_TRUE(outer.Set("QX_AppSetting", Value::data(Bytes(xml.begin(), xml.end()))));
    const std::string path = (dir_ / "com.kelvar.pagewick").string();
    ASSERT_TRUE(WritePropertyListFile(path, outer, nullptr));
    const auto record = ReadAppSetting(path);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->isInitialized, true);
    EXPECT_EQ(record->isModal, false);
    EXPECT_EQ(record->appState, 203);
    EXPECT_EQ(record->isResiding, true);
    EXPECT_EQ(record->startAppPlugInScn, std::nullopt); // a string is no flag

    // A missing file and an unreadable one give the same empty result, so a caller cannot tell
    // them apart.
    EXPECT_EQ(ReadAppSetting((dir_ / "missing").string()), std::nullopt);
    std::ofstream(dir_ / "junk") << "not a list";
    EXPECT_EQ(ReadAppSetting((dir_ / "junk").string()), std::nullopt);
}

} // namespace
