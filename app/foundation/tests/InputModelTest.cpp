/*
 * Checks the input panel model: its defaults, its stored format, copying, and the texts and icons
 * it derives from its settings. Most storage tests work through inputFieldTable, which links each
 * stored key to a member, so one loop can reach the fields whatever their type. The display tests
 * turn on isUseDriverSetting to make the driver's capability values decide in place of the panel's
 * own settings. The closing tests cover TwainBlocks, which converts between byte blocks and the
 * fixed-size TWAIN strings.
 */
#include "TestEnvironment.h"

#include "app/foundation/InputModel.h"
#include "app/foundation/ScannerLink.h"
#include "app/foundation/TwainBlocks.h"

#include <cstring>
#include <set>

using namespace pgw;
using namespace pgw::test;

namespace {

// A scanner that reports the photo mode as its sole capability. Made current, it lets the colour
// modes 2 and 4 survive loading.
class PhotoModeScanner final : public ScannerLink {
public:
    bool isSupportedCAPOnDevice(uint16_t cap) const override { return cap == CCAP_KDI_PHOTOMODE; }
};

// Shortens saving to a dictionary and loading from one. Both go through the stored form, so a test
// can compare whole panels as dictionaries.
class InputModelTest : public FoundationTest {
protected:
    static Dict saved(const InputModel& m) { return test::saved(m, &InputModel::saveInputModel); }
    static std::shared_ptr<InputModel> loaded(const Dict& d) {
        return InputModel::initWithInputModelDict(&d);
    }
};

// Builds a name block of 66 bytes: a count, then the characters as UTF-16 with the low byte first,
// then zeros. "Fav" gives 3, 'F', 0, 'a', 0, 'v', 0. At most 32 characters fit; a longer name
// would write past the block.
Bytes utf16Name(const std::u16string& s) {
    Bytes b(66, 0);
    b[0] = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        b[1 + 2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
        b[2 + 2 * i] = static_cast<uint8_t>(s[i] >> 8);
    }
    return b;
}

// Gives every field of the table a value different from its default.
void changeEveryField(InputModel& m) {
    int n = 0;
    for (const InputField& f : inputFieldTable()) {
        // The running number goes into the new values, so two number or block fields that were
        // mixed up in saving or loading would usually show different contents.
        ++n;
        // The table holds pointers to members of different types. The visitor is compiled once for
        // each type and picks the kind of change that fits: a block of n bytes of value n, a
        // flipped switch, or a number raised by 100 + n.
        std::visit(
            [&](auto member) {
                auto& field = m.*member;
                using F = std::remove_reference_t<decltype(field)>;
                if constexpr (std::is_same_v<F, Guarded<OptBytes>>) {
                    field.set(Bytes(static_cast<size_t>(n), static_cast<uint8_t>(n)));
                } else if constexpr (std::is_same_v<F, bool>) {
                    field = !field;
                } else {
                    field = static_cast<F>(field + 100 + n);
                }
            },
            f.member);
    }
    // Set after the loop, which leaves a number above 100 here, outside the known colour modes.
    m.scnStColorType = 5; // a mode every scanner has
}

} // namespace

