// The scanner's settings in its preferences file: what the first save
// writes, what survives a close and reopen, files that are damaged or
// tampered with, and the favourite name that no longer matches.
#include "DSWindow.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "NameSlot.h"
#include "NullDSWindow.h"
#include "ScannerSourceFixture.h"

#include "HostilePlists.h"

#include <fstream>
#include <iterator>

namespace qxds::test {
namespace {

using qx::foundation::makeArray;
using qx::foundation::makeDictionary;
using qx::foundation::PropertyList;
using qx::foundation::Value;

// Puts a preferences file in place, runs the source through open, enable, disable and close, and
// compares the capabilities it took with the file it left. A stored record is made by a second
// source with changed capabilities, so its layout is the one the pool itself writes. The changed
// resolution is 400 dpi against a default of 300, which makes one number tell whether a record was
// applied. The derived fixture stores favourites instead, and follows what enabling and disabling
// do to the favourite's name.
class StoredSettings : public ScannerSource {
protected:
    // The window class is registered outside the fixture, so it is withdrawn here or the next test
    // would inherit it.
    void TearDown() override {
        RegisterDSWindowClass(kDSWindowClassName, nullptr);
        ScannerSource::TearDown();
    }
    // The file is read in binary, so comparisons are exact to the byte. A file that cannot be
    // opened reads as an empty string.
    std::string FileBytes() const {
        std::ifstream in(PreferencePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Open, enable without the window and close: the close saves.
    void OpenAndSave() {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        EnableAndDisable();
        ASSERT_EQ(Close(), TWRC_SUCCESS);
    }
    // The record an open source with these changes would store.
    static qx::foundation::Bytes RecordWith(void (*change)(CCapPool*)) {
        CKelvQXDS source;
        EXPECT_TRUE(source.SetupCapabilities());
        change(source.CapPool());
        int32_t version = 0;
        // The bytes are copied out while the handle is locked, since the pointers are good for the
        // life of the lock. The version is dropped, as the callers store one of their own choice.
        TwHandleOwner data(source.CapPool()->Flatten(&version));
        const TwHandleLock locked(data.get());
        return qx::foundation::Bytes(locked.bytes(), locked.bytes() + locked.size());
    }
    static void At400(CCapPool* pool) {
        SetCapUIntValue(pool, ICAP_XRESOLUTION, 400);
        SetCapUIntValue(pool, ICAP_YRESOLUTION, 400);
    }
    float Resolution() { return GetCapFloatValue(Pool(), ICAP_XRESOLUTION); }
};

TEST_F(StoredSettings, TheFirstSaveWritesTheRecordAndKeepsEveryOtherKey) {
    PropertyList prefs;
    prefs.Set("ExchangeRollerCount", 200000);
    prefs.Set("FavoriteSettings", Value(makeArray({Value(makeDictionary({{"Name", "Office"}}))})));
    PutPreferences(prefs);
    // The date goes into the file as text and is looked for as text at the end, so the save has to
    // write it back letter for letter. Without the roller key in the file, insert would throw at
    // the position it is given.
    std::string withDate = FileBytes();
    withDate.insert(withDate.find("<key>ExchangeRollerCount"),
                    "<key>LastReminder</key>\n\t<date>2012-03-04T05:06:07Z</date>\n\t");
    PutPreferenceBytes(withDate);

    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(Resolution(), 300) << "no record yet: the table's values";
    EnableAndDisable();
    ASSERT_EQ(Close(), TWRC_SUCCESS);

    const auto saved = Preferences();
    ASSERT_TRUE(saved);
    ASSERT_NE(saved->Get("CapDataVersion").string(), nullptr);
    EXPECT_EQ(*saved->Get("CapDataVersion").string(), "1");
    ASSERT_NE(saved->Get("CapData").bytes(), nullptr);
    EXPECT_EQ(saved->Get("CapData").bytes()->size(), kCapDataSize);
    EXPECT_EQ(saved->Get("ExchangeRollerCount").intValue(), 200000);
    EXPECT_EQ(
        *qx::foundation::lookup((*saved->Get("FavoriteSettings").array())[0].dictionary(), "Name").string(),
        "Office");
    EXPECT_NE(FileBytes().find("<date>2012-03-04T05:06:07Z</date>"), std::string::npos);
}

TEST_F(StoredSettings, SettingsSurviveACloseAndReopen) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The vertical resolution is not set here, yet it has to read 400 as well after the reopen.
    ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 400), TWRC_SUCCESS);
    ASSERT_EQ(SetInt(CCAP_KDIM_PAPERSIZE, 0), TWRC_SUCCESS);
    // The selector comes before the brightness because it decides which side gets the value: the
    // back copy ends with 100 and the front keeps 0.
    ASSERT_EQ(SetInt(CCAP_KDIM_WINDOW, kWindowBack), TWRC_SUCCESS);
    ASSERT_EQ(SetFix32(ICAP_BRIGHTNESS, 100), TWRC_SUCCESS);
    EnableAndDisable();
    ASSERT_EQ(Close(), TWRC_SUCCESS);

    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(Resolution(), 400);
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_YRESOLUTION), 400);
    EXPECT_EQ(GetCapSIntValue(Pool(), CCAP_KDIM_PAPERSIZE), 0);
    // The test does not set this width; it belongs to paper size 0.
    EXPECT_EQ(GetCapFloatValue(Pool(), CCAP_KDIM_SCANAREA_WIDTH), 9921);
    EXPECT_EQ(GetCapFloatValue(Pool(), BackCopyId(ICAP_BRIGHTNESS)), 100);
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_BRIGHTNESS), 0);
    EXPECT_EQ(GetCapSIntValue(Pool(), CCAP_KDIM_WINDOW), kWindowBothSides) << "the selector is not stored";
}

