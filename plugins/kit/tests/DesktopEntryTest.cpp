/*
 * Checks how a desktop entry's Exec line is split into words, filled with files and offered for
 * MIME types. The splitting and URL tests work on text alone. The others use a fixture that builds
 * a user folder, a system folder and a bin folder below the temporary directory and points the XDG
 * variables and PATH at them. Entries are written there as text, read back through DesktopEntry
 * and compared with the expected commands or names.
 */
#include "plugins/kit/DesktopEntry.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace pgw::plugin {
namespace {

using Words = std::vector<std::string>;

TEST(DesktopEntryExec, SplitsByTheQuotingRules) {
    struct Case {
        const char* exec;
        Words words;
    };
    // Splitting removes quotes and backslashes but leaves field codes alone: "%%" stays "%%" here
    // and becomes "%" only in commandsFor. Quotes may also start inside a word, so --title="%c" is
    // one word.
    const Case good[] = {
        {"viewer %F", {"viewer", "%F"}},
        {"  viewer   --new-window %U ", {"viewer", "--new-window", "%U"}},
        {"\"/opt/My Viewer/bin/viewer\" %f", {"/opt/My Viewer/bin/viewer", "%f"}},
        {"viewer \"a \\\"quoted\\\" \\$word\\\\\" x", {"viewer", "a \"quoted\" $word\\", "x"}},
        {"viewer --title=\"%c\" %%", {"viewer", "--title=%c", "%%"}},
    };
    for (const Case& c : good) {
        EXPECT_EQ(DesktopEntry::splitExec(c.exec), c.words) << c.exec;
    }
    // Broken quoting, or what only a shell would understand.
    for (const char* bad : {"", "   ", "viewer \"open", "viewer \"bad \\q\"", "viewer $HOME", "viewer `id`",
                            "viewer %F; rm -rf ~", "viewer | tee", "viewer 'single'", "viewer \"$(id)\""}) {
        EXPECT_FALSE(DesktopEntry::splitExec(bad)) << bad;
    }
}

// Gives each test its own data folders and a "viewer" program to find, and removes them
// afterwards. The environment is changed for the whole process, so tests with this fixture cannot
// run side by side in threads.
class DesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test programs that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("kit-desktop-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home/applications");
        fs::create_directories(root_ / "system/applications/vendor");
        fs::create_directories(root_ / "bin");
        ::setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "system").string().append(":relative/share").c_str(), 1);
        // Copied into a string before setenv below, which may invalidate the pointer getenv gave.
        // An unset PATH is kept as empty text.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (root_ / "bin").string().append(":.:").append(oldPath_).c_str(), 1);
        program("viewer");
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        fs::remove_all(root_);
    }
    void program(const std::string& name) {
        const fs::path p = root_ / "bin" / name;
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), 0755);
    }
    // Writes an entry at a path relative to root_ and returns the full path. An existing file is
    // overwritten, which lets the loops below reuse one name; the folder must exist already, as
    // opening a stream creates none.
    std::string entry(const std::string& where, const std::string& body) {
        const fs::path p = root_ / where;
        std::ofstream(p) << body;
        return p.string();
    }
    std::string bin(const std::string& name) const { return (root_ / "bin" / name).string(); }

    fs::path root_;
    std::string oldPath_;
};

TEST_F(DesktopEntryTest, CommandLinesGetTheFilesAsWholeArguments) {
    // A space and shell characters in the names show that each file stays one argument and that no
    // shell reads it.
    const Words files = {"/scans/a b.pdf", "/scans/$(x);.pdf"};
    struct Case {
        const char* exec;
        std::vector<Words> commands;
    };
    const std::string v = bin("viewer");
    // %F and %U put all files into one command, while %f and %u give one command for each file, so
    // two files make two commands. With no file code the files go at the end. In the last case %i
    // becomes two arguments, "--icon" and "pic", and %d vanishes.
    const Case cases[] = {
        {"viewer %F", {{v, "/scans/a b.pdf", "/scans/$(x);.pdf"}}},
        {"viewer --x %U --y",
         {{v, "--x", "file:///scans/a%20b.pdf", "file:///scans/%24%28x%29%3B.pdf", "--y"}}},
        {"viewer --open=%f", {{v, "--open=/scans/a b.pdf"}, {v, "--open=/scans/$(x);.pdf"}}},
        {"viewer %u", {{v, "file:///scans/a%20b.pdf"}, {v, "file:///scans/%24%28x%29%3B.pdf"}}},
        {"viewer", {{v, "/scans/a b.pdf", "/scans/$(x);.pdf"}}},
        {"viewer %i %c %k %d %%",
         {{v, "--icon", "pic", "Viewer", "", "%", "/scans/a b.pdf", "/scans/$(x);.pdf"}}},
    };
    for (const Case& c : cases) {
        const std::string path =
            entry("home/applications/v.desktop", std::string("[Desktop Entry]\nType=Application\n"
                                                             "Name=Viewer\nIcon=pic\nExec=") +
                                                     c.exec + "\n");
        std::optional<DesktopEntry> e = DesktopEntry::load(path);
        ASSERT_TRUE(e) << c.exec;
        std::vector<Words> expected = c.commands;
        // The entry's own path, expected for %k, is known only at run time, so the table holds an
        // empty word in its place, which is filled in here.
        for (Words& w : expected) {
            std::replace(w.begin(), w.end(), std::string(), path);
        }
        EXPECT_EQ(e->commandsFor(files), expected) << c.exec;
    }
}

