// The scanner's capabilities through the TWAIN operations: the generic get,
// set, reset and default answers, lengths in the application's units, the
// side selector and the side effects of the handlers.
#include "CapabilityNames.h"
#include "ClientApp.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "NameSlot.h"
#include "ScannerSourceFixture.h"

#include <algorithm>
#include <set>

namespace qxds::test {
namespace {

using qx::foundation::makeArray;
using qx::foundation::makeDictionary;
using qx::foundation::Value;

// Drives the scanner's capabilities as a client would and checks both the answers and the side
// effects. Two paths lead to the same pool: SetInt, SetFix32, SetLayout and Answer go through the
// TWAIN entry, where handlers run and values are converted, while Int, Float, SetArea and the
// SetCap calls touch the pool itself. Tests use the second path to stage a state and to see what
// the first one did. SetUp opens a source before the test body starts, and steps within a test
// build on earlier ones, so their order counts.
class ScannerCapabilities : public ScannerSource {
protected:
    void SetUp() override {
        // The base installs the factory, the lock name and the configuration folder that the open
        // below relies on, so it has to run first.
        ScannerSource::SetUp();
        ASSERT_EQ(Open(), TWRC_SUCCESS);
    }
    void Reopen() {
        ASSERT_EQ(Close(), TWRC_SUCCESS);
        ASSERT_EQ(Open(), TWRC_SUCCESS);
    }
    // Reads the pool under exactly this id. The side selector and the application's units play no
    // part here, so the result can differ from what a get through the entry answers.
    int32_t Int(TW_UINT16 id) { return GetCapSIntValue(Pool(), id); }
    float Float(TW_UINT16 id) { return GetCapFloatValue(Pool(), id); }
    // Writes the four values straight into the pool, so no handler replaces them with the paper's
    // area. That is how a test can stage an area that does not match the paper.
    void SetArea(float x, float y, float w, float h) {
        SetCapFloatValue(Pool(), CCAP_KDIM_SCANAREA_X, x);
        SetCapFloatValue(Pool(), CCAP_KDIM_SCANAREA_Y, y);
        SetCapFloatValue(Pool(), CCAP_KDIM_SCANAREA_WIDTH, w);
        SetCapFloatValue(Pool(), CCAP_KDIM_SCANAREA_HEIGHT, h);
    }
    // The order is x, y, width, height in 1/1200 inch, unlike a layout frame, which holds four
    // edges.
    std::vector<float> Area() {
        return {Float(CCAP_KDIM_SCANAREA_X), Float(CCAP_KDIM_SCANAREA_Y), Float(CCAP_KDIM_SCANAREA_WIDTH),
                Float(CCAP_KDIM_SCANAREA_HEIGHT)};
    }
    // The close still goes out under the old identity; the open is the first call that carries the
    // new one. Tests of client-specific behaviour depend on this order.
    void OpenAs(const char* manufacturer, const char* product) {
        ASSERT_EQ(Close(), TWRC_SUCCESS);
        qx::twain::SetPascalString(mApp.Manufacturer, manufacturer);
        qx::twain::SetPascalString(mApp.ProductName, product);
        ASSERT_EQ(Open(), TWRC_SUCCESS);
    }
    TW_FRAME Layout() {
        TW_IMAGELAYOUT layout{};
        EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
        return layout.Frame;
    }
    // Takes edges, not sizes, in the units that ICAP_UNITS currently holds. The return code is
    // handed back so that a test can also expect a refusal.
    TW_UINT16 SetLayout(float left, float top, float right, float bottom) {
        TW_IMAGELAYOUT layout{};
        layout.Frame = {FloatToFix32(left), FloatToFix32(top), FloatToFix32(right), FloatToFix32(bottom)};
        return Entry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    }
};

TEST_F(ScannerCapabilities, GenericOperationsFollowTheStates) {
    EXPECT_EQ(Answer(0x7777, MSG_GET).size(), 0u);
    EXPECT_EQ(Status(), TWCC_CAPUNSUPPORTED);

    // The default of an enumeration is its default item, whatever is current.
    ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 400), TWRC_SUCCESS);
    TW_UINT16 conType = 0;
    const std::vector<uint8_t> byDefault = Answer(ICAP_XRESOLUTION, MSG_GETDEFAULT, &conType);
    EXPECT_EQ(conType, TWON_ONEVALUE);
    ASSERT_EQ(byDefault.size(), sizeof(TW_ONEVALUE));
    // The item starts at byte 4 of the container, low byte first. The top byte is widened to
    // unsigned before the shift, since shifting a value of 0x80 or more by 24 would not fit a
    // signed int.
    EXPECT_EQ(Fix32ToFloat(Fix32FromBits(byDefault[4] | byDefault[5] << 8 | byDefault[6] << 16 |
                                         static_cast<uint32_t>(byDefault[7]) << 24)),
              300.0f);

