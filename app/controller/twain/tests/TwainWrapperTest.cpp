// The manager wrapper and the record conversions, on a scripted manager
// entry where the manager itself cannot show the case.
#include "TwainClientFixture.h"

#include "app/controller/twain/KD_TWAINCommon.h"
#include "app/controller/twain/KD_TWAINHandler.h"
#include "twain/PascalString.h"
#include "twain/TwainHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace pgw::test {
namespace {

// A manager entry that answers from a script, one answer per request.
struct ScriptedEntry {
    // A plain `{}` is a successful answer with an empty item, so a script spells out only what
    // differs. `itemType` is what the container claims and `item` holds the bytes really put
    // behind it; the two may disagree.
    struct Answer {
        TW_UINT16 rc = TWRC_SUCCESS;
        TW_UINT16 conType = TWON_ONEVALUE;
        TW_UINT16 itemType = TWTY_INT32;
        std::vector<uint8_t> item;
    };
    std::deque<Answer> answers;
    // Requests in order of arrival, including those answered by default once the script has run
    // out.
    std::vector<TW_UINT16> messages;
};
// File-wide because the entry is a plain function pointer and can carry no state of its own.
ScriptedEntry sScript;

ScriptedEntry::Answer failing() {
    ScriptedEntry::Answer a;
    a.rc = TWRC_FAILURE;
    return a;
}

// Takes the front answer, or a success when none is left. Only a successful MSG_GETCURRENT on a
// capability fills in the caller's record; other requests get just the return code.
TW_UINT16 Scripted(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    sScript.messages.push_back(msg);
    ScriptedEntry::Answer a;
    if (!sScript.answers.empty()) {
        a = sScript.answers.front();
        sScript.answers.pop_front();
    }
    if (dat == DAT_CAPABILITY && msg == MSG_GETCURRENT && a.rc == TWRC_SUCCESS) {
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        cap->ConType = a.conType;
        // The container holds the item type in its first two bytes and the item from offset 4, and
        // is at least 8 bytes long. A 4-byte item gives 4 + 4 = 8, a 256-byte one 4 + 256 = 260.
        // Nothing in this function frees it.
        cap->hContainer = twHandleNew(std::max<size_t>(4 + a.item.size(), 8));
        TwHandleLock lock(cap->hContainer);
        std::memcpy(lock.bytes(), &a.itemType, 2);
        std::memcpy(lock.bytes() + 4, a.item.data(), a.item.size());
    }
    return a.rc;
}

class WrapperTest : public TwainClientTest {
protected:
    void SetUp() override {
        TwainClientTest::SetUp();
        sScript = ScriptedEntry{};
    }
    // Constructed with the test object, before SetUp() empties the script, so answers have to be
    // scripted in the test body.
    KD_TWAINHandler handler{kAppManufacturer, kAppProductFamily, kAppProductName, kAppVersionInfo, &Scripted};
};

// No request has been made yet: the identity is complete from construction on, while the link is
// still closed.
TEST_F(WrapperTest, PresentsTheMakersIdentity) {
    const TW_IDENTITY& id = handler.appIdentity();
    EXPECT_EQ(qx::twain::GetPascalString(id.Manufacturer), "Kelvar Devices");
    EXPECT_EQ(qx::twain::GetPascalString(id.ProductFamily), "Kelvar");
    EXPECT_EQ(qx::twain::GetPascalString(id.ProductName), "Pagewick");
    EXPECT_EQ(qx::twain::GetPascalString(id.Version.Info), "3.0");
    EXPECT_EQ(id.Id, 1u);
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 9);
    EXPECT_EQ(id.SupportedGroups, DG_CONTROL | DG_IMAGE);
    EXPECT_EQ(handler.getDSState(), kLinkManagerClosed);
}

// A manager that did not open is neither taken for a ready link nor left
// untried: the next request opens it.
TEST_F(WrapperTest, FailedManagerOpenIsRetried) {
    // The single answer is used up by the open, and getFirst() reports its own kResultNoManager
    // instead of the manager's TWRC_FAILURE.
    sScript.answers = {failing()};
    EXPECT_EQ(handler.getFirst(), kResultNoManager);
    EXPECT_EQ(handler.getDSState(), kLinkManagerClosed);
    EXPECT_FALSE(handler.isManagerOpen());

    sScript.messages.clear();
    // One default success for the open and one for the search; the recorded messages show that
    // getFirst() opens the manager itself, in that order.
    sScript.answers = {{}, {}};
    EXPECT_EQ(handler.getFirst(), TWRC_SUCCESS);
    EXPECT_EQ(sScript.messages, (std::vector<TW_UINT16>{MSG_OPENDSM, MSG_GETFIRST}));
    EXPECT_EQ(handler.getDSState(), kLinkManagerOpen);
    EXPECT_TRUE(handler.isIdentityFetched());
}

