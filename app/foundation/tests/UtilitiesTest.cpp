/*
 * Exercises the path, file and desktop helpers of PgwUtilsMethod and KD_Func on real files below
 * root_ and home_. The fixture points the XDG cache and data folders into home_, so helpers that
 * ask for them stay inside the test's own tree. Desktop programs are replaced by small shell
 * scripts that log their arguments, and a test then reads that log. Environment, working folder
 * and program paths belong to the whole process, so whatever changes them has to be undone before
 * the next test.
 */
#include "TestEnvironment.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/TextFormat.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace pgw;
using namespace pgw::test;
using qx::foundation::FormatText;
namespace fs = std::filesystem;

namespace {

class UtilitiesTest : public FoundationTest {
protected:
    void SetUp() override {
        // The variables below are built from home_, a member of the base fixture, so the base goes
        // first.
        FoundationTest::SetUp();
        ::setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_DATA_HOME");
        // The setter is static, so paths set by one test would outlive it and name scripts in a
        // folder that belongs to that test.
        PgwUtilsMethod::setDesktopPrograms({});
        FoundationTest::TearDown();
    }
    // A stand-in for a desktop helper: prints `output` and records its arguments in `log`.
    std::string fakeProgram(const std::string& name, const std::string& output, const std::string& log) {
        std::string path = root_ + "/bin/" + name;
        // The first printf writes one argument per line and truncates the log, so the log holds
        // the latest call alone. The second uses `output` as its format: a backslash and n become
        // a newline, and a percent sign would be read as a conversion.
        writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\nprintf '" + output + "'\n");
        // The script is executed directly, so it needs the owner's execute bit.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // Uses lstat, so a link reports its own mode and not its target's. A failed call leaves the
    // zeroed struct, and the answer 0 matches none of the modes expected here.
    static mode_t modeOf(const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        // Drops the file type but keeps the set-ID and sticky bits, which the move test needs to
        // see.
        return st.st_mode & 07777;
    }
};

} // namespace

TEST_F(UtilitiesTest, TheFileNameRule) {
    struct Case {
        const char* raw;
        bool headDot, valid;
    };
    // The dot is looked for after trimming: " .profile" becomes ".profile", which has a head dot
    // yet is a valid name. The literal before "100" is split because a hex escape takes in every
    // hex digit that follows it.
    const Case cases[] = {
        {" .profile", true, true},
        {"a:b", false, false},
        {"say \"hi\"", false, false},
        {"v1.2 scan", false, true},
        {"\xC2\xA5"
         "100",
         false, false},
        {"a/b", false, false},
    };
    for (const Case& c : cases) {
        // Dereferenced unchecked, so a raw name added here must not trim to none, as the empty
        // string does below.
        std::string name = *PgwUtilsMethod::deleteSpaceHeadAndTail(c.raw);
        EXPECT_EQ(PgwUtilsMethod::isHeadCharDotInString(name), c.headDot) << c.raw;
        EXPECT_EQ(PgwUtilsMethod::isValidNameInString(name), c.valid) << c.raw;
    }
    // Length is no part of the rule; 300 characters pass.
    EXPECT_TRUE(PgwUtilsMethod::isValidNameInString(std::string(300, 'x')));
    // Blanks go from the head alone; the trailing space, tab and newline stay.
    EXPECT_EQ(PgwUtilsMethod::deleteSpaceHeadAndTail(" \tname \t\n"), "name \t\n");
    EXPECT_EQ(PgwUtilsMethod::deleteSpaceHeadAndTail(""), std::nullopt);
}

TEST_F(UtilitiesTest, StringHelpers) {
    // The flag picks the end searched from: the digits of "scan_12" sit at 5 and 6, so false finds
    // 5 and true finds 6.
    EXPECT_EQ(PgwUtilsMethod::rangeOfCharInStrByOption("0123456789", "scan_12", false), (TextRange{5, 1}));
    EXPECT_EQ(PgwUtilsMethod::rangeOfCharInStrByOption("0123456789", "scan_12", true), (TextRange{6, 1}));
    EXPECT_EQ(PgwUtilsMethod::rangeOfCharInStrByOption("_", "none", false),
              (TextRange{std::string::npos, 0}));
    // An empty set answers position 0 with length 0, which differs from the npos of a failed
    // search.
    EXPECT_EQ(PgwUtilsMethod::rangeOfCharInStrByOption("", "x", false), (TextRange{0, 0}));
    // Positions and lengths count bytes: the two-byte character after "caf" is matched whole as
    // {3, 2}.
    EXPECT_EQ(PgwUtilsMethod::rangeOfCharInStrByOption("\xC3\xA9", "caf\xC3\xA9", false), (TextRange{3, 2}));
    // One occurrence is removed, not both; without a match the answer is none, not the unchanged
    // text.
    EXPECT_EQ(PgwUtilsMethod::deleteString("scan_001_001", "_001"), "scan_001");
    EXPECT_EQ(PgwUtilsMethod::deleteString("scan", "x"), std::nullopt);

    // The largest number of n digits is 10^n - 1. Eighteen nines still fit in int64_t but nineteen
    // do not, so from 19 on the answer stays at INT64_MAX; zero and negative counts give 0.
    const std::pair<int64_t, int64_t> digits[] = {
        {0, 0}, {-3, 0}, {1, 9}, {3, 999}, {18, 999999999999999999}, {19, INT64_MAX}, {40, INT64_MAX}};
    for (auto [n, max] : digits) {
        EXPECT_EQ(PgwUtilsMethod::maxDigNumForFileWrite(n), max) << n;
    }
}

TEST_F(UtilitiesTest, TheDirectoryMakerMakesOneComponentAtATime) {
    std::string target = root_ + "/a/b";
    EXPECT_TRUE(PgwUtilsMethod::checkAndMakeTargetDirectory(target));
    EXPECT_TRUE(KD_Func::isDirectory(target));
    // A directory that is already there counts as success.
    EXPECT_TRUE(PgwUtilsMethod::checkAndMakeTargetDirectory(target));

    writeFile(root_ + "/file", "x");
    // A regular file in the middle of the path stops the walk, and nothing is made below it.
    EXPECT_FALSE(PgwUtilsMethod::checkAndMakeTargetDirectory(root_ + "/file/c/d"));
    EXPECT_FALSE(KD_Func::isExistsFile(root_ + "/file/c"));

    // A relative path is refused and makes nothing in the working folder.
    std::string cwd = fs::current_path();
    // With root_ as working folder, a wrongly made "rel" would turn up where the next check looks.
    // The checks are EXPECT, not ASSERT, so a failure still reaches the line that restores the old
    // folder.
    fs::current_path(root_);
    EXPECT_FALSE(PgwUtilsMethod::checkAndMakeTargetDirectory("rel/dir"));
    EXPECT_FALSE(KD_Func::isExistsFile(root_ + "/rel"));
    fs::current_path(cwd);
}

TEST_F(UtilitiesTest, FolderTests) {
    fs::create_directories(root_ + "/list/sub");
    writeFile(root_ + "/list/.hidden", "");
    writeFile(root_ + "/list/page", "");
    auto names = KD_Func::directoryFilesAtPath(root_ + "/list");
    ASSERT_TRUE(names);
    // Listing order depends on the file system, so the names are sorted before comparing. Hidden
    // files are listed, the folder "sub" is not.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "page"}));
    // An empty folder gives an empty list, while a path that is no folder gives none.
    EXPECT_EQ(KD_Func::directoryFilesAtPath(root_ + "/list/sub"), std::vector<std::string>{});
    EXPECT_EQ(KD_Func::directoryFilesAtPath(root_ + "/list/page"), std::nullopt);

    fs::create_directories(home_ + "/.config/app");
    fs::create_directories(home_ + "/Scans/.private/inner");
    // A hidden component anywhere below home hides the folder, so "inner" is refused because of
    // ".private" above it. Plain files and the system folders listed here are refused too.
    const std::pair<std::string, bool> displays[] = {
        {home_ + "/Scans", true},
        {home_ + "/.config", false},
        {home_ + "/.config/app", false},
        {home_ + "/Scans/.private", false},
        {home_ + "/Scans/.private/inner", false},
        {root_ + "/list/page", false},
        {"/tmp", false},
        {"/usr/share", false},
    };
    for (const auto& [path, shown] : displays) {
        EXPECT_EQ(KD_Func::isDisplaysDirectory(path), shown) << path;
    }
    EXPECT_FALSE(KD_Func::isLibraryDirectory("/"));
    EXPECT_TRUE(KD_Func::isLibraryDirectory("/etc"));
    // The match ends at a component boundary: "/etcetera" merely shares its first letters with
    // "/etc".
    EXPECT_FALSE(KD_Func::isLibraryDirectory("/etcetera"));
    EXPECT_TRUE(KD_Func::isReadableWritableDirectory(home_));
    // Without the write bit the folder can still be listed and entered, so the refusal comes from
    // writing alone.
    fs::permissions(home_ + "/Scans", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(KD_Func::isReadableWritableDirectory(home_ + "/Scans"));
}

TEST_F(UtilitiesTest, TheTemporaryPageFolderIsPrivateAndFresh) {
    std::string folder = PgwUtilsMethod::tmpImageFolderPath();
    // The path is answered before the folder exists; the two calls after it give none until
    // createTmpFolder has run.
    EXPECT_EQ(folder, home_ + "/.cache/Pgw_QX-T72_Tmp");
    EXPECT_EQ(PgwUtilsMethod::createAndTmpImgFolderPath(), std::nullopt);
    EXPECT_EQ(PgwUtilsMethod::tmpBaseImageFilePathFormat(), std::nullopt);

    // Leftovers of an earlier run, and a link planted where the folder goes.
    std::string elsewhere = root_ + "/elsewhere";
    writeFile(elsewhere + "/keep", "mine");
    fs::create_directories(home_ + "/.cache");
    fs::create_directory_symlink(elsewhere, folder);
    PgwUtilsMethod::createTmpFolder();
    EXPECT_FALSE(fs::is_symlink(folder));
    EXPECT_EQ(readFile(elsewhere + "/keep"), "mine"); // the link was removed, not followed
    for (const std::string& path : {folder, folder + "/tmpImg", folder + "/dstImg"}) {
        EXPECT_TRUE(KD_Func::isDirectory(path)) << path;
        EXPECT_EQ(modeOf(path), 0700u) << path;
    }
    // A second createTmpFolder must start empty, so this page has to disappear.
    writeFile(folder + "/tmpImg/tmpImg_1", "page");
    PgwUtilsMethod::createTmpFolder();
    EXPECT_FALSE(KD_Func::isExistsFile(folder + "/tmpImg/tmpImg_1"));

    // This call makes the folder itself, as the mode read next shows.
    EXPECT_EQ(PgwUtilsMethod::createAndMultiFolderPath(), folder + "/Multi");
    EXPECT_EQ(modeOf(folder + "/Multi"), 0700u);
    std::optional<std::string> format = PgwUtilsMethod::tmpDstImageFilePathFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(FormatText(*format, int64_t{7}), folder + "/dstImg/dstImg_7");
    PgwUtilsMethod::removeTmpFolder();
    EXPECT_FALSE(KD_Func::isExistsFile(folder));
}

// The folder name holds "%d", which the returned format must escape. Otherwise FormatText would
// take it for a conversion and put the page number 3 there.
TEST_F(UtilitiesTest, PageFileFormatsKeepAPercentInTheFolder) {
    ::setenv("XDG_CACHE_HOME", (root_ + "/100%d cache").c_str(), 1);
    PgwUtilsMethod::createTmpFolder();
    std::optional<std::string> format = PgwUtilsMethod::tmpBaseImageFilePathFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(FormatText(*format, int64_t{3}), root_ + "/100%d cache/Pgw_QX-T72_Tmp/tmpImg/tmpImg_3");
}

TEST_F(UtilitiesTest, MovesNeverReplaceAndCopyOnlyAcrossFileSystems) {
    std::string a = root_ + "/a.pdf", b = root_ + "/b.pdf";
    writeFile(a, "first");
    writeFile(b, "second");
    EXPECT_FALSE(PgwUtilsMethod::enhancedMovePath(a, b));
    EXPECT_EQ(readFile(a), "first");
    EXPECT_EQ(readFile(b), "second");
    EXPECT_TRUE(PgwUtilsMethod::enhancedMovePath(a, root_ + "/c.pdf"));
    EXPECT_FALSE(KD_Func::isExistsFile(a));
    // The source has just been moved away, so this fails for a missing source as well as for an
    // existing target.
    EXPECT_FALSE(PgwUtilsMethod::enhancedMovePath(a, b));
    EXPECT_FALSE(PgwUtilsMethod::enhancedMovePath("", b));

    std::string other = "/dev/shm";
    struct stat here {
    }, there{};
    // A rename cannot cross file systems, so the copying branch needs a writable folder on another
    // device. Without one the rest is skipped, after the same-device checks have run.
    if (::stat(root_.c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev || ::access(other.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no second file system to move across";
    }
    // More than one 64 KiB block, so a copy that stopped after the first would show.
    std::string big(300000, 'p');
    writeFile(a, big);
    fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // This lies outside root_, in a folder shared with other processes: the process ID keeps runs
    // apart, and the file must be removed by hand.
    std::string across = other + "/pgw-move-" + std::to_string(::getpid());
    ASSERT_TRUE(PgwUtilsMethod::enhancedMovePath(a, across));
    EXPECT_EQ(readFile(across), big);
    EXPECT_EQ(modeOf(across), 0640u);
    EXPECT_FALSE(KD_Func::isExistsFile(a));
    writeFile(a, "again");
    EXPECT_FALSE(PgwUtilsMethod::enhancedMovePath(a, across)); // exists there: not replaced
    EXPECT_EQ(readFile(across), big);
    fs::remove(across);

    // A copy never carries a set-user-ID or set-group-ID bit along.
    std::string tool = root_ + "/tool";
    writeFile(tool, "#!/bin/sh\n");
    // 06750 is both set-ID bits on top of 0750, so 0750 is what should arrive.
    ASSERT_EQ(::chmod(tool.c_str(), 06750), 0);
    ASSERT_TRUE(PgwUtilsMethod::enhancedMovePath(tool, across));
    EXPECT_EQ(modeOf(across), 0750u);
    fs::remove(across);
}

TEST_F(UtilitiesTest, ArchivedDictionariesDecodeOrAnswerNone) {
    // Nesting, a negative number and a zero byte inside a blob must all survive the round trip.
    Value settings(
        dictOf({{"OpenInApp", Value(dictOf({{"App", Value("/usr/bin/viewer")}, {"n", Value(-2)}}))},
                {"blob", Value(Bytes{0, 1, 2})}}));
    std::optional<Bytes> data = PgwUtilsMethod::encodeDictToData(settings);
    ASSERT_TRUE(data);
    EXPECT_EQ(PgwUtilsMethod::decodeDataToDict(data), settings);
    EXPECT_EQ(PgwUtilsMethod::encodeDictToData(Value()), std::nullopt);
    EXPECT_EQ(PgwUtilsMethod::decodeDataToDict(std::nullopt), std::nullopt);
    // Half of a valid archive starts correctly but ends early, and must give none rather than a
    // partial dictionary.
    Bytes truncated(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(data->size() / 2));
    EXPECT_EQ(PgwUtilsMethod::decodeDataToDict(truncated), std::nullopt);
    EXPECT_EQ(PgwUtilsMethod::decodeDataToDict(Bytes{'t', 'y', 'p', 'e', 'd', 's', 't', 'r', 'e', 'a', 'm'}),
              std::nullopt);
}

TEST_F(UtilitiesTest, FoldersOpenThroughTheDesktopWithAnAbsolutePath) {
    std::string log = root_ + "/open.log";
    PgwUtilsMethod::setDesktopPrograms({fakeProgram("xdg-open", "", log), "/nonexistent"});
    // A relative "-scans" could be read as an option by the program; the absolute path cannot.
    fs::create_directories(root_ + "/-scans");
    std::string cwd = fs::current_path();
    fs::current_path(root_);
    PgwUtilsMethod::openLinkPath("-scans");
    fs::current_path(cwd);
    // Read straight after the call, so the test relies on openLinkPath having waited for the
    // script.
    EXPECT_EQ(readFile(log), root_ + "/-scans\n");
    // With the old log gone, its absence at the end proves that neither the missing path nor the
    // plain file started the program.
    fs::remove(log);
    PgwUtilsMethod::openLinkPath(log + ".missing");
    writeFile(root_ + "/file.pdf", "");
    PgwUtilsMethod::openLinkPath(root_ + "/file.pdf");
    EXPECT_FALSE(KD_Func::isExistsFile(log));
}

TEST_F(UtilitiesTest, TheMailProgramIsFoundByItsDesktopEntry) {
    std::string log = root_ + "/mime.log";
    PgwUtilsMethod::setDesktopPrograms({"/nonexistent", fakeProgram("xdg-mime", "mailer.desktop\\n", log)});
    // The program already names an entry, but no such file exists yet, so there is no answer.
    EXPECT_EQ(PgwUtilsMethod::defaultMailAppPath(), std::nullopt);
    writeFile(home_ + "/.local/share/applications/mailer.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(PgwUtilsMethod::defaultMailAppPath(), home_ + "/.local/share/applications/mailer.desktop");
    EXPECT_EQ(readFile(log), "query\ndefault\nx-scheme-handler/mailto\n");
    // An answer with path separators is not accepted as an entry name.
    PgwUtilsMethod::setDesktopPrograms({"/nonexistent", fakeProgram("xdg-mime", "../../etc/passwd", log)});
    EXPECT_EQ(PgwUtilsMethod::defaultMailAppPath(), std::nullopt);
}

TEST_F(UtilitiesTest, StandardFolders) {
    EXPECT_EQ(KD_Func::defaultPictureFolder(), home_ + "/Pictures");
    EXPECT_TRUE(KD_Func::isDirectory(home_ + "/Pictures")); // made when missing
    EXPECT_EQ(PgwUtilsMethod::fileBytesByPath(root_ + "/none"), 0u);
    writeFile(root_ + "/five", "12345");
    EXPECT_EQ(PgwUtilsMethod::fileBytesByPath(root_ + "/five"), 5u);
    EXPECT_EQ(PgwUtilsMethod::dataFromPath(root_ + "/five"), (Bytes{'1', '2', '3', '4', '5'}));
    EXPECT_TRUE(KD_Func::isRemoveFile(root_ + "/five"));
    // The first call removed the file, so the second has nothing to remove and reports false.
    EXPECT_FALSE(KD_Func::isRemoveFile(root_ + "/five"));
}