TEST_F(InputModelTest, ANewPanelHasTheFactoryDefaults) {
    InputModel m;
    EXPECT_EQ(m.scnStColorType, 1);
    EXPECT_EQ(m.scnStPaperSizeType, 0);
    EXPECT_EQ(m.scnStResolutionType, 2);
    EXPECT_EQ(m.scnStReaderSideType, 0);
    EXPECT_EQ(m.scnStSkewType, 1);
    EXPECT_FALSE(m.isRecCharDir);
    EXPECT_FALSE(m.isUseDriverSetting);
    EXPECT_EQ(m.cap_XFERCOUNT, -1);
    EXPECT_EQ(m.icap_XRESOLUTION, 200.0f);
    EXPECT_EQ(m.icap_YRESOLUTION, 200.0f);
    // -2 is the driver value for a custom size, whose text comes from the name block. A new panel
    // has no such block, so it would show an empty size.
    EXPECT_EQ(m.ccap_KDIM_PAPERSIZE, -2);
    EXPECT_EQ(m.ccap_KDIM_GRAYGAMMA_Back, 1.0f);
    EXPECT_EQ(m.icap_HALFTONES.get(), Bytes({'N', 'o', 'n', 'e'}));
    for (auto* curve : {&m.ccap_KDIM_GRAYCURVE, &m.ccap_KDIM_REDCURVE, &m.ccap_KDIM_GREENCURVE,
                        &m.ccap_KDIM_BLUECURVE, &m.ccap_KDIM_GRAYCURVE_Back, &m.ccap_KDIM_REDCURVE_Back,
                        &m.ccap_KDIM_GREENCURVE_Back, &m.ccap_KDIM_BLUECURVE_Back}) {
        EXPECT_EQ(curve->get(), TwainBlocks::identityCurve());
    }
    // Changing one curve must leave the others alone, which would fail if they shared storage.
    m.ccap_KDIM_GRAYCURVE.set(Bytes(256, 0));
    EXPECT_EQ(m.ccap_KDIM_REDCURVE.get(), TwainBlocks::identityCurve()); // each curve a block of its own
    for (auto* name :
         {&m.ccap_KDIM_CUSTOMPAGESIZENAME, &m.ccap_KDIM_CUSTOMGAMMANAME, &m.ccap_KDIM_FAVORITENAME}) {
        EXPECT_FALSE(name->get());
    }
}

TEST_F(InputModelTest, TheFieldTableMatchesTheStoredFormat) {
    auto table = inputFieldTable();
    // Keys are gathered in a set, so a key used twice would lower the count. The 98 fields are the
    // 91 capabilities and 7 settings of the panel itself.
    std::set<std::string> keys;
    int capabilities = 0, backSide = 0, blocks = 0;
    for (const InputField& f : table) {
        keys.insert(f.key);
        capabilities += f.capability != nullptr;
        backSide += f.backSide;
        blocks += f.type == InputFieldType::Data;
    }
    EXPECT_EQ(keys.size(), 98u);
    EXPECT_EQ(capabilities, 91);
    EXPECT_EQ(backSide, 12);
    EXPECT_EQ(blocks, 12);
    // The stored key of this capability repeats its prefix. The doubled form is part of the
    // format, and the regular form must not be in the table.
    EXPECT_TRUE(keys.count("Input_CCAP_CCAP_KDI_SKEWDETECTKey"));
    EXPECT_FALSE(keys.count("Input_CCAP_KDI_SKEWDETECTKey"));

    // A new panel saves 104 keys less its three absent name blocks.
    Dict d = saved(InputModel());
    // The 104 keys are the 98 fields, the selection flag and the 5 keys of the common part.
    // Without the three name blocks 101 remain.
    EXPECT_EQ(d.size(), 101u);
    EXPECT_EQ(d.at("Input_IsSelectedKey"), Value(false));
    EXPECT_EQ(d.at("Input_ICAP_XRESOLUTIONKey"), Value(200.0));
    EXPECT_EQ(d.at("Input_CAP_XFERCOUNTKey"), Value(-1));
}

TEST_F(InputModelTest, SkewDetectIsReadOnlyUnderItsOwnKey) {
    Dict ruleKey = dictOf({{"Input_CCAP_KDI_SKEWDETECTKey", Value(1)}});
    EXPECT_EQ(loaded(ruleKey)->ccap_KDI_SKEWDETECT, 0);
    Dict storedKey = dictOf({{"Input_CCAP_CCAP_KDI_SKEWDETECTKey", Value(1)}});
    EXPECT_EQ(loaded(storedKey)->ccap_KDI_SKEWDETECT, 1);
}