    // A reset runs no handler: the bit depth keeps what the pixel type made it.
    ASSERT_EQ(SetInt(ICAP_PIXELTYPE, TWPT_RGB), TWRC_SUCCESS);
    EXPECT_EQ(Int(ICAP_BITDEPTH), 8);
    EXPECT_EQ(Answer(ICAP_PIXELTYPE, MSG_RESET, &conType).size(), sizeof(TW_ONEVALUE));
    EXPECT_EQ(Int(ICAP_PIXELTYPE), TWPT_BW);
    EXPECT_EQ(Int(ICAP_BITDEPTH), 8);

    // Enabling brings the source to state 4, where set and reset are refused with a sequence
    // error. The resolution of 400 set earlier is still there to show that a get is answered.
    ASSERT_EQ(EnableWithoutUI(), TWRC_SUCCESS);
    EXPECT_EQ(Source()->State(), 4);
    EXPECT_EQ(SetInt(ICAP_PIXELTYPE, TWPT_GRAY), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    EXPECT_EQ(Answer(ICAP_PIXELTYPE, MSG_RESET).size(), 0u);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    EXPECT_EQ(CurrentWord(ICAP_XRESOLUTION), Fix32Bits(FloatToFix32(400))) << "gets work while enabled";
}

TEST_F(ScannerCapabilities, TheSetHoldsTheGeneralAndTheScannersCapabilities) {
    // The table sizes are pinned on purpose: whoever adds or removes a capability or a handler has
    // to update these numbers along with the table.
    EXPECT_EQ(CAPDESC_COUNT, 26);
    EXPECT_EQ(CAPHANDLERS_COUNT, 5);
    EXPECT_EQ(QXDSCAPDESC_COUNT, 100);
    EXPECT_EQ(QXDSCAPHANDLERS_COUNT, 29);
    ASSERT_EQ(sUIRelatedCapsCount, 89);
    EXPECT_EQ(std::count_if(sUIRelatedCaps, sUIRelatedCaps + sUIRelatedCapsCount,
                            [](const SUIRelatedCap& row) { return row.flag == 1; }),
              61);
    for (int32_t i = 0; i < sUIRelatedCapsCount; ++i)
        EXPECT_NE(Pool()->GetCapability(sUIRelatedCaps[i].id), nullptr) << std::hex << sUIRelatedCaps[i].id;
    // Tools name every capability of the set.
    EXPECT_EQ(Pool()->Capabilities().size(), std::size(kCapabilityNames));
    for (const SCapabilityName& entry : kCapabilityNames)
        EXPECT_NE(Pool()->GetCapability(entry.id), nullptr) << entry.name;

    // Every standard id once; custom and back-side ids are not advertised.
    const std::vector<uint8_t> list = Answer(CAP_SUPPORTEDCAPS, MSG_GET);
    // The size is checked before the count is read from byte 4, and checked again against that
    // count before the loop reads the items. With two-byte items from byte 8 on, 38 ids make 84
    // bytes.
    ASSERT_GE(list.size(), kTwArrayHeaderSize);
    uint32_t count = 0;
    std::memcpy(&count, list.data() + 4, sizeof count);
    ASSERT_EQ(list.size(), kTwArrayHeaderSize + 2 * count);
    // A multiset keeps duplicates. The set comparison below would hide an id that is listed twice,
    // and the comparison of the sizes then brings it out.
    std::multiset<uint16_t> advertised;
    for (uint32_t i = 0; i < count; ++i)
        advertised.insert(static_cast<uint16_t>(list[8 + 2 * i] | list[9 + 2 * i] << 8));
    // Ids from 0x8000 up are TWAIN's custom range and are left out. An id that stands in both
    // tables enters the set once, as the answer should list it once.
    std::set<uint16_t> expected;
    for (int32_t i = 0; i < CAPDESC_COUNT; ++i)
        if (sGeneralCapDesc[i].id < 0x8000)
            expected.insert(sGeneralCapDesc[i].id);
    for (int32_t i = 0; i < QXDSCAPDESC_COUNT; ++i)
        if (sQXDSCapDesc[i].id < 0x8000)
            expected.insert(sQXDSCapDesc[i].id);
    EXPECT_EQ(std::set<uint16_t>(advertised.begin(), advertised.end()), expected);
    EXPECT_EQ(advertised.size(), expected.size()) << "no id twice";
    EXPECT_EQ(expected.size(), 38u);

    // The eight curves start as the identity.
    for (TW_UINT16 id : {CCAP_KDIM_GRAYCURVE, BackCopyId(CCAP_KDIM_BLUECURVE)}) {
        uint8_t curve[256] = {};
        GetCapStrValue(Pool(), id, curve);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(curve[i], i) << std::hex << id;
    }

    EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), 9) << "US Letter outside metric locales";
    // The fixture starts with the override at false, which gives paper 9. Flipping it and opening
    // again gives paper 0, and the reset afterwards shows that the default moved as well as the
    // current value.
    SetMetricUnitsOverride(true);
    Reopen();
    EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), 0);
    ResetCapValue(Pool(), CCAP_KDIM_PAPERSIZE);
    EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), 0) << "A4 is the default too";
}

