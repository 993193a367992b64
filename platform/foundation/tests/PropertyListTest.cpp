// Property lists and atomic files: every kind a settings file holds comes
// back as it went in, keys of kinds this program cannot represent survive a
// rewrite, damaged files are told apart from missing ones, and a write is
// whole or absent.
#include "foundation/PropertyList.h"
#include "foundation/AtomicFile.h"

#include "HostilePlists.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::foundation {
namespace {

namespace fs = std::filesystem;

// Each test works in a directory of its own, made before it and removed with all its contents
// after it, so Entries() counts exactly what the code under test left behind.
class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "plist_test_XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer, and
        // pattern names the real folder only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
    }
    void TearDown() override { fs::remove_all(mDir); }

    std::string Path(const std::string& name) const { return (mDir / name).string(); }
    void Put(const std::string& name, const std::string& bytes) const {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // it, so the bytes are in the file before the next line of a test reads it.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Contents(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The iterator skips only "." and "..", so a leftover temporary file whose name starts with a
    // dot is counted too.
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(mDir), {})); }

    fs::path mDir;
};

// 1 << 20 is 1048576 bytes, far more than any file these tests read with it; the other limits keep
// their defaults.
constexpr PlistLimits kSmall{.maxBytes = 1 << 20};
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";

TEST(PropertyList, EveryKindRoundTrips) {
    DictionaryRef paper = makeDictionary({{"Name", "Receipt"}, {"Width", 3840.5}, {"Height", 12000}});
    PropertyList list;
    ASSERT_TRUE(list.Set("Flag", true));
    ASSERT_TRUE(list.Set("Count", int64_t{-1}));
    ASSERT_TRUE(list.Set("Big", int64_t{200000}));
    // The text mixes multi-byte characters with <, & and >, which XML must escape on writing and
    // restore on reading.
    ASSERT_TRUE(list.Set("Text", "Größe <&>"));
    // Bytes 0x00 and 0xff cannot stand in XML as plain text, so they show that data goes through
    // its own encoding and keeps its length.
    ASSERT_TRUE(list.Set("Blob", Value::data({0x00, 0xff, 0x10})));
    ASSERT_TRUE(list.Set("Papers", Value(makeArray({Value(paper)}))));

    const std::string xml = list.ToXml();
    auto back = PropertyList::Parse(xml.data(), xml.size());
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->IsDictionary());
    EXPECT_TRUE(back->Get("Flag").isBool());
    EXPECT_TRUE(back->Get("Flag").boolValue());
    EXPECT_EQ(back->Get("Count").intValue(), -1);
    EXPECT_TRUE(back->Get("Count").isInteger());
    EXPECT_EQ(back->Get("Big").intValue(), 200000);
    EXPECT_EQ(*back->Get("Text").string(), "Größe <&>");
    // The fatal check ends the test here on a null pointer, before the next line would dereference
    // it.
    ASSERT_NE(back->Get("Blob").bytes(), nullptr);
    EXPECT_EQ(*back->Get("Blob").bytes(), (Bytes{0x00, 0xff, 0x10}));
    const ArrayRef papers = back->Get("Papers").array();
    ASSERT_TRUE(papers);
    ASSERT_EQ(papers->size(), 1u);
    const DictionaryRef entry = (*papers)[0].dictionary();
    // 3840.5 has a fraction, so it must come back as a real and not as a rounded integer, even two
    // levels down inside an array and a dictionary.
    EXPECT_TRUE(lookup(entry, "Width").isReal());
    EXPECT_DOUBLE_EQ(lookup(entry, "Width").doubleValue(), 3840.5);
    EXPECT_EQ(*lookup(entry, "Name").string(), "Receipt");
    EXPECT_TRUE(back->Get("Missing").isNull());
}

TEST(PropertyList, KeysOfOtherKindsSurviveARewrite) {
    const std::string xml = std::string(kHeader) + "<dict><key>Stamp</key><date>2011-07-01T10:00:00Z</date>"
                                                   "<key>Old</key><string>x</string></dict></plist>";
    auto list = PropertyList::Parse(xml.data(), xml.size());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->Get("Stamp").isNull()) << "a date has no Value form";
    ASSERT_TRUE(list->Set("New", 1));
    list->Remove("Old");
    // Removing a key that is not there must do nothing, in particular not disturb the entries that
    // remain.
    list->Remove("NeverThere");
    const std::string written = list->ToXml();
    // Get() cannot show the date, so the written text is searched for it: the entry has to pass
    // through Set(), Remove() and ToXml() unchanged.
    EXPECT_NE(written.find("<date>2011-07-01T10:00:00Z</date>"), std::string::npos) << written;
    EXPECT_EQ(written.find("Old"), std::string::npos);
}