// Each pair is the stored mode and the mode after loading. Without photo support 2 falls back to 1
// and 4 to 3, the same modes without photo, and an absent key gives the default 1. The reduction
// happens on loading, so the same stored values load unchanged once a scanner with photo mode is
// current.
TEST_F(InputModelTest, PhotoColourModesFallBackWithoutThePhotoMode) {
    const std::pair<int, int> withoutPhoto[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}};
    for (auto [stored, loadedAs] : withoutPhoto) {
        EXPECT_EQ(loaded(dictOf({{"Input_ScnStColorTypeKey", Value(stored)}}))->scnStColorType, loadedAs)
            << stored;
    }
    EXPECT_EQ(loaded(Dict{})->scnStColorType, 1);
    ScannerLink::setCurrent(std::make_shared<PhotoModeScanner>());
    EXPECT_EQ(loaded(dictOf({{"Input_ScnStColorTypeKey", Value(2)}}))->scnStColorType, 2);
    EXPECT_EQ(loaded(dictOf({{"Input_ScnStColorTypeKey", Value(4)}}))->scnStColorType, 4);
}

// Compares the saved forms and not the objects: a field lost or altered on loading would make the
// second dictionary differ from the first.
TEST_F(InputModelTest, ASavedPanelLoadsBackEqual) {
    InputModel m;
    changeEveryField(m);
    m.isSelected = true;
    // The use count belongs to the stored panel and survives a reload, whereas a copy starts again
    // at 0.
    m.input_WholeModel.get()->panelUseCount = 7;
    Dict first = saved(m);
    auto back = loaded(first);
    EXPECT_EQ(saved(*back), first);
    EXPECT_TRUE(back->isSelected);
    EXPECT_EQ(back->wholeModel()->panelUseCount, 7);
}

TEST_F(InputModelTest, StoredValuesOfTheWrongKindLeaveTheDefaults) {
    Dict bad = dictOf({
        {"Input_ScnStResolutionTypeKey", Value(Array{Value(3)})},
        {"Input_CAP_XFERCOUNTKey", Value("many")},
        {"Input_IsRecCharDirKey", Value(Bytes{1})},
        {"Input_ICAP_XRESOLUTIONKey", Value(Dict{})},
        {"Input_ICAP_HALFTONESKey", Value("Error Diffusion")},
        {"Input_CCAP_KDIM_GRAYCURVEKey", Value(5)},
        {"Whole_TitleKey", Value(12)},
        // Numbers in text, and numbers of another width, are numbers.
        {"Input_ScnStPaperSizeTypeKey", Value("4")},
        {"Input_CCAP_KDIM_GAMMAMETHODKey", Value(-1)},
    });
    // A wrong kind is ignored for that one key, and the rest still loads. The text "4" is read as
    // the number 4, and -1 in an unsigned 32-bit field wraps to 0xFFFFFFFF.
    auto m = loaded(bad);
    EXPECT_EQ(m->scnStResolutionType, 2);
    EXPECT_EQ(m->cap_XFERCOUNT, -1);
    EXPECT_FALSE(m->isRecCharDir);
    EXPECT_EQ(m->icap_XRESOLUTION, 200.0f);
    EXPECT_EQ(m->icap_HALFTONES.get(), Bytes({'N', 'o', 'n', 'e'}));
    EXPECT_EQ(m->ccap_KDIM_GRAYCURVE.get(), TwainBlocks::identityCurve());
    EXPECT_EQ(m->dispTitle(), "");
    EXPECT_EQ(m->scnStPaperSizeType, 4);
    EXPECT_EQ(m->ccap_KDIM_GAMMAMETHOD, 0xFFFFFFFFu);
}

TEST_F(InputModelTest, AnAbsentNameBlockIsLeftOutOfTheStore) {
    InputModel m;
    Dict d = saved(m);
    EXPECT_FALSE(d.count("Input_CCAP_KDIM_CUSTOMPAGESIZENAMEKey"));
    EXPECT_FALSE(loaded(d)->ccap_KDIM_CUSTOMPAGESIZENAME.get());

    // In the user defaults a block stored earlier stays.
    defaults()->setObject("Input_CCAP_KDIM_FAVORITENAMEKey", Value(utf16Name(u"Fav")));
    // Saving passes over the absent name block and does not remove its key, so the block set above
    // is what the next load finds.
    m.saveInputModel(nullptr);
    EXPECT_EQ(InputModel::initWithInputModelDict(nullptr)->ccap_KDIM_FAVORITENAME.get(), utf16Name(u"Fav"));
}

