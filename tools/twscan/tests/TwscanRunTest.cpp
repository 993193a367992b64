// Runs the twscan program against the built data source.
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <semaphore.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using twscan_test::LockName;
using twscan_test::RunCommand;
using twscan_test::ToolRun;

// Each test process has a lock name of its own, so parallel tests do not meet.
// environment: further VAR=value settings for the run.
ToolRun Twscan(const std::string& args, const std::string& dsPath = TWSCAN_DS_DIR,
               const std::string& environment = "") {
    // The settings stand before the program in the shell command and so apply to this run alone.
    // args is passed on unquoted, so a caller must quote any value that the shell would split.
    // Standard error is merged in, since many tests look for error messages.
    const std::string command = "TWAIN_DS_PATH='" + dsPath + "' QXT72_LOCK_NAME=" + LockName("test") + " " +
                                environment + " '" + TWSCAN_PATH + "' " + args + " 2>&1";
    return RunCommand(command);
}

class TwscanRun : public ::testing::Test {
protected:
    void TearDown() override {
        // Removes the semaphore and the /tmp file of this process's lock name, so that nothing
        // outlives the test. Runs that made neither only cause failed calls, which are ignored.
        sem_unlink(("/" + LockName("test")).c_str());
        unlink(("/tmp/" + LockName("test")).c_str());
    }
};

// With the simulated scanner the module makes the scanner's data source; its
// preferences go to a folder of the test.
class TwscanScanner : public TwscanRun {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "twscan_test_XXXXXX").string();
        // mkdtemp fills in the X characters in place; mConfig is taken from pattern only
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mConfig = pattern;
    }
    void TearDown() override {
        // This override hides the base version, so the lock is removed only because it is called
        // here.
        TwscanRun::TearDown();
        std::filesystem::remove_all(mConfig);
    }
    ToolRun Run(const std::string& args) {
        // The preferences folder is new for each test but shared by the runs within it. That lets
        // a second Run read what the first one saved, while tests do not see each other's
        // settings.
        return Twscan(args, TWSCAN_DS_DIR, "QXT72_SIMULATOR=1 XDG_CONFIG_HOME='" + mConfig + "'");
    }
    std::string mConfig;
};

TEST_F(TwscanScanner, ReachesEveryCapabilityByNameAndPrintsTheWholeSet) {
    // The order of the words matters. Brightness is set while the window is -1 and read after the
    // window is back at 1, so the 200 must show up in brightness_back while ICAP_BRIGHTNESS stays
    // 0. The favourite name holds a two-byte UTF-8 letter, to show that text beyond ASCII
    // survives. Only xresolution is set, yet the list below expects 400 as the current value of
    // ICAP_YRESOLUTION too.
    ToolRun run = Run("--set CCAP_KDIM_WINDOW=-1 --set brightness=200 --set window=1 --get ICAP_BRIGHTNESS "
                      "--get brightness_back --set favoritename=B\xc3\xbcro --set xresolution=400 --caps");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("cap 0x1101: 0 in -1000 .. 1000 step 7.87402"), std::string::npos)
        << run.output;
    // The value comes back as it was set and is not moved to a step: (200 + 1000) / 7.87402 is
    // about 152.4, not a whole number.
    EXPECT_NE(run.output.find("cap 0x9901: 200 in -1000 .. 1000 step 7.87402"), std::string::npos)
        << run.output;

    // One line per capability, standard and custom, with its current value.
    for (const char* line : {
             "0x1118 ICAP_XRESOLUTION                       [100, 150, 200, 240, 300, *400, 600]",
             "0x1119 ICAP_YRESOLUTION                       [100, 150, 200, 240, 300, *400, 600]",
             "0x8070 CCAP_KDI_REDUCE_MOIRE                  1",
             "0x8402 CCAP_KDIM_FAVORITENAME                 \"B\xc3\xbcro\"",
             "0x8c13 CCAP_KDIM_BLUECURVE_BACK               identity curve",
             "0x1109 ICAP_HALFTONES                         [*\"None\", \"Error Diffusion\"]",
             "0xa002 CCAP_KDIM_SCANAREA_WIDTH               0",
         })
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    // Counts only lines that begin with 0x, which are those of --caps; the lines of --get begin
    // with cap and do not match. The total is fixed, so adding or removing a capability in the
    // source means changing the number here.
    size_t lines = 0;
    for (size_t at = run.output.find("\n0x"); at != std::string::npos; at = run.output.find("\n0x", at + 1))
        ++lines;
    EXPECT_EQ(lines, 120u) << run.output;

    // The settings were saved at the close; a second run reads them.
    run = Run("--get xresolution --get CCAP_KDIM_FAVORITENAME");
    ASSERT_EQ(run.status, 0) << run.output;
    // No --set is given in this run, so the 400 can only come from the saved preferences.
    EXPECT_NE(run.output.find("cap 0x1118: [100, 150, 200, 240, 300, *400, 600]"), std::string::npos)
        << run.output;

    run = Run("--set CCAP_KDIM_GRAYCURVE=1,2,3 --get graycurve");
    EXPECT_EQ(run.status, 1) << "a curve has 256 entries";
    EXPECT_NE(run.output.find("'1,2,3' is not a value of the item type of graycurve"), std::string::npos)
        << run.output;
}