TEST_F(ScannerCapabilities, LengthsAnswerInTheApplicationsUnits) {
    // The pool holds lengths in 1/1200 inch. 10200 / 1200 is 8.5 inches, which is 2550 pixels at
    // 300 dpi and 21.59 centimetres; in fixed point 8.5 is a whole part of 8 and a fraction of
    // 0x8000 / 65536.
    SetCapFloatValue(Pool(), ICAP_PHYSICALWIDTH, 10200); // 8.5 inches
    const struct {
        uint16_t units;
        TW_UINT16 id;
        TW_FIX32 expected;
    } cases[] = {
        {TWUN_PIXELS, ICAP_PHYSICALWIDTH, {2550, 0}},
        {TWUN_INCHES, ICAP_PHYSICALWIDTH, {8, 0x8000}},
        {TWUN_CENTIMETERS, ICAP_PHYSICALWIDTH, FloatToFix32(21.59f)},
        {TWUN_PIXELS, ICAP_MINIMUMWIDTH, {64, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetInt(ICAP_UNITS, c.units), TWRC_SUCCESS);
        TW_UINT16 conType = 0;
        const std::vector<uint8_t> answer = Answer(c.id, MSG_GET, &conType);
        ASSERT_EQ(answer.size(), sizeof(TW_ONEVALUE));
        EXPECT_EQ(conType, TWON_ONEVALUE);
        EXPECT_EQ(answer[0], TWTY_FIX32);
        uint32_t word = 0;
        std::memcpy(&word, answer.data() + 4, sizeof word);
        EXPECT_EQ(word, Fix32Bits(c.expected)) << "units " << c.units << " id " << std::hex << c.id;
    }

    ASSERT_EQ(SetInt(ICAP_UNITS, TWUN_PIXELS), TWRC_SUCCESS);
    // At 300 dpi one pixel is 4 units, and the frame answers edges: left is 1200 / 4 = 300, right
    // is (1200 + 12000) / 4 = 3300 and bottom is (2400 + 6000) / 4 = 2100.
    SetArea(1200, 2400, 12000, 6000);
    const TW_FRAME frame = Layout();
    EXPECT_EQ(Fix32ToFloat(frame.Left), 300);
    EXPECT_EQ(Fix32ToFloat(frame.Top), 600);
    EXPECT_EQ(Fix32ToFloat(frame.Right), 3300);
    EXPECT_EQ(Fix32ToFloat(frame.Bottom), 2100);

    ASSERT_EQ(SetInt(ICAP_UNITS, TWUN_INCHES), TWRC_SUCCESS);
    SetCapSIntValue(Pool(), CCAP_KDI_DESKEW, 1);
    // Edges turn back into an origin and a size: the width is (9 - 1) * 1200 = 9600 and the height
    // (7 - 2) * 1200 = 6000. Both are below US Letter's 10200 by 13200, so the paper stays,
    // although the right edge lies at 10800.
    ASSERT_EQ(SetLayout(1, 2, 9, 7), TWRC_SUCCESS);
    EXPECT_EQ(Area(), (std::vector<float>{1200, 2400, 9600, 6000}));
    EXPECT_EQ(Int(CCAP_KDIM_CUSTOM_SCANAREA), 1) << "a frame by hand is a custom area";
    EXPECT_EQ(Int(CCAP_KDI_DESKEW), 0);
    EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), 9) << "the area fits the paper";

    // 14 inches are 16800 units, more than the 13200 of US Letter, so the paper switches to the
    // largest one.
    ASSERT_EQ(SetLayout(0, 0, 8.5f, 14), TWRC_SUCCESS);
    EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), kPaperMaximum) << "longer than US Letter";

    // Only a frame in a one-value is a frame.
    TwHandleOwner notAFrame(twHandleNew(sizeof(TW_ONEVALUE)));
    // The request merely borrows the handle; its owner frees it when the test ends, whatever the
    // source answers.
    TW_CAPABILITY request{ICAP_FRAMES, TWON_ONEVALUE, notAFrame.get()};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADVALUE);
}