TEST_F(InputModelTest, ACopyIsIndependentAndUnselected) {
    InputModel m;
    changeEveryField(m);
    m.isSelected = true;
    m.input_WholeModel.get()->title.set("Mine");
    auto c = m.copy();
    EXPECT_FALSE(c->isSelected);
    EXPECT_EQ(c->dispTitle(), "Mine");
    Dict original = saved(m), copied = saved(*c);
    // The selection flag is the one expected difference and is taken out on both sides. The use
    // count needs no such step here, because it is 0 in the original too.
    original.erase("Input_IsSelectedKey");
    copied.erase("Input_IsSelectedKey");
    EXPECT_EQ(copied, original);
    // Changes one plain number, one byte block and the title in the common part, since each is
    // held in a different way and could be shared by mistake on its own.
    c->ccap_KDI_DESKEW = 42;
    c->icap_HALFTONES.set(Bytes{'X'});
    c->wholeModel()->title.set("Changed");
    EXPECT_NE(m.ccap_KDI_DESKEW, 42);
    EXPECT_NE(m.icap_HALFTONES.get(), Bytes{'X'});
    EXPECT_EQ(m.dispTitle(), "Mine");
}

// Shows the order in which driver values decide. Page type detection gives 0 whatever the rest
// says; then the pixel type chooses 1, 3 or 5, and the photo mode raises the first two to 2 and 4.
// For pixel type 0 the error diffusion halftone gives 6, and 7 with text enhancement.
TEST_F(InputModelTest, DriverColourModes) {
    struct Case {
        int32_t detect, pixelType, photo, textEnhance;
        const char* halftone;
        int32_t mode;
    };
    const Case cases[] = {
        {1, 0, 0, 0, "None", 0},
        {1, 2, 1, 0, "None", 0},
        {0, 2, 0, 0, "None", 1},
        {0, 2, 1, 0, "None", 2},
        {0, 1, 0, 0, "None", 3},
        {0, 1, 1, 0, "None", 4},
        {0, 0, 0, 0, "None", 5},
        {0, 0, 0, 0, "Error Diffusion", 6},
        {0, 0, 0, 1, "Error Diffusion", 7},
        {0, 9, 0, 0, "None", 1}, // unknown pixel type: the panel's own mode
    };
    for (const Case& c : cases) {
        InputModel m;
        m.isUseDriverSetting = true;
        m.ccap_KDI_DETECTPAGETYPE = c.detect;
        m.icap_PIXELTYPE = static_cast<uint16_t>(c.pixelType);
        m.ccap_KDI_PHOTOMODE = static_cast<uint16_t>(c.photo);
        m.ccap_KDI_TEXTENHANCE = c.textEnhance;
        // The halftone name is stored as its bare characters, without a closing zero.
        m.icap_HALFTONES.set(Bytes(c.halftone, c.halftone + strlen(c.halftone)));
        EXPECT_EQ(m.currentColorMode(), c.mode) << c.pixelType << " " << c.halftone;
    }
    InputModel off;
    // Mode 6 has no text as a setting of the panel itself. The same mode reached through the
    // driver values does have one, with the driver note added.
    off.scnStColorType = 6;
    EXPECT_EQ(off.dispColorMode(), "");
    off.isUseDriverSetting = true;
    off.icap_PIXELTYPE = 0;
    off.icap_HALFTONES.set(Bytes{'E', 'r', 'r', 'o', 'r', ' ', 'D', 'i', 'f', 'f', 'u', 's', 'i', 'o', 'n'});
    EXPECT_EQ(off.dispColorMode(), "Black and white, error diffusion (driver settings)");
}