// Values the source would take wrongly or silently change are refused with
// the capability's name and what it takes, before anything is set.
TEST_F(TwscanScanner, RefusesValuesOutsideWhatTheCapabilityTakes) {
    struct Case {
        const char* setting;
        const char* said;
    };
    // The first four are turned down by twscan's own check of the item type: 40000, for one, does
    // not fit a signed 16-bit number. The last, 7, fits the type and goes to the source, which
    // refuses it, so its message carries TWAIN's return and condition codes.
    const Case cases[] = {
        {"pixeltype=1.9",
         "pixeltype takes whole numbers from 0 to 65535, not '1.9'; the source offers [*0, 1, 2]"},
        {"duplexenabled=2", "duplexenabled takes 0 or 1, not '2'"},
        {"papersize=12345",
         "papersize takes 0 a4, 1 a5, 2 a5-turned, 3 a6, 4 a6-turned, 5 b5, 6 b6, 7 b6-turned, "
         "8 legal, 9 letter, -1 maximum, -2 custom, not '12345'"},
        {"xfercount=40000", "xfercount takes whole numbers from -32768 to 32767, not '40000'"},
        {"pixeltype=7",
         "setting pixeltype to '7' failed: return code 1, condition code 10 (bad value); the source "
         "offers [*0, 1, 2]"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Run(std::string("--set ") + c.setting);
        EXPECT_EQ(run.status, 1) << c.setting;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.setting << "\n" << run.output;
        // A line starting with set would report a setting that was made, so none may appear.
        EXPECT_EQ(run.output.find("\nset "), std::string::npos) << c.setting << "\n" << run.output;
    }
    // A paper by its name.
    const ToolRun run = Run("--set papersize=maximum --get papersize --set papersize=A4 --get papersize");
    ASSERT_EQ(run.status, 0) << run.output;
    // The line end in the text makes the match cover the whole value. Each --get shows the --set
    // just before it, -1 for maximum and then 0 for a4, whose name is accepted in capitals too.
    EXPECT_NE(run.output.find("cap 0x8400: -1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cap 0x8400: 0\n"), std::string::npos) << run.output;
}

// No simulator is asked for here, so the module answers with a source that offers 300 as its only
// resolution.
TEST_F(TwscanRun, ReadsAndSetsCapabilitiesThenEndsTheSession) {
    const ToolRun run = Twscan("--get pixeltype --set pixeltype=2 --get pixeltype --get xresolution");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("opened: Kelvar QX-T72 TWAIN"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cap 0x0101: [*0, 1, 2]"), std::string::npos) << run.output;
    // The star marks the current value. It moves from 0 to 2 between the two reads, which shows
    // that the setting reached the source.
    EXPECT_NE(run.output.find("cap 0x0101: [0, 1, *2]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cap 0x1118: [*300]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("messages from the source: 0x0101"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("closed"), std::string::npos) << run.output;
}

TEST_F(TwscanRun, FailuresEndWithAReasonAndANonZeroStatus) {
    // The same setting works in the TwscanScanner tests, where 400 is among the resolutions
    // offered.
    ToolRun run = Twscan("--set xresolution=400");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("setting xresolution to '400' failed: return code 1, condition code 10 (bad "
                              "value); the source offers [*300]"),
              std::string::npos)
        << run.output;

    // 1e30 is a valid number but far beyond 16 bits. The range has to be checked before the
    // conversion, as converting such a value to an integer type is undefined in C++.
    run = Twscan("--set pixeltype=1e30");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pixeltype takes whole numbers from 0 to 65535, not '1e30'"), std::string::npos)
        << run.output;

    // Any 16-bit number gets past the command line, so this failure comes from the source: 13 is
    // TWAIN's condition code for a capability that is not supported.
    run = Twscan("--get 0x7777");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("condition code 13"), std::string::npos) << run.output;

    run = Twscan("--list", "/nonexistent");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no data source found"), std::string::npos) << run.output;

    run = Twscan("--bogus");
    // Status 2 is kept for a command line that cannot be read, and status 1 for a run that started
    // and then failed. Scripts can tell the two apart by it.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
}

} // namespace