TEST_F(ScannerCapabilities, PixelTypeAndBitDepthFollowEachOther) {
    SetCapSIntValue(Pool(), CCAP_KDI_DETECTPAGETYPE, 1);
    ASSERT_EQ(SetInt(ICAP_PIXELTYPE, TWPT_RGB), TWRC_SUCCESS);
    EXPECT_EQ(Int(ICAP_BITDEPTH), 8);
    EXPECT_EQ(Int(CCAP_KDI_DETECTPAGETYPE), 0) << "a pixel type by hand ends the detection";
    // Depth 1 leads to black and white, and depth 8 coming from there leads to gray rather than
    // back to RGB. The refused depth of 4 must leave the pixel type alone.
    ASSERT_EQ(SetInt(ICAP_BITDEPTH, 1), TWRC_SUCCESS);
    EXPECT_EQ(Int(ICAP_PIXELTYPE), TWPT_BW);
    ASSERT_EQ(SetInt(ICAP_BITDEPTH, 8), TWRC_SUCCESS);
    EXPECT_EQ(Int(ICAP_PIXELTYPE), TWPT_GRAY);
    EXPECT_EQ(SetInt(ICAP_BITDEPTH, 4), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADVALUE);
    EXPECT_EQ(Int(ICAP_PIXELTYPE), TWPT_GRAY);
}

TEST_F(ScannerCapabilities, TheSideSelectorReachesTheBackCopies) {
    const TW_UINT16 back = BackCopyId(ICAP_BRIGHTNESS);
    ASSERT_EQ(SetFix32(ICAP_BRIGHTNESS, 200), TWRC_SUCCESS);
    EXPECT_EQ(Float(ICAP_BRIGHTNESS), 200);
    EXPECT_EQ(Float(back), 200) << "both sides";
    ASSERT_EQ(SetInt(CCAP_KDI_DROPOUT, 2), TWRC_SUCCESS);
    EXPECT_EQ(Int(BackCopyId(CCAP_KDI_DROPOUT)), 2);

    // Until here the selector stood at both sides, so one set reached both copies. With the front
    // selected, the back keeps its 200 while the front takes 100.
    ASSERT_EQ(SetInt(CCAP_KDIM_WINDOW, kWindowFront), TWRC_SUCCESS);
    ASSERT_EQ(SetFix32(ICAP_BRIGHTNESS, 100), TWRC_SUCCESS);
    EXPECT_EQ(Float(ICAP_BRIGHTNESS), 100);
    EXPECT_EQ(Float(back), 200);

    ASSERT_EQ(SetInt(CCAP_KDIM_WINDOW, kWindowBack), TWRC_SUCCESS);
    // The get through the entry is moved to the back copy and answers 200, while the pool still
    // holds 100 under the plain id, as the check after the next set shows.
    EXPECT_EQ(CurrentFix32(ICAP_BRIGHTNESS), 200) << "the back answers";
    ASSERT_EQ(SetFix32(ICAP_BRIGHTNESS, -50), TWRC_SUCCESS);
    // The tolerance is one step of the 16-bit fraction, because a negative number may come back
    // one step off after its conversion to fixed point.
    EXPECT_NEAR(Float(back), -50, 1.0 / 65536) << "as fixed point gives it";
    EXPECT_EQ(Float(ICAP_BRIGHTNESS), 100);
    EXPECT_EQ(CurrentWord(CCAP_KDIM_WINDOW), static_cast<uint32_t>(-1)) << "ids without a copy are not moved";
}