TEST_F(InputModelTest, ResolutionsAndTheirIcons) {
    InputModel m;
    m.isUseDriverSetting = true;
    m.ccap_KDI_AUTORESOLUTION = 0;
    // The resolution is cut to a whole number, not rounded: 299.9 gives 299, which still uses the
    // icon for 300.
    m.icap_XRESOLUTION = 299.9f;
    EXPECT_EQ(m.currentResolution(), 299);
    EXPECT_EQ(m.dispIcon(), ImageRef::named("icn_C300.icns"));
    EXPECT_EQ(m.dispResolution(), "299 dpi (driver settings)");
    // Automatic resolution is reported as -1 and takes precedence over the 299.9 that is still
    // set; its icon is the one for 600.
    m.ccap_KDI_AUTORESOLUTION = 1;
    EXPECT_EQ(m.currentResolution(), -1);
    EXPECT_EQ(m.dispIcon(), ImageRef::named("icn_C600.icns"));
    EXPECT_EQ(m.dispResolution(), "Auto resolution (driver settings)");

    InputModel panel;
    // An unknown resolution number is treated like automatic, so it also gives -1.
    panel.scnStResolutionType = 9;
    EXPECT_EQ(panel.currentResolution(), -1);
    EXPECT_EQ(panel.dispResolution(), "Auto resolution");
    panel.scnStResolutionType = 1;
    panel.scnStColorType = 5;
    EXPECT_EQ(panel.dispIcon(), ImageRef::named("icn_B150.icns"));
    // An unknown colour mode has no built-in icon. An icon path set on the common part supplies
    // one all the same.
    panel.scnStColorType = 9;
    EXPECT_EQ(panel.dispIcon(), std::nullopt);
    panel.input_WholeModel.get()->iconPath.set("icn_G300.icns");
    EXPECT_EQ(panel.dispIcon(), ImageRef::named("icn_G300.icns"));
}

TEST_F(InputModelTest, DriverPaperSizes) {
    InputModel m;
    m.isUseDriverSetting = true;
    m.ccap_KDI_DETECTPAGESIZE = 0;
    // The panel's own size stands behind the driver's: driver value 42 is unknown, so the text
    // comes from this 6, "Legal".
    m.scnStPaperSizeType = 6;
    const std::pair<int32_t, const char*> cases[] = {
        {0, "A4"},     {2, "A5 landscape"},  {7, "B6 landscape"},
        {9, "Letter"}, {-1, "Maximum size"}, {42, "Legal"},
    };
    for (auto [driver, text] : cases) {
        m.ccap_KDIM_PAPERSIZE = driver;
        EXPECT_EQ(m.dispPaperSize(), text) << driver;
    }
    // Size detection is looked at first, so the 42 left over from the loop no longer matters.
    m.ccap_KDI_DETECTPAGESIZE = 1;
    EXPECT_EQ(m.dispPaperSize(), "Auto size");

    m.ccap_KDI_DETECTPAGESIZE = 0;
    // For -2 the text is the decoded custom name, and an absent block gives an empty text. The
    // accented letter U+00E9 is one unit in the block and two bytes, C3 A9, in the result.
    m.ccap_KDIM_PAPERSIZE = -2;
    EXPECT_EQ(m.dispPaperSize(), "");
    m.ccap_KDIM_CUSTOMPAGESIZENAME.set(utf16Name(u"Receipt \u00e9"));
    EXPECT_EQ(m.dispPaperSize(), "Receipt \xC3\xA9");
}