TEST(PropertyList, RefusesWhatAFileCannotHold) {
    PropertyList list;
    int target = 0;
    EXPECT_FALSE(list.Set("Nothing", Value()));
    EXPECT_FALSE(list.Set("Address", Value::pointer(&target)));
    // One null element inside an array is enough to refuse the whole value; the array is not
    // stored with the element dropped.
    EXPECT_FALSE(list.Set("Nested", Value(makeArray({Value()}))));
    // The explicit length of 3 keeps the zero in the key. Built from the plain literal, the view
    // would end at the zero and offer the valid key "a".
    EXPECT_FALSE(list.Set(std::string_view("a\0b", 3), 1));
    EXPECT_TRUE(list.Get("Nested").isNull()) << "a refused value leaves nothing behind";

    const std::string xml = std::string(kHeader) + "<array><integer>1</integer></array></plist>";
    auto array = PropertyList::Parse(xml.data(), xml.size());
    ASSERT_TRUE(array);
    EXPECT_FALSE(array->IsDictionary());
    // With an array at the root there is no place for a key, so Set() fails and the array keeps
    // its single element.
    EXPECT_FALSE(array->Set("Key", 1));
    EXPECT_EQ(array->Root().array()->size(), 1u);
}

TEST_F(Folder, ReadingTellsMissingUnreadableAndMalformedApart) {
    EXPECT_EQ(ReadPropertyListFile(Path("absent.plist"), kSmall).status, PropertyListFileStatus::Missing);

    const std::string good = std::string(kHeader) + "<dict><key>A</key><integer>7</integer></dict></plist>";
    Put("good.plist", good);
    PropertyListFile read = ReadPropertyListFile(Path("good.plist"), kSmall);
    ASSERT_EQ(read.status, PropertyListFileStatus::Ok);
    EXPECT_EQ(read.list->Get("A").intValue(), 7);
    // The file was read without trouble just above, so only the limit, one byte below its size,
    // can refuse it. That counts as Unreadable, not Malformed, because the content is never
    // judged.
    EXPECT_EQ(ReadPropertyListFile(Path("good.plist"), PlistLimits{.maxBytes = good.size() - 1}).status,
              PropertyListFileStatus::Unreadable)
        << "larger than allowed";

    // These files exist and can be read in full, so the fault lies in their content. An empty file
    // belongs here too and is not treated as a missing one.
    const struct {
        const char* name;
        std::string bytes;
    } malformed[] = {
        {"truncated.plist", good.substr(0, good.size() / 2)},
        {"text.plist", "not a property list"},
        {"empty.plist", ""},
        {"binary-head.plist", std::string("bplist00\x01\x02", 10)},
    };
    for (const auto& file : malformed) {
        Put(file.name, file.bytes);
        EXPECT_EQ(ReadPropertyListFile(Path(file.name), kSmall).status, PropertyListFileStatus::Malformed)
            << file.name;
    }

    // A folder exists but has no bytes to read, so the answer is neither Missing nor Malformed.
    fs::create_directory(Path("folder.plist"));
    EXPECT_EQ(ReadPropertyListFile(Path("folder.plist"), kSmall).status, PropertyListFileStatus::Unreadable);
}

