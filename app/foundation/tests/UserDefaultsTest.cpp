/*
 * Checks the settings store against real files: what it writes, when it writes, and what it does
 * with a file it cannot use. Each call of open() makes an independent store on the same file,
 * which stands in for a later start of the program or for another process. Changes stay in memory
 * until synchronize() is called or the store is released, so the tests use scopes and temporaries
 * to choose the moment of writing. Damaged content is moved aside and replaced, while a file that
 * could not be read at all is left untouched.
 */
#include "TestEnvironment.h"

#include "app/foundation/Value.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pgw;
using namespace pgw::test;
namespace fs = std::filesystem;

namespace {

class UserDefaultsTest : public FoundationTest {
protected:
    std::string file() const { return configDir_ + "/test.pagewick.plist"; }
    // "<file>.unreadable-YYYYMMDD-HHMMSS", with "-N" when that name was taken.
    bool keptAsideWithATimeStamp(const std::string& path) const {
        const std::string prefix = file() + ".unreadable-";
        if (path.rfind(prefix, 0) != 0)
            return false;
        const std::string rest = path.substr(prefix.size()); // "YYYYMMDD-HHMMSS[-N]"
        // The length is tested first, so a short name gives false before an iterator can pass the
        // end.
        auto digits = [&](size_t from, size_t n) {
            return rest.size() >= from + n &&
                   std::all_of(rest.begin() + long(from), rest.begin() + long(from + n), ::isdigit);
        };
        if (!digits(0, 8) || rest.size() < 15 || rest[8] != '-' || !digits(9, 6))
            return false;
        // Fifteen characters are the stamp alone. With "-2" the length is 17 and digits(16, 1)
        // checks the number. A bare trailing "-" has length 16, where digits(16, 0) is true for
        // the empty range, so the last condition has to reject it.
        return rest.size() == 15 || (rest[15] == '-' && digits(16, rest.size() - 16) && rest.size() > 16);
    }
    std::unique_ptr<UserDefaults> open() const {
        return std::make_unique<UserDefaults>("test.pagewick", configDir_);
    }
};

} // namespace

TEST_F(UserDefaultsTest, ValuesPersistAsOneXmlFileInTheConfigFolder) {
    {
        auto d = open();
        d->setObject("Input_CAP_XFERCOUNTKey", Value(-1));
        d->setObject("App_MainTopDispTypeKey", Value(2));
        d->setObject("Gone", Value("x"));
        d->removeObject("Gone");
        ASSERT_TRUE(d->synchronize());
    }
    EXPECT_NE(readFile(file()).find("<plist"), std::string::npos);
    // Owner read and write only: other users of the machine cannot read the settings.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    auto again = open();
    EXPECT_EQ(again->object("Input_CAP_XFERCOUNTKey"), Value(-1));
    EXPECT_EQ(again->object("App_MainTopDispTypeKey"), Value(2));
    EXPECT_FALSE(again->object("Gone"));
}

TEST_F(UserDefaultsTest, PendingChangesAreWrittenWhenTheStoreIsReleased) {
    // The temporary store is destroyed at the end of this statement, which writes the change
    // before the next line opens the file again.
    open()->setObject("k", Value(true));
    EXPECT_EQ(open()->object("k"), Value(true));
}

TEST_F(UserDefaultsTest, AnUnparsableFileIsKeptAsideNeverOverwritten) {
    const std::string cases[] = {
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>App_",      // truncated
        "garbage \x01\x02\x03",                                               // not a property list
        "<plist version=\"1.0\"><array><integer>1</integer></array></plist>", // not a dictionary
    };
    std::string kept;
    for (const std::string& content : cases) {
        // Emptying the folder removes the file kept aside by the previous case, so its name cannot
        // influence this one.
        fs::remove_all(configDir_);
        writeFile(file(), content);
        auto d = open();
        EXPECT_TRUE(d->dictionaryRepresentation().empty());
        ASSERT_TRUE(d->keptAsidePath());
        EXPECT_TRUE(keptAsideWithATimeStamp(*d->keptAsidePath())) << *d->keptAsidePath();
        d->setObject("k", Value(1));
        ASSERT_TRUE(d->synchronize());
        // The save went to a new file under the usual name; the damaged content is preserved byte
        // for byte.
        EXPECT_EQ(readFile(*d->keptAsidePath()), content);
        kept = *d->keptAsidePath();
    }
    // A second bad file, even in the same second, does not replace the first one kept aside.
    writeFile(file(), "still bad");
    auto d = open();
    ASSERT_TRUE(d->keptAsidePath());
    // If both fall in the same second the stamp is already taken, and only the "-N" suffix keeps
    // the names apart.
    EXPECT_NE(*d->keptAsidePath(), kept);
    EXPECT_TRUE(keptAsideWithATimeStamp(*d->keptAsidePath())) << *d->keptAsidePath();
    EXPECT_EQ(readFile(*d->keptAsidePath()), "still bad");
    EXPECT_EQ(readFile(kept), cases[2]);
}

