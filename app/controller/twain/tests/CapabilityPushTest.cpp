// The settings of an input panel as the request sequence the source
// receives, and the dialog's settings read back into the panel.
#include "TwainClientFixture.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace pgw::test {
namespace {

using fakeds::Triplet;

// Builds the 32-bit word a fixed-point capability carries for a whole number: TW_FIX32 keeps its
// whole part in the first 16 bits and the fraction in the next, so 250 gives 0x000000FA. The cast
// to unsigned keeps a negative whole number from spreading into the fraction: -1 gives 0x0000FFFF.
uint32_t fixWord(int16_t whole) {
    return static_cast<uint16_t>(whole);
}

// Keeps the order and the repeats of the log, so tests can check neighbours and whole sequences.
std::vector<uint16_t> idsOf(const std::vector<Triplet>& log) {
    std::vector<uint16_t> ids;
    for (const Triplet& t : log)
        ids.push_back(t.cap);
    return ids;
}

class CapabilityPushTest : public TwainClientTest {
protected:
    // Reads the source's log anew at each call, so a result taken before clearLog() and one taken
    // after it differ.
    std::vector<Triplet> sets() const { return source().capabilityLog(MSG_SET); }
    // The word of the last MSG_SET of `cap` on the front side.
    std::optional<uint32_t> lastSet(uint16_t cap) const {
        // Each match overwrites the one before, so a derived request wins over the model's earlier
        // one. Without a match it stays empty, and comparing that with a number fails the test.
        // 0x8034 is the side selector itself and may be logged under either side, so its side is
        // not looked at.
        std::optional<uint32_t> word;
        for (const Triplet& t : sets())
            if (t.cap == cap && (t.side == 1 || cap == 0x8034))
                word = t.word();
        return word;
    }
    // Counts front and back requests together, unlike lastSet().
    size_t countOf(uint16_t cap) const {
        const auto all = sets();
        return size_t(
            std::count_if(all.begin(), all.end(), [cap](const Triplet& t) { return t.cap == cap; }));
    }
    // Goes straight to the handler and keeps the order TWAIN asks for, disable before close. The
    // log is cleared last, so the next opening starts without the requests made here.
    void closeSource() {
        controller().twHandler()->disableDS(nullptr);
        controller().twHandler()->closeDS();
        source().clearLog();
    }
};

// Colour type 5 has to end as 0 in 0x0101, black and white. The other fields are set so that later
// derived requests overrule some of them and isRecCharDir adds its pair at the end.
TEST_F(CapabilityPushTest, BlackAndWhitePanelGoesOutAsTheWholeSequence) {
    auto model = panel();
    model->scnStColorType = 5;
    model->isRecCharDir = true;
    model->ccap_KDI_TEXTENHANCE = 3;
    model->icap_HALFTONES.set(
        Bytes{'E', 'r', 'r', 'o', 'r', ' ', 'D', 'i', 'f', 'f', 'u', 's', 'i', 'o', 'n'});
    ASSERT_TRUE(controller().openDS(model, false, true));

    const auto all = sets();
    // 90 table rows (five per-model rows this scanner line does not take) and 22 derived ones.
    ASSERT_EQ(all.size(), 112u);
    // The size assertion above stops the test on a short log, so the fixed indexes from here on
    // stay in range.
    EXPECT_EQ(all[0].cap, 0x100B);
    EXPECT_EQ(all[0].word(), 0u) << "no progress indicators of the source's own";
    EXPECT_EQ(all[1].cap, 0x8034);
    EXPECT_EQ(all[1].word(), 1u);

    // The halftone and the text enhancement go twice: the model's, then the derived one.
    std::vector<Triplet> halftones, enhance;
    // One pass keeps the requests in sending order, so index 0 is the model's value and index 1
    // the derived one.
    for (const Triplet& t : all) {
        if (t.cap == 0x1109)
            halftones.push_back(t);
        if (t.cap == 0x8029)
            enhance.push_back(t);
    }
    ASSERT_EQ(halftones.size(), 2u);
    // The string item starts with its length: "Error Diffusion" has 15 characters, though the
    // model's bytes hold no length of their own. The derived "None" has 4, in bytes 1 to 4.
    EXPECT_EQ(halftones[0].item[0], 15);
    EXPECT_EQ(halftones[1].item[0], 4);
    EXPECT_EQ(std::string(halftones[1].item.begin() + 1, halftones[1].item.begin() + 5), "None");
    ASSERT_EQ(enhance.size(), 2u);
    EXPECT_EQ(enhance[0].word(), 3u);
    EXPECT_EQ(enhance[1].word(), 0u);
    EXPECT_EQ(lastSet(0x0101), 0u) << "black and white";

    // Rows are left out one by one and not by range: 0x8420 and 0x8421 are absent while 0x8422 is
    // sent, and 0x81A4 is absent while 0x81A5 is sent.
    for (uint16_t absent : {0x80CB, 0x819A, 0x8420, 0x8421, 0x81A4})
        EXPECT_EQ(countOf(absent), 0u) << std::hex << absent;
    for (uint16_t present : {0x8422, 0x819B, 0x819C, 0x819D, 0x81A5, 0x81A6, 0x81AE})
        EXPECT_EQ(countOf(present), 1u) << std::hex << present;

    // Orientation recognition: the data orientation first, then the recognition.
    const auto ids = idsOf(all);
    // These are entries 110 and 111 of 112. Being the last two, they follow the final side
    // selection and so go to the front side.
    EXPECT_EQ(ids[ids.size() - 2], 0x8069);
    EXPECT_EQ(ids.back(), 0x803B);

    // The selector is skipped because its own record can carry side -1. What remains must match in
    // order as well as in content.
    std::vector<uint16_t> backSide;
    for (const Triplet& t : all)
        if (t.side == -1 && t.cap != 0x8034)
            backSide.push_back(t.cap);
    EXPECT_EQ(backSide, (std::vector<uint16_t>{0x8410, 0x8411, 0x8412, 0x8413, 0x8414, 0x8415, 0x8416, 0x8417,
                                               0x1101, 0x1103, 0x8008, 0x8032}));
    EXPECT_EQ(lastSet(0x8034), 1u) << "the front side again at the end";
}

// With driver settings in use the 22 derived requests drop out and only the 90 table rows go, so
// the capability fields reach the source unchanged.
TEST_F(CapabilityPushTest, DriverSettingsGoOutAsTheyAre) {
    auto model = panel();
    model->isUseDriverSetting = true;
    // Colour type 0 would otherwise turn 0x0101 into 2, as the first case of the next test shows.
    // Finding 1 proves the panel field was not applied.
    model->scnStColorType = 0;
    model->icap_PIXELTYPE = 1;
    model->icap_XRESOLUTION = 250.0f;
    model->ccap_KDIM_PAPERSIZE = 8;
    model->cap_XFERCOUNT = -1;
    ASSERT_TRUE(controller().openDS(model, false, true));
    EXPECT_EQ(sets().size(), 90u);
    EXPECT_EQ(lastSet(0x0101), 1u);
    EXPECT_EQ(lastSet(0x1118), fixWord(250));
    EXPECT_EQ(lastSet(0x8400), 8u);
    EXPECT_EQ(lastSet(0x0001), 0xFFFFFFFFu) << "INT16 sign-extended";
}

// Each case lists only the capabilities it is about. The comparison uses the last request on the
// front side, so the order among them is not checked here.
TEST_F(CapabilityPushTest, PanelFieldsOverruleTheCapabilities) {
    struct Case {
        int32_t color, paper, resolution, side, skew;
        std::map<uint16_t, uint32_t> expected;
    };
    // Panel numbers are choices, not capability values: paper 3 goes out as 3, but 7 as 9 and 6 as
    // 8; resolution 0 means 300, 1 means 150, 5 means 600 and 9 means 200. The side choice sets a
    // pair, 0x1013 and 0x8001: 0 gives 1 and 1, 1 gives 0 and 0, 2 gives 1 and 0.
    const Case cases[] = {
        {0,
         0,
         0,
         0,
         0,
         {{0x0101, 2},
          {0x806C, 1},
          {0x80CC, 1},
          {0x8400, 0},
          {0x8000, 1},
          {0x1118, fixWord(300)},
          {0x1119, fixWord(300)},
          {0x80C8, 1},
          {0x1013, 1},
          {0x8001, 1},
          {0x8037, 0},
          {0x800D, 0},
          {0x8190, 0},
          {0x803B, 0}}},
        {3,
         3,
         9,
         1,
         2,
         {{0x0101, 1},
          {0x806C, 0},
          {0x8400, 3},
          {0x8000, 0},
          {0x8407, 0},
          {0xA000, 0},
          {0xA001, 0},
          {0xA002, 0},
          {0xA003, 0},
          {0x1118, fixWord(200)},
          {0x80C8, 0},
          {0x1013, 0},
          {0x8001, 0},
          {0x800D, 1},
          {0x8190, 1}}},
        {2,
         7,
         5,
         2,
         1,
         {{0x0101, 2},
          {0x8400, 9},
          {0x1119, fixWord(600)},
          {0x1013, 1},
          {0x8001, 0},
          {0x800D, 1},
          {0x8190, 0}}},
        {4, 6, 1, 2, 7, {{0x0101, 1}, {0x8400, 8}, {0x1118, fixWord(150)}, {0x800D, 0}}},
    };
    for (const Case& c : cases) {
        auto model = panel();
        model->scnStColorType = c.color;
        model->scnStPaperSizeType = c.paper;
        model->scnStResolutionType = c.resolution;
        model->scnStReaderSideType = c.side;
        model->scnStSkewType = c.skew;
        // Non-zero area values go into every model, so the zeros the second case expects from
        // 0x8407 and 0xA000 to 0xA003 show stored values being overruled and not mere defaults.
        model->ccap_KDIM_SCANAREA_X = 55;
        model->ccap_KDIM_CUSTOM_SCANAREA = 1;
        ASSERT_TRUE(controller().openDS(model, false, true));
        for (auto [cap, word] : c.expected)
            EXPECT_EQ(lastSet(cap), word) << "colour " << c.color << " cap " << std::hex << cap;
        // Without this, a capability the next case failed to send could still be found in the log
        // of this one.
        closeSource();
    }
}

// Both openings use the same model object. The 1 sent by the second also shows that the first,
// which sent 0, did not write that 0 back into the model.
TEST_F(CapabilityPushTest, PrescanIsOffForAutomaticColourOutsideTheDialog) {
    auto model = panel();
    model->scnStColorType = 0;
    model->ccap_KDI_PRESCAN = 1;
    ASSERT_TRUE(controller().openDS(model, false, true));
    EXPECT_EQ(lastSet(0x8018), 0u);
    closeSource();
    ASSERT_TRUE(controller().openDS(model, true, true));
    EXPECT_EQ(lastSet(0x8018), 1u) << "the dialog shows the panel's own value";
}

// Only the indicators request goes out, neither table rows nor derived ones.
TEST_F(CapabilityPushTest, ScanAddingToPagesInTheListKeepsTheSourcesSettings) {
    host_->pagesInList = 2;
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    EXPECT_EQ(idsOf(sets()), (std::vector<uint16_t>{0x100B}));
}

// A refusal is remembered while the run goes on, and is reported once at the end. The source is
// then closed again without ever having been enabled.
TEST_F(CapabilityPushTest, ARefusedCapabilityFailsTheOpeningAfterTheWholeRun) {
    source().refusedSets[0x8070] = TWRC_FAILURE;
    EXPECT_FALSE(controller().openDS(panel(), false, true));
    const auto all = sets();
    EXPECT_GT(all.size(), 100u) << "the requests after the refused one still went out";
    EXPECT_EQ(panelMessages(), (std::vector<std::string>{localized("Err_DriverSetFault")}));
    EXPECT_FALSE(source().isOpen());
    EXPECT_TRUE(source().logOf(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS).empty());
}

// Adds the way back to the push tests: it collects the "Driver_" notifications in the order they
// are posted and ends the dialog as its OK button would.
class CapabilityPullTest : public CapabilityPushTest {
protected:
    void SetUp() override {
        CapabilityPushTest::SetUp();
        qx::foundation::NotificationCenter::defaultCenter().addObserver(
            this, "", nullptr, [this](const qx::foundation::Notification& n) {
                // rfind() with position 0 matches only at the start, so this is a prefix test.
                if (n.name.rfind("Driver_", 0) == 0)
                    posted.push_back(n.name);
            });
    }
    void TearDown() override {
        // The default centre outlives the fixture and the observer captures this, so it has to go
        // before the fixture does.
        qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
        CapabilityPushTest::TearDown();
    }
    // Clears the log first, so it afterwards holds only what OK caused. Raising the event returns
    // before the source is closed, hence the wait. A failed assertion here leaves only this
    // helper, not the calling test.
    void closeDialogWithOK() {
        source().clearLog();
        ASSERT_EQ(source().raise(MSG_CLOSEDSOK), TWRC_SUCCESS);
        ASSERT_TRUE(runUntil([&] { return !source().isOpen(); }));
    }
    std::vector<std::string> posted;
};

TEST_F(CapabilityPullTest, DialogSettingsComeBackIntoThePanel) {
    auto model = panel();
    // A falling curve, 255 at index 0 down to 0 at index 255, cannot be confused with an untouched
    // or a straight one. It is pushed at opening and then removed from the model, so finding it
    // again later proves it was read from the source.
    Bytes curve(256);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = uint8_t(255 - i);
    model->ccap_KDIM_GRAYCURVE_Back.set(curve);
    model->icap_BRIGHTNESS_Back = 12.5f;
    ASSERT_TRUE(controller().openDS(model, true, true));
    EXPECT_EQ(source().logOf(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY).size(), 1u);

    // What the user chose in the dialog, and an INT16 whose upper half is not clean.
    model->ccap_KDIM_GRAYCURVE_Back.set(std::nullopt);
    model->icap_BRIGHTNESS_Back = 0;
    // The bytes are the low end first: 7, 0, 0, 0 reads as 7. In the next answer only the lower 16
    // bits count, 0xFFFF or -1; taking all 32 would give 0x1FFFF, 131071.
    source().answers[0x8009] = fakeds::CapAnswer{TWON_ONEVALUE, TWTY_INT32, {7, 0, 0, 0}};
    source().answers[0x0001] = fakeds::CapAnswer{TWON_ONEVALUE, TWTY_INT16, {0xFF, 0xFF, 0x01, 0x00}};
    closeDialogWithOK();

    EXPECT_EQ(model->ccap_KDI_EDGEEMPHASIS, 7);
    EXPECT_EQ(model->cap_XFERCOUNT, -1);
    EXPECT_EQ(model->ccap_KDIM_GRAYCURVE_Back.get(), curve);
    EXPECT_FLOAT_EQ(model->icap_BRIGHTNESS_Back, 12.5f);
    EXPECT_EQ(posted, (std::vector<std::string>{"Driver_MSG_CLOSEDSOK_Notification",
                                                "Driver_TerminateUI_Notification"}));
    EXPECT_TRUE(alerts_->shown().empty());

    const auto gets = idsOf(source().capabilityLog(MSG_GETCURRENT));
    // A capability that was not read gets the position gets.size(), which is what the last two
    // checks look for. The neighbour checks cannot pass by accident when both are missing, as
    // equal positions do not differ by one.
    const auto at = [&](uint16_t id) { return std::find(gets.begin(), gets.end(), id) - gets.begin(); };
    EXPECT_EQ(at(0x8407), at(0x8406) + 1) << "the custom area right after the unit";
    EXPECT_EQ(at(0x8400), at(0x8000) - 1) << "the paper size right before the page-size detection";
    EXPECT_EQ(at(0x100B), long(gets.size())) << "the indicators are not read";
    EXPECT_EQ(at(0x8420), long(gets.size()));
    // Front, back as -1, then front again, so the source is not left on its back side.
    std::vector<uint32_t> sides;
    for (const Triplet& t : source().capabilityLog(MSG_SET))
        sides.push_back(t.word());
    EXPECT_EQ(sides, (std::vector<uint32_t>{1, 0xFFFFFFFF, 1})) << "only the side selector is set";
    // All the reading lies between these two: TWAIN negotiates capabilities once the source is
    // disabled but before it is closed.
    const auto log = source().log();
    EXPECT_EQ(log.front().msg, MSG_DISABLEDS);
    EXPECT_EQ(log.back().msg, MSG_CLOSEDS);
}

// An enumeration where a single value is expected makes the reading fail. The session still ends
// and posts its closing notification, but the OK notification is held back.
TEST_F(CapabilityPullTest, UnreadableSettingShowsAPanelAndNoOK) {
    ASSERT_TRUE(controller().openDS(panel(), true, true));
    source().answers[0x8009] = fakeds::CapAnswer{TWON_ENUMERATION, TWTY_INT32, {7, 0, 0, 0}};
    closeDialogWithOK();
    // The helper waits only for the source to close; the panel may come later and needs its own
    // wait.
    ASSERT_TRUE(runUntil([&] { return !alerts_->shown().empty(); }));
    EXPECT_EQ(panelMessages(), (std::vector<std::string>{localized("Err_NotGetSetting")}));
    EXPECT_EQ(posted, (std::vector<std::string>{"Driver_TerminateUI_Notification"}));
}

} // namespace
} // namespace pgw::test