TEST_F(StoredSettings, TheVersionIsAStringOrANumberAndRequired) {
    // The record is the same good one in each row, so 400 means that the version was accepted and
    // 300 that it was not. A boolean true does not pass for the number 1.
    const struct {
        const char* what;
        Value version;
        float resolution;
    } cases[] = {
        {"string", Value("1"), 400},         {"number", Value(1), 400},
        {"missing", Value(), 300},           {"another version", Value("2"), 300},
        {"not a number", Value("one"), 300}, {"wrong kind", Value(true), 300},
    };
    for (const auto& c : cases) {
        PropertyList prefs;
        prefs.Set("CapData", Value::data(RecordWith(&At400)));
        // A null version means that the key is left out of the file altogether.
        if (!c.version.isNull())
            prefs.Set("CapDataVersion", c.version);
        PutPreferences(prefs);
        ASSERT_EQ(Open(), TWRC_SUCCESS) << c.what;
        EXPECT_EQ(Resolution(), c.resolution) << c.what;
        ASSERT_EQ(Close(), TWRC_SUCCESS);
    }
}

TEST_F(StoredSettings, DamagedFilesNeitherCrashNorLoseTheUsersKeys) {
    PropertyList good;
    good.Set("CapDataVersion", "1");
    good.Set("CapData", Value::data(RecordWith(&At400)));
    good.Set("ExchangePadCount", 10000);
    // The truncated case below cuts 40 characters from the end of this text, which takes the
    // closing plist tag with it.
    const std::string xml = good.ToXml();

    // Files that are no dictionary are left exactly as they are.
    const struct {
        const char* what;
        std::string bytes;
    } unusable[] = {
        {"truncated", xml.substr(0, xml.size() - 40)},
        {"not a property list", "CapData=400 dpi please"},
        {"empty", ""},
        {"an array",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
    };
    for (const auto& c : unusable) {
        PutPreferenceBytes(c.bytes);
        // The save runs before the comparison, so equal bytes prove that an unusable file is not
        // written over, not merely that it could be read.
        OpenAndSave();
        EXPECT_EQ(FileBytes(), c.bytes) << c.what;
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        EXPECT_EQ(Resolution(), 300) << c.what;
        ASSERT_EQ(Close(), TWRC_SUCCESS);
    }

    // A dictionary whose record is of the wrong kind or length is not
    // applied, and the next save mends the record and keeps the rest.
    const struct {
        const char* what;
        Value record;
    } badRecords[] = {
        {"a string", Value("AAAA")},
        {"too short", Value::data(qx::foundation::Bytes(kCapDataSize - 1, 0xff))},
        {"a dictionary", Value(makeDictionary({{"CapData", 1}}))},
    };
    for (const auto& c : badRecords) {
        PropertyList prefs;
        prefs.Set("CapDataVersion", "1");
        prefs.Set("CapData", c.record);
        // This unrelated key sits next to the bad record and shows afterwards whether the save
        // kept the rest of the dictionary.
        prefs.Set("ExchangePadCount", 10000);
        PutPreferences(prefs);
        ASSERT_EQ(Open(), TWRC_SUCCESS) << c.what;
        EXPECT_EQ(Resolution(), 300) << c.what;
        EnableAndDisable();
        ASSERT_EQ(Close(), TWRC_SUCCESS);
        const auto saved = Preferences();
        ASSERT_TRUE(saved) << c.what;
        EXPECT_EQ(saved->Get("ExchangePadCount").intValue(), 10000) << c.what;
        ASSERT_NE(saved->Get("CapData").bytes(), nullptr) << c.what;
        EXPECT_EQ(saved->Get("CapData").bytes()->size(), kCapDataSize) << c.what;
    }

    // The configuration folder is made when it is missing.
    std::filesystem::remove_all(mConfig);
    // Nothing of the folder is left at this point, so the save has to create both the folder and
    // the file.
    OpenAndSave();
    EXPECT_TRUE(Preferences());
}

// Files that once crashed or stalled every host loading the source: deep
// nesting (the write-back at close, the free), a shared-reference bomb and a
// key libplist asserts on.  The source opens with its defaults, says so once,
// and never replaces the file.
TEST_F(StoredSettings, HostileFilesOpenWithTheDefaultsAndAreSaidSo) {
    namespace hostile = qx::foundation::test;
    // The range constructor keeps zero bytes, where a conversion from a C string would stop at the
    // first one.
    auto bytesOf = [](const hostile::PlistBytes& b) { return std::string(b.begin(), b.end()); };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"100,000 nested arrays (1.5 MB)", hostile::NestedArraysXml(100'000)},
        {"1,000,000 nested arrays (15 MB)", hostile::NestedArraysXml(1'000'000)},
        {"a shared-reference bomb", bytesOf(hostile::SharedReferenceBomb())},
        {"a key holding U+0000", bytesOf(hostile::ZeroInKey())},
    };
    for (const auto& c : cases) {
        PutPreferenceBytes(c.bytes);
        // The capture runs from before the open until after the close, so a second message from
        // the save would be counted too.
        testing::internal::CaptureStderr();
        ASSERT_EQ(Open(), TWRC_SUCCESS) << c.what;
        EXPECT_EQ(Resolution(), 300) << c.what;
        EnableAndDisable();
        ASSERT_EQ(Close(), TWRC_SUCCESS) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("the preferences file \"" + PreferencePath() + "\""), std::string::npos)
            << c.what << ": " << said;
        EXPECT_NE(said.find("the defaults are used"), std::string::npos) << c.what;
        // Each search starts one character after the last hit, so every occurrence is counted and
        // the loop ends at npos.
        size_t times = 0;
        for (size_t at = said.find("QXT72: the preferences file"); at != std::string::npos;
             at = said.find("QXT72: the preferences file", at + 1))
            ++times;
        EXPECT_EQ(times, 1u) << c.what << ": said once per file";
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files, which can be 15
        // MB each.
        EXPECT_TRUE(FileBytes() == c.bytes) << c.what << ": the file is left as it is";
    }
}