TEST_F(ScannerCapabilities, ResolutionsStayEqualAndPullTheMoireSetting) {
    SetCapSIntValue(Pool(), CCAP_KDI_REDUCE_MOIRE, 2);
    SetCapUIntValue(Pool(), CCAP_KDI_AUTORESOLUTION, 1);
    ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 400), TWRC_SUCCESS);
    EXPECT_EQ(Float(ICAP_YRESOLUTION), 400);
    EXPECT_EQ(Int(CCAP_KDI_REDUCE_MOIRE), 1);
    EXPECT_EQ(Int(CCAP_KDI_AUTORESOLUTION), 0);

    // The moire setting is put back to 2 before each change of resolution, so the outcome depends
    // on the new resolution alone: 400 turns 2 into 1, 300 turns it into 3, and 200 leaves it.
    SetCapSIntValue(Pool(), CCAP_KDI_REDUCE_MOIRE, 2);
    ASSERT_EQ(SetFix32(ICAP_YRESOLUTION, 300), TWRC_SUCCESS);
    EXPECT_EQ(Float(ICAP_XRESOLUTION), 300);
    EXPECT_EQ(Int(CCAP_KDI_REDUCE_MOIRE), 3);

    SetCapSIntValue(Pool(), CCAP_KDI_REDUCE_MOIRE, 2);
    ASSERT_EQ(SetFix32(ICAP_XRESOLUTION, 200), TWRC_SUCCESS);
    EXPECT_EQ(Int(CCAP_KDI_REDUCE_MOIRE), 2);
    EXPECT_EQ(SetFix32(ICAP_XRESOLUTION, 250), TWRC_FAILURE) << "not a listed resolution";
    EXPECT_EQ(Float(ICAP_YRESOLUTION), 200);
}

TEST_F(ScannerCapabilities, FeedingCapabilitiesKeepEachOtherConsistent) {
    EXPECT_EQ(Int(CAP_XFERCOUNT), -1);
    // Zero sheets make no job, 40000 is above the 32767 a signed 16-bit count can hold, and -1 is
    // the one negative count taken, meaning as many as there are.
    for (int32_t bad : {0, 40000, -2}) {
        EXPECT_EQ(SetInt(CAP_XFERCOUNT, bad), TWRC_FAILURE) << bad;
        EXPECT_EQ(Status(), TWCC_BADVALUE) << bad;
        EXPECT_EQ(Int(CAP_XFERCOUNT), -1) << bad;
    }
    // A fixed count and automatic feeding exclude each other here: a count of 5 leaves both
    // feeding flags at 0, and turning on CAP_AUTOSCAN next puts the count back to -1.
    ASSERT_EQ(SetInt(CAP_XFERCOUNT, 5), TWRC_SUCCESS);
    EXPECT_EQ(Int(CAP_AUTOFEED), 0);
    EXPECT_EQ(Int(CAP_AUTOSCAN), 0);

    ASSERT_EQ(SetInt(CAP_AUTOSCAN, 1), TWRC_SUCCESS);
    EXPECT_EQ(Int(CAP_XFERCOUNT), -1) << "automatic feeding takes every sheet";
    EXPECT_EQ(Int(CAP_AUTOFEED), 1);

    ASSERT_EQ(SetInt(CAP_XFERCOUNT, 1), TWRC_SUCCESS);
    SetCapSIntValue(Pool(), CCAP_KDI_FOLDLARGESIZE, 1);
    ASSERT_EQ(SetInt(CAP_DUPLEXENABLED, 1), TWRC_SUCCESS);
    EXPECT_EQ(Int(CAP_XFERCOUNT), -1) << "one sheet has two sides";
    EXPECT_EQ(Int(CCAP_KDI_FOLDLARGESIZE), 0);
    // The count is already -1 at this point, yet sending it turns duplex off. The handler acts on
    // the set itself, not on a change of the value.
    ASSERT_EQ(SetInt(CAP_XFERCOUNT, -1), TWRC_SUCCESS);
    EXPECT_EQ(Int(CAP_DUPLEXENABLED), 0);

    ASSERT_EQ(SetInt(CAP_AUTOFEED, 1), TWRC_SUCCESS);
    ASSERT_EQ(SetInt(CAP_FEEDERENABLED, 0), TWRC_SUCCESS);
    EXPECT_EQ(Int(CAP_AUTOFEED), 0);
    EXPECT_EQ(Int(CAP_AUTOSCAN), 0);

    SetCapSIntValue(Pool(), CCAP_KDI_DESKEW, 1);
    EXPECT_EQ(CurrentWord(ICAP_AUTOMATICDESKEW), 1u) << "a view of the deskew setting";
    ASSERT_EQ(SetInt(ICAP_AUTOMATICDESKEW, 0), TWRC_SUCCESS);
    EXPECT_EQ(Int(CCAP_KDI_DESKEW), 0);
}