TEST_F(WrapperTest, FailedCloseStillLeavesTheScannerReady) {
    // The answers serve opening the manager, opening the source and closing it, so only the close
    // fails.
    sScript.answers = {{}, {}, failing()};
    ASSERT_EQ(handler.openDSM(), TWRC_SUCCESS);
    ASSERT_EQ(handler.openDS(), 0);
    EXPECT_EQ(handler.getDSState(), kLinkSourceOpen);
    // The caller still learns of the failure, but the link state moves on as if the close had
    // worked.
    EXPECT_EQ(handler.closeDS(), TWRC_FAILURE);
    EXPECT_EQ(handler.getDSState(), kLinkSourceClosed);
    EXPECT_FALSE(handler.isSourceOpen());
}

// What the source answers is checked before it reaches the caller's value.
TEST_F(WrapperTest, CapabilityAnswersThatDoNotFitLeaveTheValueAlone) {
    struct Case {
        const char* what;
        ScriptedEntry::Answer answer;
        int32_t expected;
    };
    // The caller asks for a 4-byte integer each time. The second answer carries a 256-byte item;
    // the third claims a 66-byte type while its container has room for just 4 bytes.
    const Case cases[] = {
        {"an enumeration", {TWRC_SUCCESS, TWON_ENUMERATION, TWTY_INT32, {1, 0, 0, 0}}, TWRC_INFONOTSUPPORTED},
        {"a larger item type",
         {TWRC_SUCCESS, TWON_ONEVALUE, TWTY_STR255, std::vector<uint8_t>(256, 0x55)},
         kResultParamErr},
        {"a container shorter than its type",
         {TWRC_SUCCESS, TWON_ONEVALUE, TWTY_STR64, {3, 'a', 0, 'b'}},
         kResultParamErr},
        {"a failed request", failing(), TWRC_FAILURE},
    };
    for (const Case& c : cases) {
        sScript.answers = {c.answer};
        // No answer above starts with a byte of this pattern in the same place, so even a partial
        // write would show.
        int32_t value = 0x12345678;
        EXPECT_EQ(handler.getDSCapability(MSG_GETCURRENT, 0x8001, TWTY_INT32, &value, sizeof value),
                  c.expected)
            << c.what;
        EXPECT_EQ(value, 0x12345678) << c.what;
    }
}

TEST_F(WrapperTest, SmallItemsComeBackAsTheWholeWord) {
    // TWTY_BOOL takes two bytes, yet all four item bytes are copied. 01 00 AB CD read as a
    // little-endian word is 0xCDAB0001, so a caller that wants just the flag must take the low 16
    // bits, here 0x0001.
    sScript.answers = {{TWRC_SUCCESS, TWON_ONEVALUE, TWTY_BOOL, {1, 0, 0xAB, 0xCD}}};
    uint32_t value = 0;
    ASSERT_EQ(handler.getDSCapability(MSG_GETCURRENT, 0x1013, TWTY_BOOL, &value, sizeof value), 0);
    EXPECT_EQ(value, 0xCDAB0001u);
}

TEST_F(WrapperTest, OneValueContainersHaveTheSizeOfTheirType) {
    // The size is 4 bytes before the item plus the item, but no less than 8: TWTY_STR32 gives 4 +
    // 34 = 38, and the 2-byte TWTY_BOOL is raised from 6 to 8.
    const std::pair<TW_UINT16, size_t> sizes[] = {{TWTY_STR32, 38}, {TWTY_STR64, 70}, {TWTY_STR255, 260},
                                                  {TWTY_INT32, 8},  {TWTY_BOOL, 8},   {TWTY_FIX32, 8}};
    for (auto [type, size] : sizes) {
        TW_CAPABILITY cap{};
        // As long as the largest type in the table, since the item is read from here at its full
        // size.
        uint8_t value[256]{};
        ASSERT_EQ(KD_TWAINHandler::setupOneValue(&cap, type, value), 0);
        EXPECT_EQ(cap.ConType, TWON_ONEVALUE);
        EXPECT_EQ(twHandleSize(cap.hContainer), size) << type;
        // setupOneValue() allocates the container and leaves it to its caller.
        twHandleDispose(cap.hContainer);
    }
    EXPECT_EQ(KD_TWAINHandler::getItemSize(TWTY_STR255), 256u);
    EXPECT_EQ(KD_TWAINHandler::getItemSize(13), 0u);
}