class FavoriteCheck : public StoredSettings {
protected:
    // All three favourites hold the 400 dpi record and differ in name and version: 2, the number 1
    // and the string "1". The file has no record of the source's own, so the open leaves the
    // resolution at 300 and no favourite matches at first.
    void SetUp() override {
        StoredSettings::SetUp();
        PropertyList prefs;
        prefs.Set(
            "FavoriteSettings",
            Value(makeArray({
                Value(makeDictionary(
                    {{"Name", "Old"}, {"DataVersion", 2}, {"Data", Value::data(RecordWith(&At400))}})),
                Value(makeDictionary(
                    {{"Name", "Office"}, {"DataVersion", 1}, {"Data", Value::data(RecordWith(&At400))}})),
                Value(makeDictionary({{"Name", std::string(kNameSlotCharacters, 'A')},
                                      {"DataVersion", "1"},
                                      {"Data", Value::data(RecordWith(&At400))}})),
            })));
        PutPreferences(prefs);
        RegisterDSWindowClass(kDSWindowClassName, &CNullDSWindow::Create);
        ASSERT_EQ(Open(), TWRC_SUCCESS);
    }
    // The slot begins with its length byte and goes into the pool directly, without a capability
    // request.
    void Name(std::string_view name) {
        uint8_t slot[kNameSlotSize];
        NameToSlot(name, slot);
        SetCapStrValue(Pool(), CCAP_KDIM_FAVORITENAME, slot);
    }
    uint8_t NameLength() {
        uint8_t slot[kNameSlotSize] = {};
        GetCapStrValue(Pool(), CCAP_KDIM_FAVORITENAME, slot);
        return slot[0];
    }
    // Enable with the window and disable again.
    void EnableWithWindow() {
        // The leading 1 asks for the source's window, which the class registered in SetUp
        // supplies. The name is compared with its favourite on this path.
        TW_USERINTERFACE ui{1, 0, nullptr};
        ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    }
};