// A file that exists but cannot be read now (out of descriptors, an I/O
// error, no regular file) may hold every setting: it reads as empty and the
// next save must not replace it.
TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    Bytes xml = *EncodePlist(Value(dictOf({{"Kept", Value(1)}})), PlistFormat::Xml);
    const std::string original(xml.begin(), xml.end());
    writeFile(file(), original);

    // EMFILE while the store reads: the lowest free descriptor becomes the limit.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // dup() returns the lowest free descriptor. If 0 to 2 are open it gives 3, and a limit of 3
    // allows only 0 to 2, so the next open fails with EMFILE while the descriptors already open go
    // on working.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    // The hard limit stays as it was, since an ordinary process may raise the soft limit again
    // only up to that value.
    const rlimit tight{static_cast<rlim_t>(lowest), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto d = open();
    // The limit is lifted right after construction, so the read that failed is the one made by the
    // constructor.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_TRUE(d->dictionaryRepresentation().empty());
    d->setObject("k", Value(2));
    // Descriptors are available again, yet the save is still refused: the store remembers that it
    // never saw the file's content.
    EXPECT_FALSE(d->synchronize());
    // Release is the other moment at which pending changes are written, so the file is compared
    // only after it.
    d.reset();
    EXPECT_EQ(readFile(file()), original);
    for (const auto& entry : fs::directory_iterator(configDir_))
        EXPECT_EQ(entry.path().string().find(".unreadable"), std::string::npos)
            << "an unreadable file is no damaged one";

    // Readable again: its keys come back and the next save keeps them.
    auto again = open();
    // The earlier store's "k" was lost with it, and a new store that can read the file starts from
    // the original content.
    EXPECT_EQ(again->object("Kept"), Value(1));
    again->setObject("k", Value(2));
    EXPECT_TRUE(again->synchronize());
    EXPECT_EQ(open()->dictionaryRepresentation(), dictOf({{"Kept", Value(1)}, {"k", Value(2)}}));
}

TEST_F(UserDefaultsTest, ValuesOfAnyKindSurviveAWrite) {
    Dict stored = dictOf({{"Input_ScnStColorTypeKey", Value(Array{Value(1)})},
                          {"Unknown", Value(Dict{{"deep", Value(Bytes{1, 2})}})},
                          {"When", Value(Date{12.0})}});
    Bytes xml = *EncodePlist(Value(stored), PlistFormat::Xml);
    writeFile(file(), std::string(xml.begin(), xml.end()));
    {
        auto d = open();
        // Changing one key makes the store write the whole file on release, and the keys it knows
        // nothing about have to come through unchanged.
        d->setObject("Other", Value(1));
    }
    Dict expected = stored;
    expected["Other"] = Value(1);
    EXPECT_EQ(open()->dictionaryRepresentation(), expected);
}

TEST_F(UserDefaultsTest, SynchronizeMergesWhatAnotherProcessWrote) {
    auto mine = open();
    mine->setObject("A", Value(1));
    ASSERT_TRUE(mine->synchronize());
    {
        auto other = open(); // the resident agent or a plug-in in another process
        other->setObject("B", Value(2));
        other->setObject("A", Value(9));
    }
    // A was already saved, so only C is pending in this store. The file now holds A 9 and B 2;
    // merging C into it gives 9, 2 and 3, and the older A 1 held here does not return.
    mine->setObject("C", Value(3));
    ASSERT_TRUE(mine->synchronize());
    // Their new key arrives; our changed key wins only where we changed it.
    EXPECT_EQ(mine->object("B"), Value(2));
    EXPECT_EQ(mine->object("A"), Value(9));
    EXPECT_EQ(open()->dictionaryRepresentation(),
              dictOf({{"A", Value(9)}, {"B", Value(2)}, {"C", Value(3)}}));
}

TEST_F(UserDefaultsTest, ReplacingThePersistentDomainWritesAtOnce) {
    auto d = open();
    d->setObject("A", Value(1));
    ASSERT_TRUE(d->synchronize());
    // The new dictionary replaces the whole content instead of being merged, so A is gone, and the
    // file is written without a call of synchronize().
    ASSERT_TRUE(d->setPersistentDomain(dictOf({{"FileVerKey", Value(4)}})));
    EXPECT_EQ(open()->dictionaryRepresentation(), dictOf({{"FileVerKey", Value(4)}}));
}