TEST_F(InputModelTest, ReadSidesAndBadges) {
    struct Case {
        int32_t blankSkip, fold;
        uint16_t duplex;
        int32_t side;
        const char* icon;
    };
    // Each row switches off the setting that decided the row before, which shows the order:
    // skipping blank pages wins over folded sheets, those over duplex, and one-sided reading is
    // what remains.
    const Case cases[] = {{1, 1, 1, 0, "panel_blankskip.png"},
                          {0, 1, 1, 3, "panel_folio.png"},
                          {0, 0, 1, 2, "panel_duplex.png"},
                          {0, 0, 0, 1, "panel_simplex.png"}};
    for (const Case& c : cases) {
        InputModel m;
        m.isUseDriverSetting = true;
        m.ccap_KDI_BLANKSKIP = c.blankSkip;
        m.ccap_KDI_FOLDLARGESIZE = c.fold;
        m.cap_DUPLEXENABLED = c.duplex;
        EXPECT_EQ(m.currentReaderSide(), c.side);
        EXPECT_EQ(m.dispReaderSideIcon(), ImageRef::named(c.icon));
    }
    InputModel m;
    // A side number outside the known ones gives neither text nor icon.
    m.scnStReaderSideType = 7;
    EXPECT_EQ(m.dispReaderSide(), "");
    EXPECT_EQ(m.dispReaderSideIcon(), std::nullopt);
    m.scnStSkewType = 0;
    m.isRecCharDir = true;
    m.ccap_KDI_DESKEW = 1; // driver values count only with the switch on
    EXPECT_EQ(m.dispDeskewIcon(), std::nullopt);
    EXPECT_EQ(m.dispRecognizeDirectionIcon(), ImageRef::named("panel_textdir.png"));
    // With the switch on both badges change over: the driver's deskew value of 1 shows its badge,
    // and the panel's own text direction setting no longer counts.
    m.isUseDriverSetting = true;
    EXPECT_EQ(m.dispDeskewIcon(), ImageRef::named("panel_deskew.png"));
    EXPECT_EQ(m.dispRecognizeDirectionIcon(), std::nullopt);
}

TEST(TwainBlocks, BlocksAreCutAtTheirBufferAndShortOnesPadded) {
    // A 40-byte halftone name fills the 34-byte TWAIN string with 33 characters.
    Bytes halftone(40, 'h');
    TwainBlocks::Str32 s = TwainBlocks::str32FromData(halftone);
    // The first byte holds the length, so of the 34 bytes 33 are left for characters and index 33
    // is the last of them. The way back returns the characters without the length byte, and an
    // empty string comes back as no data.
    EXPECT_EQ(s[0], 33);
    EXPECT_EQ(s[33], 'h');
    EXPECT_EQ(TwainBlocks::dataFromStr32(s)->size(), 33u);
    EXPECT_FALSE(TwainBlocks::dataFromStr32(TwainBlocks::str32FromData(Bytes{})));

    // A name block is copied byte by byte, its own count included, into 66 bytes: a longer block
    // is cut after index 65, and a shorter one is filled up with zeros.
    TwainBlocks::Str64 name = TwainBlocks::nameBlock(Bytes(100, 7));
    EXPECT_EQ(name[65], 7);
    TwainBlocks::Str64 shortName = TwainBlocks::nameBlock(Bytes{2, 'A', 0});
    EXPECT_EQ(shortName[3], 0);
    // A short curve is filled up with zeros and not with the identity curve. The identity curve,
    // where entry 200 is 200, stands in only for a curve that is absent.
    TwainBlocks::Str255 curve = TwainBlocks::curveBlock(Bytes{9, 9});
    EXPECT_EQ(curve[1], 9);
    EXPECT_EQ(curve[2], 0);
    EXPECT_EQ(TwainBlocks::curveBlock(std::nullopt)[200], 200);
}

TEST(TwainBlocks, TheNameCountNeverReachesPastTheBlock) {
    Bytes block = {200, 'A', 0, 'B', 0, 'C'}; // count 200 on a block holding two and a half characters
    // The count is limited to the whole characters present: (6 - 1) / 2 = 2, so "AB" is read and
    // the single byte of 'C' is dropped. An empty block gives an empty name, an absent one no
    // name.
    EXPECT_EQ(TwainBlocks::nameOfBlock(block), "AB");
    EXPECT_EQ(TwainBlocks::nameOfBlock(Bytes{}), "");
    EXPECT_EQ(TwainBlocks::nameOfBlock(std::nullopt), std::nullopt);
    Bytes surrogates = {3, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8}; // a pair, then a lone high half
    // D83D and DE00 combine to U+1F600, four bytes in UTF-8. The lone D800 has no partner and
    // becomes the replacement character U+FFFD, the last three bytes.
    EXPECT_EQ(TwainBlocks::nameOfBlock(surrogates), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
}