TEST_F(Folder, WritesAreAtomicAndKeepThePermissions) {
    PropertyList list;
    ASSERT_TRUE(list.Set("A", 1));
    std::string error;
    ASSERT_TRUE(WritePropertyListFile(Path("prefs.plist"), list, &error)) << error;
    EXPECT_EQ(Entries(), 1u) << "no temporary file is left";
    // The replacement is a new file with a mode of its own, so the second write has to carry 0640
    // over from the file it replaces.
    ASSERT_EQ(chmod(Path("prefs.plist").c_str(), 0640), 0);

    ASSERT_TRUE(list.Set("A", 2));
    ASSERT_TRUE(WritePropertyListFile(Path("prefs.plist"), list, &error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(Path("prefs.plist").c_str(), &info), 0);
    // st_mode also holds the file type, so the mask leaves just the permission bits to compare.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadPropertyListFile(Path("prefs.plist"), kSmall).list->Get("A").intValue(), 2);

    // The writer does not create missing parent folders; it fails and fills in the error text.
    EXPECT_FALSE(WritePropertyListFile(Path("no/such/folder/prefs.plist"), list, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Folder, AnUncommittedFileLeavesNothingAndNoReplaceKeepsTheOriginal) {
    {
        // The inner scope destroys the writer without a Commit() after bytes were written, and
        // that alone must remove the temporary file.
        AtomicFileWriter writer(Path("page.tif"));
        ASSERT_TRUE(writer.Ok()) << writer.Error();
        EXPECT_TRUE(writer.Write("half a page"));
    }
    EXPECT_EQ(Entries(), 0u);

    Put("page.tif", "first");
    AtomicFileWriter writer(Path("page.tif"));
    ASSERT_TRUE(writer.Write("second"));
    // With false, Commit() must not replace an existing file. It reports EEXIST, and the first
    // content stays because the new bytes went to a temporary file.
    EXPECT_FALSE(writer.Commit(false));
    EXPECT_EQ(writer.ErrorNumber(), EEXIST);
    EXPECT_EQ(Contents("page.tif"), "first");

    AtomicFileWriter fresh(Path("new.tif"));
    ASSERT_TRUE(fresh.Write("third"));
    // The same argument succeeds when the name is free, so it forbids replacing, not creating.
    EXPECT_TRUE(fresh.Commit(false, 0644));
    EXPECT_EQ(Contents("new.tif"), "third");
}

// The files that crashed or stalled the tree reader: every one is refused
// before libplist builds anything.
TEST(PropertyList, HostileFilesAreRefusedBeforeATreeIsBuilt) {
    const test::PlistBytes bomb = test::SharedReferenceBomb();
    EXPECT_FALSE(PropertyList::Parse(bomb.data(), bomb.size()));
    const test::PlistBytes zeroKey = test::ZeroInKey();
    EXPECT_FALSE(PropertyList::Parse(zeroKey.data(), zeroKey.size()));
    for (size_t depth : {100'000u, 1'000'000u}) {
        const std::string xml = test::NestedArraysXml(depth);
        EXPECT_FALSE(PropertyList::Parse(xml.data(), xml.size())) << depth;
    }
    // Nesting built with kMaxDepth itself still parses, so the refusals above come from the depth
    // and not from this form of XML.
    const std::string shallow = test::NestedArraysXml(PropertyList::kMaxDepth);
    EXPECT_TRUE(PropertyList::Parse(shallow.data(), shallow.size()));
}

// Opening a FIFO for reading waits for a writer; the reader must not.
TEST_F(Folder, AFifoOrADeviceIsUnreadableWithoutWaiting) {
    ASSERT_EQ(mkfifo(Path("fifo.plist").c_str(), 0600), 0);
    // The read runs on another thread so that the wait below can time out. A future from
    // std::async blocks in its destructor, so a stuck reader would also hang the test on failure.
    // Opening the write end releases it, and O_NONBLOCK makes that open fail instead of waiting if
    // no reader is there.
    auto read =
        std::async(std::launch::async, [&] { return ReadPropertyListFile(Path("fifo.plist")).status; });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Release the reader so the test can end.
        close(open(Path("fifo.plist").c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "the reader waited on a FIFO";
    }
    EXPECT_EQ(read.get(), PropertyListFileStatus::Unreadable);

    std::vector<uint8_t> bytes;
    int error = 0;
    // This device never ends, so reading up to the limit would give TooLarge. Unreadable shows
    // that the kind of file is what decides.
    EXPECT_EQ(ReadWholeFile("/dev/zero", bytes, 1 << 20, &error), FileReadStatus::Unreadable);
    EXPECT_EQ(ReadWholeFile(Path("fifo.plist"), bytes, 1 << 20), FileReadStatus::Unreadable);
    EXPECT_TRUE(bytes.empty());
}

TEST_F(Folder, WholeFilesAreReadUpToTheirLimit) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadWholeFile(Path("absent"), bytes, 10), FileReadStatus::Missing);
    Put("ten", "0123456789");
    EXPECT_EQ(ReadWholeFile(Path("ten"), bytes, 10), FileReadStatus::Ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    // Ten bytes fit a limit of 10 and exceed one of 9, so the limit itself is allowed.
    EXPECT_EQ(ReadWholeFile(Path("ten"), bytes, 9), FileReadStatus::TooLarge);
    // The buffer still held ten bytes from the read before; a failed read must empty it, so a
    // caller never sees old or partial content.
    EXPECT_TRUE(bytes.empty());
    // /proc reports no size: read to the end all the same.
    EXPECT_EQ(ReadWholeFile("/proc/self/status", bytes, 1 << 16), FileReadStatus::Ok);
    EXPECT_FALSE(bytes.empty());
}

// Every name the file system allows: the temporary name must not grow with it.
TEST_F(Folder, TheLongestLegalNamesCanBeWritten) {
    // A name of 255 bytes is the longest that common Linux file systems take, so a temporary name
    // made by adding anything to it would be refused.
    for (size_t length : {248u, 251u, 255u}) {
        const std::string name(length, 'n');
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(Path(name), "page", &error)) << length << ": " << error;
        EXPECT_EQ(Contents(name), "page");
        // The second write goes over an existing file, the first one created it; both must cope
        // with the long name.
        ASSERT_TRUE(WriteFileAtomically(Path(name), "again", &error)) << length << ": " << error;
        EXPECT_EQ(Contents(name), "again");
    }
    {
        AtomicFileWriter tooLong(Path(std::string(256, 'n')));
        // Whether the name is refused at Write() or only at Commit() is left open: one failure is
        // enough, and && skips the commit after a failed write.
        EXPECT_FALSE(tooLong.Write("x") && tooLong.Commit());
        EXPECT_EQ(tooLong.ErrorNumber(), ENAMETOOLONG);
    }
    EXPECT_EQ(Entries(), 3u) << "no temporary file is left";
    // A long name of multi-byte characters is not cut inside one.
    const std::string wide = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    // The single-byte "a" shifts the two-byte characters that follow. "a" and 15 of them make 31
    // bytes, and a 32nd byte would be the first half of the next character. With a dot on either
    // side, the start of the temporary name is 33 bytes long.
    AtomicFileWriter inFolder(Path("a" + wide));
    ASSERT_TRUE(inFolder.Ok()) << inFolder.Error();
    const std::string temporary = fs::path(inFolder.TemporaryPath()).filename().string();
    EXPECT_EQ(temporary.substr(0, 33), ".a" + wide.substr(0, 30) + ".") << temporary;
}

TEST_F(Folder, AReplacedFileKeepsItsPermissionsButNeverSetIdBits) {
    Put("tool", "old");
    // 06755 is 0755 plus the set-user-ID and set-group-ID bits. Replacing the file must keep 0755
    // and drop the other two.
    ASSERT_EQ(chmod(Path("tool").c_str(), 06755), 0);
    ASSERT_TRUE(WriteFileAtomically(Path("tool"), "new"));
    struct stat info {};
    ASSERT_EQ(stat(Path("tool").c_str(), &info), 0);
    // The mask is 07777 here, not 0777, since the narrower one would hide the set-ID bits this
    // test is about.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // The bits are dropped as well when the caller asks for them on a new file.
    ASSERT_TRUE(WriteFileAtomically(Path("fresh"), "new", nullptr, 06640));
    ASSERT_EQ(stat(Path("fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(Folder, AFileIsKeptAsideUnderAFreeNameAndFoldersAreMadeWithTheirParents) {
    // 2026-12-17 15:30:02 in local time: the name says when, whatever the zone.
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from zero, so 11 is December.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 17;
    local.tm_hour = 15;
    local.tm_min = 30;
    local.tm_sec = 2;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    Put("prefs.plist", "first");
    EXPECT_EQ(KeepFileAside(Path("prefs.plist"), when), Path("prefs.plist.unreadable-20261217-153002"));
    Put("prefs.plist", "second");
    // Same file, same second: the plain name is taken by now, so "-2" is added and the copy kept
    // earlier is not overwritten.
    EXPECT_EQ(KeepFileAside(Path("prefs.plist"), when), Path("prefs.plist.unreadable-20261217-153002-2"));
    EXPECT_EQ(Contents("prefs.plist.unreadable-20261217-153002"), "first");
    EXPECT_EQ(Contents("prefs.plist.unreadable-20261217-153002-2"), "second");
    // The file is moved, not copied, so its old name is free and a further call finds nothing to
    // keep.
    EXPECT_FALSE(fs::exists(Path("prefs.plist")));
    EXPECT_FALSE(KeepFileAside(Path("prefs.plist"), when));

    EXPECT_TRUE(MakeFolders(Path("a/b/c"), 0700));
    EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
    // Folders that already exist count as success, so the call can be repeated.
    EXPECT_TRUE(MakeFolders(Path("a/b/c")));
    Put("file", "x");
    // A regular file stands where a parent folder is needed, so nothing can be made below it.
    EXPECT_FALSE(MakeFolders(Path("file/c")));
    EXPECT_FALSE(MakeFolders(""));
}

} // namespace
} // namespace qx::foundation