TEST_F(ScannerCapabilities, ThresholdIsAViewOfTheBrightness) {
    // The value read back is one more than the one sent at 0, 1 and 128, and stays at 255 at the
    // top. A client that reads the threshold and sends it back therefore moves the brightness.
    const struct {
        float threshold;
        float brightness;
        uint32_t readBack;
    } cases[] = {
        {0, -1000, 1},
        {1, -992, 2},
        {128, 4, 129},
        {255, 1000, 255}, // 1001 would lie outside the brightness range
    };
    for (const auto& c : cases) {
        // Brightness starts from 500 in each round, a value that no row expects, so a set without
        // effect cannot pass on the result of the row before.
        SetCapFloatValue(Pool(), ICAP_BRIGHTNESS, 500);
        ASSERT_EQ(SetFix32(ICAP_THRESHOLD, c.threshold), TWRC_SUCCESS) << c.threshold;
        EXPECT_EQ(Float(ICAP_BRIGHTNESS), c.brightness) << c.threshold;
        EXPECT_EQ(Float(BackCopyId(ICAP_BRIGHTNESS)), c.brightness) << c.threshold;
        EXPECT_EQ(CurrentFix32(ICAP_THRESHOLD), c.readBack) << c.threshold;
    }
    EXPECT_EQ(SetFix32(ICAP_THRESHOLD, 256), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADVALUE);

    ASSERT_EQ(SetInt(ICAP_PIXELTYPE, TWPT_GRAY), TWRC_SUCCESS);
    // The set reports success although nothing changes: the brightness keeps the 1000 that the
    // last row of the table left.
    ASSERT_EQ(SetFix32(ICAP_THRESHOLD, 10), TWRC_SUCCESS) << "gray has no threshold: dropped";
    EXPECT_EQ(Float(ICAP_BRIGHTNESS), 1000);

    // The one client that sends an integer threshold.
    OpenAs("Apple Computer", "TWAINBridge");
    ASSERT_EQ(SetOneValue(ICAP_THRESHOLD, TWTY_UINT16, 128), TWRC_SUCCESS);
    EXPECT_EQ(Float(ICAP_BRIGHTNESS), 4);
    EXPECT_EQ(SetOneValue(ICAP_THRESHOLD, TWTY_UINT16, 300), TWRC_FAILURE);
    EXPECT_EQ(Float(ICAP_BRIGHTNESS), 4);
    OpenAs("Tests", "scanner test");
    EXPECT_EQ(SetOneValue(ICAP_THRESHOLD, TWTY_UINT16, 128), TWRC_FAILURE) << "others send fixed point";
}