TEST_F(WrapperTest, RecognisesOnlyTheScannersSource) {
    // The other fields stay zero, so the three names alone decide whether the identity matches.
    const auto identity = [](const char* maker, const char* family, const char* product) {
        TW_IDENTITY id{};
        qx::twain::SetPascalString(id.Manufacturer, maker);
        qx::twain::SetPascalString(id.ProductFamily, family);
        qx::twain::SetPascalString(id.ProductName, product);
        return id;
    };
    const std::string maker = FAKE_DS_MANUFACTURER_TEXT;
    const std::string family = FAKE_DS_PRODUCT_FAMILY_TEXT;
    const std::string product = FAKE_DS_PRODUCT_NAME_TEXT;
    EXPECT_TRUE(KD_TWAINCommon::isKDDS_Identity(identity(maker.c_str(), family.c_str(), product.c_str())));
    EXPECT_FALSE(KD_TWAINCommon::isKDDS_Identity(identity(maker.c_str(), "", product.c_str())))
        << "an empty family never matches";
    std::string upper = product;
    // toupper() is defined for unsigned char values and EOF, hence the cast. The product text
    // needs a lower-case letter for the result to differ from it.
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(KD_TWAINCommon::isKDDS_Identity(identity(maker.c_str(), family.c_str(), upper.c_str())))
        << "case counts";
    EXPECT_FALSE(KD_TWAINCommon::isKDDS_Identity(identity("Other", family.c_str(), product.c_str())));
}

TEST(TwainCommonTest, FixedPointAndFirstFailure) {
    TW_FIX32 fix{};
    // Frac counts 65536ths: 0.5 * 65536 = 32768, and back again 200 + 32768 / 65536 = 200.5.
    KD_TWAINCommon::floatToFix32(&fix, 200.0f);
    EXPECT_EQ(fix.Whole, 200);
    EXPECT_EQ(fix.Frac, 0);
    KD_TWAINCommon::floatToFix32(&fix, 0.5f);
    EXPECT_EQ(fix.Whole, 0);
    EXPECT_EQ(fix.Frac, 32768);
    EXPECT_FLOAT_EQ(KD_TWAINCommon::fix32ToFloat(TW_FIX32{200, 32768}), 200.5f);

    uint16_t first = 0;
    bool ok = true;
    // The codes 0, 1 and 8 share one pair of variables: zero leaves `ok` true, and the later 8
    // does not replace the stored 1.
    KD_TWAINCommon::setResult(0, &first, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(KD_TWAINCommon::setResult(1, &first, &ok), 1);
    KD_TWAINCommon::setResult(8, &first, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(first, 1) << "the first failure is kept";
}

TEST(TwainCommonTest, StringFields) {
    // The first byte is the length, and a length of zero reads back as no data at all.
    TW_STR32 empty{};
    EXPECT_FALSE(KD_TWAINCommon::nsDataFromStr32(empty).has_value());
    TW_STR32 none{};
    KD_TWAINCommon::str32FromNSData(none, Bytes{'N', 'o', 'n', 'e'});
    EXPECT_EQ(none[0], 4);
    EXPECT_EQ(KD_TWAINCommon::nsDataFromStr32(none), (Bytes{'N', 'o', 'n', 'e'}));

    TW_STR64 name{};
    // Here the data form is the whole fixed field, 66 bytes even when it is zeroed; only the
    // string form treats a zero length as no value.
    EXPECT_EQ(KD_TWAINCommon::nsDataFromStr64(name).size(), 66u);
    EXPECT_FALSE(KD_TWAINCommon::nsStrFromStr64(name).has_value());
    // 32 units of two bytes fill 64 of the 66 bytes, so the last 8 of the 40 letters are cut off.
    KD_TWAINCommon::str64FromNSStr(name, std::string(40, 'x'));
    EXPECT_EQ(name[0], 32) << "at most 32 UTF-16 units";
    KD_TWAINCommon::str64FromNSStr(name, "A\xC3\xA9\xF0\x9F\x93\x84"); // A, e acute, a surrogate pair
    // The length counts UTF-16 units, 1 + 1 + 2 = 4, not the 7 UTF-8 bytes. The name written
    // before was longer, so this also shows that none of it is read back.
    EXPECT_EQ(name[0], 4);
    EXPECT_EQ(KD_TWAINCommon::nsStrFromStr64(name), std::string("A\xC3\xA9\xF0\x9F\x93\x84"));
}

} // namespace
} // namespace pgw::test