TEST_F(FavoriteCheck, ANamedFavouriteThatNoLongerMatchesIsForgotten) {
    Name("Office");
    EnableWithWindow();
    EXPECT_EQ(NameLength(), 0) << "300 dpi is not the favourite's 400";

    // Now the pool equals the favourite's record, so the same name and the same enable keep all 6
    // characters.
    ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 400), TWRC_SUCCESS);
    Name("Office");
    EnableWithWindow();
    EXPECT_EQ(NameLength(), 6) << "the values are the favourite's";

    Name("Old");
    EnableWithWindow();
    EXPECT_EQ(NameLength(), 3) << "a record of another version is no record";

    // The values differ from the favourite's again, but without the window the name is not
    // compared and stays.
    ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 300), TWRC_SUCCESS);
    Name("Office");
    EnableAndDisable();
    EXPECT_EQ(NameLength(), 6) << "without the window only the marker is checked";

    // A length beyond the slot reads as the 32 characters the slot holds.
    uint8_t slot[kNameSlotSize];
    NameToSlot(std::string(kNameSlotCharacters, 'A'), slot);
    // The length byte claims 200 characters in a slot that holds 32. Cut to 32, the name finds the
    // third favourite, and the present 300 dpi then clears it.
    slot[0] = 200;
    SetCapStrValue(Pool(), CCAP_KDIM_FAVORITENAME, slot);
    EnableWithWindow();
    EXPECT_EQ(NameLength(), 0) << "found as the 32-character favourite, whose values differ";
}

TEST_F(FavoriteCheck, TheMarkerStandsForTheValuesAtOpenOrTheLastDisable) {
    // The marker is a special value in the length byte, with no characters after it.
    uint8_t marker[kNameSlotSize] = {kFavoriteAsOpened};
    SetCapStrValue(Pool(), CCAP_KDIM_FAVORITENAME, marker);
    EnableAndDisable();
    EXPECT_EQ(NameLength(), kFavoriteAsOpened) << "only the name changed since the open";

    // The snapshot still has 300 dpi, so at 600 the marker no longer holds and the name is
    // emptied.
    ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 600), TWRC_SUCCESS);
    SetCapStrValue(Pool(), CCAP_KDIM_FAVORITENAME, marker);
    EnableAndDisable();
    EXPECT_EQ(NameLength(), 0);

    // The disable took a new snapshot, with 600 dpi.
    SetCapStrValue(Pool(), CCAP_KDIM_FAVORITENAME, marker);
    // With the window the marker is checked as well, and it holds because the values are those of
    // the last disable.
    EnableWithWindow();
    EXPECT_EQ(NameLength(), kFavoriteAsOpened);

    SetCapSIntValue(Pool(), CCAP_KDI_PRESCAN, -1);
    EnableWithWindow();
    EXPECT_EQ(GetCapSIntValue(Pool(), CCAP_KDI_PRESCAN), 0) << "a pending prescan request ends at the enable";
}

} // namespace
} // namespace qxds::test