// Only the paper table's codes, the largest and the custom paper are taken;
// a refused value leaves the paper as it was.
TEST_F(ScannerCapabilities, UnknownPaperCodesAndNonBooleanDuplexAreRefused) {
    // Paper 8 is not the default of 9, so a refusal that fell back to the default would show up in
    // the checks below.
    ASSERT_EQ(SetInt(CCAP_KDIM_PAPERSIZE, 8), TWRC_SUCCESS);
    for (const int32_t bad : {12345, 10, -3}) {
        EXPECT_EQ(SetInt(CCAP_KDIM_PAPERSIZE, bad), TWRC_FAILURE) << bad;
        EXPECT_EQ(Status(), TWCC_BADVALUE) << bad;
        EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), 8) << bad;
    }
    for (const int32_t good : {0, 9, kPaperMaximum, kPaperCustom})
        EXPECT_EQ(SetInt(CCAP_KDIM_PAPERSIZE, good), TWRC_SUCCESS) << good;

    EXPECT_EQ(SetOneValue(CAP_DUPLEXENABLED, TWTY_BOOL, 2), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADVALUE);
    EXPECT_EQ(Int(CAP_DUPLEXENABLED), 0);
    EXPECT_EQ(SetOneValue(CAP_DUPLEXENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    EXPECT_EQ(Int(CAP_DUPLEXENABLED), 1);
}

TEST_F(ScannerCapabilities, PaperIdsAndSupportedSizesGoTogether) {
    // A4 is 210 by 297 mm; 210 / 25.4 * 1200 gives 9921 and 297 / 25.4 * 1200 gives 14031, with
    // the fractions dropped.
    ASSERT_EQ(SetInt(CCAP_KDIM_PAPERSIZE, 0), TWRC_SUCCESS);
    EXPECT_EQ(Area(), (std::vector<float>{0, 0, 9921, 14031})) << "a new paper sets the area";
    EXPECT_EQ(CurrentWord(ICAP_SUPPORTEDSIZES), TWSS_A4);
    SetCapSIntValue(Pool(), CCAP_KDIM_PAPERSIZE, 8);
    EXPECT_EQ(CurrentWord(ICAP_SUPPORTEDSIZES), TWSS_USLEGAL);

    // The plain setter moves the id first, so the replay sees no change.
    SetArea(100, 100, 5000, 5000);
    ASSERT_EQ(SetInt(ICAP_SUPPORTEDSIZES, TWSS_USLETTER), TWRC_SUCCESS);
    EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), 9);
    EXPECT_EQ(Area(), (std::vector<float>{100, 100, 5000, 5000}));
    ASSERT_EQ(SetInt(ICAP_SUPPORTEDSIZES, TWSS_JISB6), TWRC_SUCCESS);
    EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), 6);

    // Page-size detection ends when the user picks another paper.
    SetCapSIntValue(Pool(), CCAP_KDI_DETECTPAGESIZE, 1);
    ASSERT_EQ(SetInt(CCAP_KDIM_PAPERSIZE, 6), TWRC_SUCCESS);
    EXPECT_EQ(Int(CCAP_KDI_DETECTPAGESIZE), 1) << "the same paper";
    ASSERT_EQ(SetInt(CCAP_KDIM_PAPERSIZE, 1), TWRC_SUCCESS);
    EXPECT_EQ(Int(CCAP_KDI_DETECTPAGESIZE), 0);

    // Without a custom area, the area is the paper's whatever is sent.
    ASSERT_EQ(SetInt(CCAP_KDIM_SCANAREA_WIDTH, 1234), TWRC_SUCCESS);
    EXPECT_EQ(Area(), (std::vector<float>{0, 0, 6992, 9921}));
    SetCapSIntValue(Pool(), CCAP_KDIM_CUSTOM_SCANAREA, 1);
    ASSERT_EQ(SetInt(CCAP_KDIM_SCANAREA_WIDTH, 1234), TWRC_SUCCESS);
    EXPECT_EQ(Float(CCAP_KDIM_SCANAREA_WIDTH), 1234);
}