TEST_F(DesktopEntryTest, UnusableEntriesAreRefused) {
    program("relative-only");
    // The refused forms are two file codes in one line, %F inside a longer word, an unknown or
    // cut-off code, a file code as the program, a program that is not found, an open quote and a
    // relative program path.
    for (const char* exec : {"viewer %F %U", "viewer --files=%F", "viewer %f %F", "viewer %z", "%F viewer",
                             "missing-program %F", "viewer \"unterminated", "./viewer %F", "viewer %"}) {
        const std::string path = entry("home/applications/bad.desktop",
                                       std::string("[Desktop Entry]\nType=Application\nExec=") + exec + "\n");
        std::optional<DesktopEntry> e = DesktopEntry::load(path);
        // Loading still succeeds for these lines; the Exec line is refused only when commands are
        // asked for.
        ASSERT_TRUE(e) << exec;
        EXPECT_FALSE(e->commandsFor({"/a.pdf"})) << exec;
    }
    // These are refused on loading: another type, no Exec, an entry marked Hidden, and keys
    // outside the [Desktop Entry] group.
    for (const char* body :
         {"[Desktop Entry]\nType=Link\nExec=viewer\n", "[Desktop Entry]\nType=Application\n",
          "[Desktop Entry]\nType=Application\nExec=viewer\nHidden=true\n",
          "[Other Group]\nType=Application\nExec=viewer\n"}) {
        EXPECT_FALSE(DesktopEntry::load(entry("home/applications/bad.desktop", body))) << body;
    }
    EXPECT_FALSE(DesktopEntry::load((root_ / "none.desktop").string()));
}

TEST_F(DesktopEntryTest, ApplicationsForATypeComeFromTheDataFoldersByName) {
    entry("home/applications/pdfview.desktop",
          "[Desktop Entry]\nType=Application\nName=Zeta PDF\nExec=viewer %F\nMimeType=application/pdf;\n");
    // The same id lower in the list is hidden by the user's own entry.
    entry("system/applications/pdfview.desktop",
          "[Desktop Entry]\nType=Application\nName=Shadowed\nExec=viewer %F\nMimeType=application/pdf;\n");
    // Lies one folder deeper, so finding it shows that subfolders are searched too.
    entry("system/applications/vendor/images.desktop",
          "[Desktop Entry]\nType=Application\nName=Alpha Images\nExec=viewer %U\n"
          "MimeType=image/png;image/jpeg;\n");
    entry(
        "system/applications/hidden.desktop",
        "[Desktop Entry]\nType=Application\nName=Hidden\nExec=viewer\nNoDisplay=true\nMimeType=image/png;\n");
    entry("system/applications/tryexec.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=viewer\n"
                                                 "TryExec=not-installed\nMimeType=image/png;\n");

    auto names = [](const std::vector<DesktopEntry>& entries) {
        Words n;
        for (const auto& e : entries) {
            n.push_back(e.name());
        }
        return n;
    };
    // The user's folder comes first in the search, yet "Alpha Images" leads: the result is sorted
    // by name. The entries with NoDisplay and with a TryExec program that is not installed both
    // claim image/png and are left out.
    EXPECT_THAT(names(DesktopEntry::applicationsFor({"application/pdf", "image/png"})),
                ElementsAre("Alpha Images", "Zeta PDF"));
    EXPECT_THAT(names(DesktopEntry::applicationsFor({"image/tiff"})), ElementsAre());
    // The relative folder that SetUp put into XDG_DATA_DIRS is missing from the list, as relative
    // entries are dropped.
    EXPECT_THAT(DesktopEntry::applicationFolders(), ElementsAre((root_ / "home/applications").string(),
                                                                (root_ / "system/applications").string()));
}

TEST(DesktopEntryUrl, PercentEncodesAllButTheUnreservedCharacters) {
    // Slashes stay as they are, and "ü" is encoded by its two UTF-8 bytes, C3 and BC.
    EXPECT_EQ(fileUrl("/a b/ü%#?.pdf"), "file:///a%20b/%C3%BC%25%23%3F.pdf");
}

} // namespace
} // namespace pgw::plugin
