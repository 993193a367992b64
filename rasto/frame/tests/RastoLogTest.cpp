/*
 * Exercises the process-wide logger through real files in a temporary folder. A logger, once made,
 * stays in place, so the tests create it inside runInChild, which keeps one test's logger out of
 * the next. The child's work returns 0 or a code for the step that failed, and the parent then
 * reads the file to see what was written.
 */
#include "frame/RastoLog.h"
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using frame_test::readFile;
using frame_test::runInChild;
using frame_test::writeFile;
using Kdi::KdiLogger;

// createLogger does not make a missing file; it leaves logging off.
TEST(RastoLog, AbsentFileKeepsLoggingOffUntilTheNextCreate) {
    frame_test::TempDir dir;
    const std::string log = dir.path("Rasto.log");
    const int status = runInChild([&] {
        KdiLogger::createLogger(log.c_str());
        if (KdiLogger::isLogOn() || std::filesystem::exists(log)) {
            return 1;
        }
        // The file now exists, but no logger was made, so the next line must be lost. Logging
        // starts only with another createLogger call.
        writeFile(log, "");
        KdiLogger::writeLog("lost %d", 1);
        if (!readFile(log).empty()) {
            return 2;
        }
        KdiLogger::createLogger(log.c_str());
        KdiLogger::writeLog("kept %d", 2);
        return KdiLogger::isLogOn() ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(log), "kept 2\n");
}

TEST(RastoLog, ExistingFileIsTruncatedAndGetsOneLinePerCall) {
    frame_test::TempDir dir;
    const std::string log = dir.path("Rasto.log");
    writeFile(log, "left from an earlier run\n");
    const std::string longLine(3000, 'x');
    const int status = runInChild([&] {
        KdiLogger::createLogger(log.c_str());
        KdiLogger::writeLog("%30s.IP[%d] return %d", "Shading", 1, 0);
        KdiLogger::writeLog("%s", longLine.c_str());
        // A second logger is never made while one exists.
        KdiLogger::createLogger(log.c_str());
        KdiLogger::writeLog("last");
        return 0;
    });
    EXPECT_EQ(status, 0);
    // "Shading" has 7 characters, so a width of 30 puts 23 spaces before it. The 3000-character
    // message is cut to 2047 characters and still gets its line end.
    EXPECT_EQ(readFile(log),
              std::string(23, ' ') + "Shading.IP[1] return 0\n" + std::string(2047, 'x') + "\nlast\n");
}

TEST(RastoLog, PlantedNamesAreNotWritten) {
    frame_test::TempDir dir;
    const std::string victim = dir.path("victim");
    writeFile(victim, "precious");
    struct Planted {
        const char* what;
        std::function<void(const std::string&)> plant;
    };
    // Both kinds of link lead to victim, so a write or truncation through them would change its
    // text. A blocking open for writing on a pipe without a reader would hang, so this case also
    // shows that createLogger returns.
    const Planted cases[] = {
        {"symbolic link", [&](const std::string& p) { std::filesystem::create_symlink(victim, p); }},
        {"second name of a file",
         [&](const std::string& p) { std::filesystem::create_hard_link(victim, p); }},
        {"folder", [&](const std::string& p) { std::filesystem::create_directory(p); }},
        {"named pipe", [&](const std::string& p) { mkfifo(p.c_str(), 0600); }},
    };
    int n = 0;
    for (const Planted& c : cases) {
        // A fresh name for each case keeps one planted entry from colliding with the next.
        const std::string log = dir.path("Rasto" + std::to_string(n++) + ".log");
        c.plant(log);
        const int status = runInChild([&] {
            KdiLogger::createLogger(log.c_str());
            KdiLogger::writeLog("overwrite");
            return KdiLogger::isLogOn() ? 1 : 0;
        });
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(readFile(victim), "precious") << c.what;
    }
}