TEST_F(ScannerCapabilities, CustomPapersComeFromThePreferences) {
    qx::foundation::PropertyList prefs;
    prefs.Set(
        "CustomPapers",
        Value(makeArray({Value(makeDictionary({{"Name", "Huge"}, {"Width", 20000.0}, {"Height", 9000.0}})),
                         Value(makeDictionary({{"Name", "Receipt"}, {"Width", "wide"}, {"Height", 9000.0}})),
                         Value(makeDictionary({{"Name", "Receipt"}, {"Width", 3600.0}, {"Height", 12000}})),
                         Value(makeDictionary({{"Name", "Example"}, {"Width", 9920}, {"Height", 14000}}))})));
    PutPreferences(prefs);
    Reopen();

    // The name has to be in its slot before the custom paper code is sent, since the handler for
    // that code looks the paper up by the name it finds there.
    auto choose = [&](const char* name) {
        uint8_t slot[kNameSlotSize];
        NameToSlot(name, slot);
        SetCapStrValue(Pool(), CCAP_KDIM_CUSTOMPAGESIZENAME, slot);
        return SetInt(CCAP_KDIM_PAPERSIZE, kPaperCustom);
    };
    ASSERT_EQ(choose("Receipt"), TWRC_SUCCESS);
    EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), kPaperCustom);
    EXPECT_EQ(Area(), (std::vector<float>{0, 0, 3600, 12000})) << "the first entry that is a paper";

    // A paper larger than the scanner, or no paper of that name: the default.
    for (const char* name : {"Huge", "Nowhere"}) {
        // Starting from paper 0 shows that the 9 checked below was set by the fallback and is not
        // left from an earlier step.
        SetCapSIntValue(Pool(), CCAP_KDIM_PAPERSIZE, 0);
        ASSERT_EQ(choose(name), TWRC_SUCCESS) << name;
        EXPECT_EQ(Int(CCAP_KDIM_PAPERSIZE), 9) << name;
        EXPECT_EQ(Area(), (std::vector<float>{0, 0, 10200, 13200})) << name;
    }

    // The expected image: the area with a 5 mm margin on a paper that runs
    // centred on the 10208-wide belt, cut at the belt's edges.
    ASSERT_EQ(choose("Example"), TWRC_SUCCESS);
    // 5 mm are about 236 units, so the height grows by 472.4 in all. The width would reach 10392,
    // but a 9920-wide paper centred on the belt has just 144 units free on either side, so it ends
    // at 10208.
    SetCapSIntValue(Pool(), CCAP_KDI_MARGINLENGTH, 5);
    tagKSize size{};
    Source()->GetScanSize(&size, false);
    EXPECT_EQ(size.width, 10208);
    EXPECT_FLOAT_EQ(size.height, 14000 + 2 * 5 * 1200 / 25.4f);

    SetArea(0, 0, 100, 100);
    SetCapSIntValue(Pool(), CCAP_KDI_MARGINLENGTH, 0);
    Source()->GetScanSize(&size, false);
    EXPECT_EQ(size.width, 256) << "at least 64 pixels at 300 dpi";
    EXPECT_EQ(size.height, 256);
    // The right edge would be 9000 + 5000 = 14000, beyond the paper's 9920. Asking for the scan
    // size also rewrites the area in the pool, which is what the next check reads.
    SetArea(9000, 0, 5000, 100);
    Source()->GetScanSize(&size, false);
    EXPECT_EQ(Area(), (std::vector<float>{0, 0, 9920, 14000})) << "an area beyond the paper is the paper";
}

TEST_F(ScannerCapabilities, TextOrientationIsHiddenFromOneClient) {
    EXPECT_EQ(Answer(CCAP_KDI_RECOGNIZE_DIRECTION, MSG_GET).size(), sizeof(TW_ONEVALUE));
    // Both names together make the source take this client for kClientScanModule. From then on get
    // and set answer as if the capability did not exist.
    OpenAs("NewSoftInc", "ScanModule 2");
    EXPECT_EQ(Source()->ClientID(), kClientScanModule);
    EXPECT_EQ(Answer(CCAP_KDI_RECOGNIZE_DIRECTION, MSG_GET).size(), 0u);
    EXPECT_EQ(Status(), TWCC_CAPUNSUPPORTED);
    EXPECT_EQ(SetInt(CCAP_KDI_RECOGNIZE_DIRECTION, 1), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_CAPUNSUPPORTED);
}

} // namespace
} // namespace qxds::test
