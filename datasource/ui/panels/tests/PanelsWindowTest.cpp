// The basic settings, area selection and prescan panels in the window over
// the scanner's data source on the simulated scanner, offscreen: what each
// control writes to the pool and when it is enabled, the scan area between
// pool, crop rectangle and fields, the zoom and the prescan switch, and a
// prescan followed by a scan of a selected area.
#include "AccessFunctions.h"
#include "AreaSelection.h"
#include "BasicSettings.h"
#include "BasicSheets.h"
#include "PanelControls.h"
#include "Prescan.h"
#include "PreviewFrame.h"
#include "TagAccess.h"
#include "UIFixture.h"
#include "twain/CustomCapabilities.h"
#include "twain/PascalString.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace qxds::test {
namespace {

namespace custom = qx::twain::custom;
using namespace qxds::ui;

// Fixture for a window whose controls are driven as a user would drive them. Tests set
// capabilities straight in the pool, let a panel read them in, or operate a control and look at
// what reached the pool. Two windows are possible: one built by Window() and held in `controller`,
// or the source's own, which a test stores in `sourceWindow`. Areas and paper sizes are in units
// of 1/1200 inch.
class Panels : public UISource {
protected:
    // The window in the advanced mode over the source's own parameters
    // (paper lists included), with `customPapers` as the user's papers.
    ComKelvarDevicesQxT72QXUIController& Window(bool advanced = true,
                                                qx::foundation::ArrayRef customPapers = nullptr) {
        // Each call puts a new controller in place of the held one, so a test calls this once and
        // keeps the returned reference.
        controller = std::make_unique<ComKelvarDevicesQxT72QXUIController>();
        auto params = qx::foundation::makeDictionary();
        EXPECT_TRUE(Source()->SetupUserInterfaceParameters(params));
        if (customPapers) {
            // The user's papers are added to the source's own parameter dictionary, which has to
            // happen before the window is set up from it.
            auto papers = qx::foundation::lookup(params, "SupportedPapers").dictionary();
            (*papers)["CustomPapers"] = qx::foundation::Value(customPapers);
        }
        controller->setupMainUIWithParam(params, true);
        // A change of the setting mode goes ahead as if the reset alert agreed.
        controller->setResetSettingsAlert([] { return 1; });
        // The tab is changed only once the alert above is in place, because the change of mode
        // asks it.
        if (advanced)
            controller->settingModeTab()->setCurrentIndex(1);
        return *controller;
    }
    // The source's window takes precedence when a test has set it. The view is looked up on each
    // call, since the current view depends on the setting mode.
    QWidget* View() const {
        return (sourceWindow != nullptr ? sourceWindow : controller.get())->currentView();
    }
    // The window the source made itself, when a test has it.
    ComKelvarDevicesQxT72QXUIController* sourceWindow = nullptr;
    // The panels filled in again from the pool, as after a favourite is loaded.
    void Reinit() {
        // Writing a capability to the pool does not by itself refresh the controls, so tests call
        // this after preparing the pool. It works on `controller` only; a test using
        // `sourceWindow` has to call the three init methods itself.
        controller->basicSettings().initBasicSettingUI();
        controller->areaSelection().initAreaSelectionUI();
        controller->prescan().initPrescanUI();
    }
    QComboBox* Popup(int tag) const { return PopupOf(View(), tag); }
    // The user picks the item with `itemTag` of pop-up `tag`.
    void Choose(int tag, int itemTag) {
        // Finds the item by its tag rather than its position, so Choose(kTagResolution, 200) picks
        // the 200 dpi item wherever it stands. A failed ASSERT leaves only this helper, and the
        // calling test carries on.
        QComboBox* popup = Popup(tag);
        ASSERT_NE(popup, nullptr) << tag;
        const std::optional<int> index = GetMenuItemWithTag(View(), tag, itemTag);
        ASSERT_TRUE(index.has_value()) << tag << " item " << itemTag;
        // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so
        // the signal is sent by hand after the index has moved.
        popup->setCurrentIndex(*index);
        emit popup->activated(*index);
    }
    // The same by position, for the pop-ups whose tests refer to items by their order: the feeding
    // option and the scan side.
    void ChooseIndex(int tag, int index) {
        QComboBox* popup = Popup(tag);
        ASSERT_NE(popup, nullptr) << tag;
        popup->setCurrentIndex(index);
        emit popup->activated(index);
    }
    void Click(QWidget* view, int tag) {
        // The cast gives null both for a missing tag and for a view that is not a button. click()
        // does nothing on a disabled button, so a test has to make sure the control is enabled if
        // it expects an effect.
        auto* button = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(view, tag));
        ASSERT_NE(button, nullptr) << tag;
        button->click();
    }
    std::string Halftone() const {
        // Room for a TWAIN TW_STR32, here holding a Pascal string with its length in front.
        // Zeroed, it starts out as the empty string.
        uint8_t slot[34] = {};
        GetCapStrValue(Pool(), ICAP_HALFTONES, slot);
        return qx::twain::GetPascalString(slot);
    }
    // The scan area as stored: relative to the unturned page, whatever orientation the preview
    // shows.
    QRectF PoolArea() const {
        return QRectF(GetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_X),
                      GetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_Y),
                      GetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_WIDTH),
                      GetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_HEIGHT));
    }
    // The scanner's full page in the same units as PoolArea(), so the two can be compared
    // directly.
    QSizeF Physical() const {
        return QSizeF(GetCapFloatValue(Pool(), ICAP_PHYSICALWIDTH),
                      GetCapFloatValue(Pool(), ICAP_PHYSICALHEIGHT));
    }
    QString FieldText(int tag) const {
        return GetItemString(controller->mainWindow(), tag).value_or("<none>");
    }
    // The custom area on and nothing that excludes it.
    void AllowCustomArea() {
        // Deskew, page size detection, direction recognition and folio each have to be off. Only
        // the pool changes here, so callers follow this with Reinit() to let the panels take it
        // in.
        for (uint16_t id : {custom::CCAP_KDI_DESKEW, custom::CCAP_KDI_DETECTPAGESIZE,
                            custom::CCAP_KDI_RECOGNIZE_DIRECTION, custom::CCAP_KDI_FOLDLARGESIZE})
            SetCapSIntValue(Pool(), id, 0);
        SetCapSIntValue(Pool(), custom::CCAP_KDIM_CUSTOM_SCANAREA, 1);
    }
};

// Goes both ways for each mode: the choice in the pop-up to the pool, then the pool back to the
// pop-up.
TEST_F(Panels, EachColourModeWritesItsPixelSettingsAndIsReadBack) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    // Detection is not offered while prescan is on, so prescan is switched off and the menu
    // rebuilt before the first row asks for that item.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN, 0);
    c.basicSettings().buildColorModeControls();
    // The pixel type alone does not identify a mode. The three black-and-white modes differ in
    // halftone and text enhancement, and detection shares TWPT_RGB with colour and differs in its
    // page type flag.
    const struct {
        int tag;
        uint32_t pixel;
        const char* halftone; // null: not checked
        int32_t textEnhance;  // -1: not checked
        int32_t detect;
    } cases[] = {
        {kColorDetect, TWPT_RGB, nullptr, -1, 1},
        {kColorBW, TWPT_BW, "None", 0, 0},
        {kColorErrorDiffusion, TWPT_BW, "Error Diffusion", 0, 0},
        {kColorTextEnhance, TWPT_BW, "None", 1, 0},
        {kColorGray, TWPT_GRAY, nullptr, -1, 0},
        {kColorColor, TWPT_RGB, nullptr, -1, 0},
    };
    for (const auto& k : cases) {
        Choose(kTagColorMode, k.tag);
        EXPECT_EQ(GetCapUIntValue(Pool(), ICAP_PIXELTYPE), k.pixel) << k.tag;
        if (k.halftone != nullptr) {
            EXPECT_EQ(Halftone(), k.halftone) << k.tag;
        }
        if (k.textEnhance >= 0) {
            EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_TEXTENHANCE), k.textEnhance) << k.tag;
        }
        EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DETECTPAGETYPE), k.detect) << k.tag;
        // From the pool back to the pop-up.
        Popup(kTagColorMode)->setCurrentIndex(0);
        // The pop-up was just moved to its first item without activated(), which leaves the pool
        // alone, so the right tag can only come back by reading the pool.
        c.basicSettings().updateColorModeControls();
        EXPECT_EQ(GetMenuItemIntValue(View(), kTagColorMode), k.tag);
    }
}

TEST_F(Panels, AScanImageWaitingDisablesTheBasicControlsAndFolioTheDeskew) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    // Folio off and deskew on is the state in which each of the listed controls is usable; the
    // steps below take the conditions away one at a time.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_FOLDLARGESIZE, 0);
    SetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW, 1);
    c.basicSettings().syncBasicSettingUI();
    for (int tag : {kTagColorMode, kTagPaperSize, kTagResolution, kTagScanSide, kTagDeskew, kTagSkewMethod,
                    kTagFeedingOption})
        EXPECT_TRUE(qx::ui::itemInViewFromTag(View(), tag)->isEnabled()) << tag;
    // The skew method has a meaning only while deskew is on.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW, 0);
    c.basicSettings().syncBasicSettingUI();
    EXPECT_FALSE(qx::ui::itemInViewFromTag(View(), kTagSkewMethod)->isEnabled());

    // Folio takes over the deskew control: it is disabled and shows 1, although deskew was set to
    // 0 in the pool just before.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_FOLDLARGESIZE, 1);
    c.basicSettings().syncBasicSettingUI();
    EXPECT_FALSE(qx::ui::itemInViewFromTag(View(), kTagDeskew)->isEnabled());
    EXPECT_EQ(GetItemIntValue(View(), kTagDeskew), 1); // folio straightens anyway

    Kdi::Rasto::CImg image;
    ASSERT_TRUE(image.createImg(40, 30, 8, 1, 0, 100, 100));
    // With false as the last argument the image counts as a finished scan waiting in the window,
    // which locks the basic settings without a further sync call. Passing true makes it a
    // positioning image, which does not lock them.
    c.setScanImage(image, 100, false);
    ASSERT_TRUE(c.hasScanImage());
    // The deskew controls are left out of this list because folio and the deskew setting have
    // already disabled them.
    for (int tag : {kTagColorMode, kTagPaperSize, kTagResolution, kTagScanSide, kTagFeedingOption})
        EXPECT_FALSE(qx::ui::itemInViewFromTag(View(), tag)->isEnabled()) << tag;
}

// Feeding items by position: 0 gives an unlimited transfer count (-1) without automatic feeding, 2
// gives a single page. The single page reduces the scan side pop-up from four items to one.
TEST_F(Panels, OnePageFeedingLeavesOnlyOneSidedScanning) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    ChooseIndex(kTagFeedingOption, 0);
    EXPECT_EQ(GetCapSIntValue(Pool(), CAP_XFERCOUNT), -1);
    EXPECT_EQ(GetCapSIntValue(Pool(), CAP_AUTOFEED), 0);
    EXPECT_EQ(Popup(kTagScanSide)->count(), 4);
    // Scan side item 2 is two-sided with blank pages skipped. Item 3 is folio, which must switch
    // duplex off again.
    ChooseIndex(kTagScanSide, 2);
    EXPECT_EQ(GetCapSIntValue(Pool(), CAP_DUPLEXENABLED), 1);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_BLANKSKIP), 1);
    ChooseIndex(kTagScanSide, 3);
    EXPECT_EQ(GetCapSIntValue(Pool(), CAP_DUPLEXENABLED), 0);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_FOLDLARGESIZE), 1);

    // Folio is still on from the step before, so this also shows that a side setting no longer on
    // offer does not stay behind in the pool.
    ChooseIndex(kTagFeedingOption, 2);
    EXPECT_EQ(GetCapSIntValue(Pool(), CAP_XFERCOUNT), 1);
    ASSERT_EQ(Popup(kTagScanSide)->count(), 1);
    // The rebuilt pop-up's one item is applied: folio is off again.
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_FOLDLARGESIZE), 0);
    // A stored duplex setting leaves it on its single item.
    SetCapSIntValue(Pool(), CAP_DUPLEXENABLED, 1);
    // Duplex would normally select another item, but with one item left the index has to stay at 0
    // and not run past the end.
    c.basicSettings().updateScanSideControls();
    EXPECT_EQ(Popup(kTagScanSide)->currentIndex(), 0);
    // With automatic feeding on, the pop-up reads 1 even for a count of 5, which none of the
    // choices above writes.
    SetCapSIntValue(Pool(), CAP_AUTOFEED, 1);
    SetCapSIntValue(Pool(), CAP_XFERCOUNT, 5);
    c.basicSettings().updateScanOptionControls();
    EXPECT_EQ(GetItemIntValue(View(), kTagFeedingOption), 1);
}

TEST_F(Panels, ResolutionAndAutomaticResolution) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    // The resolution items carry the dpi as their tag. One choice writes both axes and switches
    // automatic resolution off.
    Choose(kTagResolution, 200);
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_XRESOLUTION), 200);
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_YRESOLUTION), 200);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_AUTORESOLUTION), 0);
    // At 200 dpi the smallest crop is 64 pixels: 384 units.
    EXPECT_EQ(c.previewFrame()->minCropSize(), QSizeF(384, 384));
    // Automatic is stored as its own flag together with a fixed 300 dpi.
    Choose(kTagResolution, kResolutionAuto);
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_XRESOLUTION), 300);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_AUTORESOLUTION), 1);
    // While the flag is on, a different stored resolution does not win: reading the pool keeps the
    // automatic item and puts 600 back to 300.
    SetCapFloatValue(Pool(), ICAP_XRESOLUTION, 600);
    c.basicSettings().updateResolutionControls();
    EXPECT_EQ(GetMenuItemIntValue(View(), kTagResolution), kResolutionAuto);
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_XRESOLUTION), 300);
}

TEST_F(Panels, PaperSizesSetTheScanAreaAndDetectionUsesThePhysicalSize) {
    // Sizes are in 1/1200 inch, so Card is about 3.3 x 2.1 inches and Banner over 833 inches wide.
    // Banner therefore stands in the list but cannot be chosen.
    auto mine = qx::foundation::makeArray({
        qx::foundation::makeDictionary({{"Name", "Card"}, {"Width", 4000.0}, {"Height", 2500.0}}),
        qx::foundation::makeDictionary({{"Name", "Banner"}, {"Width", 1e6}, {"Height", 2500.0}}),
    });
    ComKelvarDevicesQxT72QXUIController& c = Window(true, mine);
    QComboBox* paper = Popup(kTagPaperSize);
    ASSERT_NE(paper, nullptr);
    // Automatic, the ten papers by title, the largest size, the two custom
    // papers, a separator and the custom-size item.
    EXPECT_EQ(paper->count(), 16);
    EXPECT_EQ(paper->itemText(1), "A4");
    const int banner = PopupIndexOfTitle(paper, "Banner");
    ASSERT_GE(banner, 0);
    EXPECT_FALSE(IsPopupItemEnabled(paper, banner)); // wider than the scanner
    EXPECT_TRUE(IsPopupItemEnabled(paper, PopupIndexOfTitle(paper, "Card")));

    // 210 x 297 mm at 1200 units per inch: 210 * 1200 / 25.4 = 9921 and 297 * 1200 / 25.4 = 14031,
    // without the fractions.
    Choose(kTagPaperSize, 0); // A4
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE), 0);
    EXPECT_EQ(PoolArea(), QRectF(0, 0, 9921, 14031));
    EXPECT_EQ(c.previewFrame()->baseSize(), QSizeF(9921, 14031));

    // Detection has no size of its own before the scan, so the area opens up to the whole physical
    // page.
    Choose(kTagPaperSize, kPaperDetect);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE), -2);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DETECTPAGESIZE), 1);
    EXPECT_EQ(GetCapName(Pool(), custom::CCAP_KDIM_CUSTOMPAGESIZENAME), "");
    EXPECT_EQ(PoolArea(), QRectF(QPointF(), Physical()));

    paper->setCurrentIndex(PopupIndexOfTitle(paper, "Card"));
    emit paper->activated(paper->currentIndex());
    // Custom papers and detection share the paper size -2. What separates them is the detection
    // flag and the custom paper's name, so the three settings have to change together.
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE), -2);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DETECTPAGESIZE), 0);
    EXPECT_EQ(GetCapName(Pool(), custom::CCAP_KDIM_CUSTOMPAGESIZENAME), "Card");
    EXPECT_EQ(PoolArea(), QRectF(0, 0, 4000, 2500));

    // A stored paper the scanner cannot take falls back to the default paper.
    SetCapName(Pool(), custom::CCAP_KDIM_CUSTOMPAGESIZENAME, "Banner");
    // Banner's item exists but is disabled. Updating from the pool must move both the pop-up and
    // the stored paper size away from the custom paper.
    c.basicSettings().updatePaperSizeControls();
    EXPECT_NE(GetMenuItemIntValue(View(), kTagPaperSize), kPaperCustom);
    EXPECT_NE(GetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE), -2);
}

// First the two conversion functions by themselves, then the same turn through the window. The
// pool keeps the area on the unturned page while the crop rectangle lies on the page as shown.
TEST_F(Panels, TheAreaTurnsWithThePageAndComesBackExactly) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    AllowCustomArea();
    SetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE, kPaperMaxSize);
    Reinit();
    // The page of 10200 x 14400, turned a quarter: shown 14400 x 10200.
    const QSizeF paper(10200, 14400);
    // Orientation 2 traced: the new x is the shown width less the area's bottom edge, 14400 - (200
    // + 4000) = 10200. The new y is the old x, 100, and width and height change places.
    EXPECT_EQ(CropFromArea(QRectF(100, 200, 3000, 4000), paper.transposed(), 2),
              QRectF(10200, 100, 4000, 3000));
    // Orientations 2 and 4 lie on their side and need the transposed page as base. The comparison
    // is exact, so repeated conversion cannot make an area drift.
    for (int orientation : {1, 2, 3, 4}) {
        const QSizeF base = orientation % 2 == 0 ? paper.transposed() : paper;
        const QRectF area(100, 200, 3000, 4000);
        EXPECT_EQ(AreaFromCrop(CropFromArea(area, base, orientation), base, orientation), area)
            << orientation;
    }
    // Only 1 to 4 are orientations; any other number gives no area instead of a wrong one.
    EXPECT_FALSE(AreaFromCrop(QRectF(1, 2, 3, 4), paper, 7).has_value());

    // Through the window: the pool's area shown turned, and written back.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_DATAORIENTATION, 2);
    // The preview takes on the new orientation here, so its base size may be read only after this
    // call.
    c.areaSelection().resetScanArea();
    const QSizeF shown = c.previewFrame()->baseSize();
    EXPECT_EQ(shown, Physical().transposed());
    SetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_X, 100);
    SetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_Y, 200);
    SetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_WIDTH, 3000);
    SetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_HEIGHT, 4000);
    // Pool to preview. The expected x is the shown width less 200 + 4000, the same turn as
    // calculated above.
    c.areaSelection().syncScanArea();
    EXPECT_EQ(c.previewFrame()->cropRect(), QRectF(shown.width() - 4200, 100, 4000, 3000));
    c.areaSelection().syncAreaSelectionUI();
    ASSERT_TRUE(c.previewFrame()->isMouseTrackerEnabled());
    // The stored x is spoilt on purpose: 100 can come back only if decideScanArea() converts the
    // crop rectangle and writes it to the pool.
    SetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_X, 0);
    c.areaSelection().decideScanArea(false);
    EXPECT_EQ(PoolArea(), QRectF(100, 200, 3000, 4000));

    // An area reaching outside the page becomes the whole page.
    SetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_X, shown.height() - 100);
    // The shown height is the width of the unturned page. An x of 100 units before its edge with a
    // width of 3000 reaches 2900 units too far.
    c.areaSelection().syncScanArea();
    EXPECT_EQ(c.previewFrame()->cropRect(), QRectF(QPointF(), shown));
    // So does an area never set, which reads as empty.
    for (uint16_t id : {custom::CCAP_KDIM_SCANAREA_X, custom::CCAP_KDIM_SCANAREA_WIDTH})
        SetCapFloatValue(Pool(), id, 0);
    // A small crop is set first, so that the whole page seen afterwards is the work of the sync
    // and not left over from the step before.
    c.previewFrame()->setCropRect(QRectF(0, 0, 500, 500));
    c.areaSelection().syncScanArea();
    EXPECT_EQ(c.previewFrame()->cropRect(), QRectF(QPointF(), shown));
}

TEST_F(Panels, TheSizeFieldsFollowTheUnitAndNeverShowFewerThan64Pixels) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    AllowCustomArea();
    SetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE, 0);
    // At 200 dpi a pixel is 1200 / 200 = 6 units, so the minimum of 64 pixels is 384 units. The
    // crop of 100 units set below would be less than 17 pixels.
    SetCapFloatValue(Pool(), ICAP_XRESOLUTION, 200);
    Reinit();
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c.previewFrame();

    SetUnit(kUnitPixels);
    c.areaSelection().syncAreaSelectionUI();
    preview->setCropRect(QRectF(0, 0, 100, 100)); // raised to 384 units
    EXPECT_EQ(preview->cropRect().size(), QSizeF(384, 384));
    EXPECT_EQ(FieldText(kTagScanWidth), "64");
    // The formatter keeps to the minimum by itself, even for a length that did not pass through
    // the preview.
    EXPECT_EQ(FormatLength(100, kUnitPixels, 200), "64");
    EXPECT_EQ(GetItemString(c.mainWindow(), kTagWidthUnitLabel), "");

    SetUnit(kUnitMillimetres);
    c.areaSelection().syncAreaSelectionUI();
    EXPECT_EQ(GetItemString(c.mainWindow(), kTagWidthUnitLabel), "mm");
    auto* width = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(c.mainWindow(), kTagScanWidth));
    ASSERT_NE(width, nullptr);
    width->setText("50");
    // Putting text in the field by code does not count as finished typing, so the handler is
    // called directly. 50 mm come to 50 * 1200 / 25.4 = 2362.2 units, rounded to 2362.
    c.areaSelection().changeScanSize(width);
    EXPECT_EQ(preview->cropRect().width(), std::round(50 * 1200 / 25.4));

    // Retyping the number shown only reformats it.
    SetUnit(kUnitInches);
    // 2400 units are 2 inches. Setting the crop rectangle refills the fields by itself, already in
    // the new unit.
    preview->setCropRect(QRectF(0, 0, 2400, 2400));
    EXPECT_EQ(FieldText(kTagScanWidth), "2.00");
    width->setText("2");
    // "2" and "2.00" are the same length, so the crop must not be touched; converting the
    // displayed text again could shift it by the rounding.
    c.areaSelection().changeScanSize(width);
    EXPECT_EQ(FieldText(kTagScanWidth), "2.00");
    EXPECT_EQ(preview->cropRect(), QRectF(0, 0, 2400, 2400));
    width->setText("3");
    // Takes over a number that is still only typed in the field: 3 inches * 1200 = 3600 units.
    c.areaSelection().refrectScanAreaControls();
    EXPECT_EQ(preview->cropRect().width(), 3600);
}

// The custom area switch and the area itself are separate settings. Deskew overrules the switch
// without clearing it, but the selected area is lost.
TEST_F(Panels, DeskewKeepsTheCustomSwitchButResetsTheAreaAndDisablesIt) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    AllowCustomArea();
    SetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE, 0);
    Reinit();
    ASSERT_EQ(GetItemIntValue(View(), kTagCustomArea), 1);
    c.previewFrame()->setCropRect(QRectF(1000, 1000, 3000, 3000));
    // Writes the crop to the pool. Without a real selection stored, the reset checked below would
    // prove nothing.
    c.areaSelection().decideScanArea(false);
    ASSERT_EQ(PoolArea(), QRectF(1000, 1000, 3000, 3000));

    // AllowCustomArea() left deskew off, so this click turns it on. The area falls back to the
    // full A4 page.
    Click(View(), kTagDeskew);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW), 1);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDIM_CUSTOM_SCANAREA), 1);
    EXPECT_EQ(PoolArea(), QRectF(0, 0, 9921, 14031));
    EXPECT_FALSE(qx::ui::itemInViewFromTag(View(), kTagCustomArea)->isEnabled());
    EXPECT_FALSE(c.previewFrame()->isMouseTrackerEnabled());

    // The switch off while the area is allowed again gives the whole paper too.
    Click(View(), kTagDeskew);
    // The second deskew click has to come first: it enables the custom area switch again, and a
    // click on a disabled switch would change nothing.
    Click(View(), kTagCustomArea);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDIM_CUSTOM_SCANAREA), 0);
    EXPECT_FALSE(c.previewFrame()->isMouseTrackerEnabled());
}

TEST_F(Panels, ZoomGoesInEvenStepsAndHandModeEndsAtOne) {
    // The steps are 1, 2, 4, 6, 8, and both ends hold their value. Values in between go to a
    // neighbouring step: 7.9 zooms in to 8, and 3.5 with a tag that is neither zoom button drops
    // to 2.
    const struct {
        float zoom;
        int tag;
        float next;
    } steps[] = {{1, kTagZoomIn, 2},  {2, kTagZoomIn, 4},  {4, kTagZoomIn, 6},  {6, kTagZoomIn, 8},
                 {8, kTagZoomIn, 8},  {8, kTagZoomOut, 6}, {6, kTagZoomOut, 4}, {4, kTagZoomOut, 2},
                 {2, kTagZoomOut, 1}, {1, kTagZoomOut, 1}, {3.5, 0, 2},         {7.9, kTagZoomIn, 8}};
    for (const auto& s : steps)
        EXPECT_EQ(NextPreviewZoom(s.zoom, s.tag), s.next) << s.zoom << " " << s.tag;

    ComKelvarDevicesQxT72QXUIController& c = Window();
    Kdi::Rasto::CImg image;
    ASSERT_TRUE(image.createImg(400, 300, 8, 1, 0, 100, 100));
    c.setScanImage(image, 100, false);
    // The zoom and hand mode controls are looked up in the main window, not in the current view.
    QWidget* window = c.mainWindow();
    EXPECT_FALSE(qx::ui::itemInViewFromTag(window, kTagZoomOut)->isEnabled());
    Click(window, kTagZoomIn);
    EXPECT_EQ(c.previewFrame()->zoomRatio(), 2);
    EXPECT_TRUE(c.previewFrame()->dragImageMode()); // a waiting image at zoom 2 is dragged
    EXPECT_TRUE(qx::ui::itemInViewFromTag(window, kTagHandMode)->isEnabled());
    // Back at zoom 1 the whole image fits, so dragging ends by itself and hand mode can no longer
    // be chosen.
    Click(window, kTagZoomOut);
    EXPECT_EQ(c.previewFrame()->zoomRatio(), 1);
    EXPECT_FALSE(c.previewFrame()->dragImageMode());
    EXPECT_FALSE(qx::ui::itemInViewFromTag(window, kTagHandMode)->isEnabled());
}

// Prescan and page type detection exclude each other. Switching prescan on while detection is
// chosen asks first; a refusal leaves everything as it was, and consent replaces detection with
// colour.
TEST_F(Panels, PrescanWithDetectionAsksFirstAndEndsOnColour) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    SetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN, 0);
    c.basicSettings().buildColorModeControls();
    Choose(kTagColorMode, kColorDetect);
    int asked = 0;
    // The loop value is at once the reply, the expected state of the check box and the expected
    // pool setting. One question is asked per click, so the count is 1 after the refusal and 2
    // after the consent.
    for (int answer : {0, 1}) {
        c.prescan().setDetectWarningAlert([&] {
            ++asked;
            return answer;
        });
        Click(View(), kTagPrescanCheck);
        EXPECT_EQ(asked, answer + 1);
        EXPECT_EQ(GetItemIntValue(View(), kTagPrescanCheck), answer);
        EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN), answer);
    }
    // Consent removes the detection item altogether. The pop-up must then land on colour, and the
    // pool must follow it, with the detection flag cleared.
    EXPECT_FALSE(GetMenuItemWithTag(View(), kTagColorMode, kColorDetect).has_value());
    EXPECT_EQ(GetMenuItemIntValue(View(), kTagColorMode), kColorColor);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DETECTPAGETYPE), 0);
    EXPECT_EQ(GetCapUIntValue(Pool(), ICAP_PIXELTYPE), TWPT_RGB);
    // Off again: detection is offered again, no question asked.
    Click(View(), kTagPrescanCheck);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(GetMenuItemWithTag(View(), kTagColorMode, kColorDetect).has_value());
}

TEST_F(Panels, APositioningImageKeepsTheAreaEditableAndNoImageShowsTheEmptyArea) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    AllowCustomArea();
    SetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE, 0);
    Reinit();
    Kdi::Rasto::CImg image;
    // The A4 page at 100 dpi: 9921 * 100 / 1200 is about 827 and 14031 * 100 / 1200 about 1169
    // pixels.
    ASSERT_TRUE(image.createImg(827, 1169, 8, 1, 0, 100, 100));
    c.setScanImage(image, 100, true);
    EXPECT_FALSE(c.hasScanImage());
    c.basicSettings().syncBasicSettingUI();
    c.areaSelection().syncAreaSelectionUI();
    EXPECT_TRUE(qx::ui::itemInViewFromTag(View(), kTagColorMode)->isEnabled());
    EXPECT_TRUE(c.previewFrame()->isMouseTrackerEnabled());
    EXPECT_FALSE(c.previewFrame()->previewImage().isNull());
    // The image is at 100 dpi, but the preview keeps counting in 1200 units per inch, so crop
    // rectangles retain their meaning when an image arrives.
    EXPECT_EQ(c.previewFrame()->baseResolution(), 1200);
    EXPECT_EQ(c.previewFrame()->baseSize(), QSizeF(9921, 14031));

    // A zoom other than 1 is needed to see that taking the image away resets it.
    c.previewFrame()->setZoomRatio(4);
    // A null image clears the preview: the base size comes from the scan area in the pool again,
    // and the message for an empty preview appears.
    c.prescan().setScanImage(QImage(), 0, false);
    EXPECT_EQ(c.previewFrame()->zoomRatio(), 1);
    EXPECT_TRUE(c.previewFrame()->previewImage().isNull());
    EXPECT_EQ(c.previewFrame()->baseSize(), QSizeF(PoolArea().size()));
    EXPECT_EQ(c.previewFrame()->informationMessage(),
              QString::fromStdString(qxds::LocalizedString("Advance EmptyPreview Info")));
}

TEST_F(Panels, HidingThePreviewKeepsTheRightEdgeAndShowingRestoresIt) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    c.prescan().showPreviewArea(true, false);
    QWidget* window = c.mainWindow();
    window->setGeometry(100, 100, 1000, 700);
    // Taken with the preview shown, after the window has been given its geometry; the last check
    // expects exactly this rectangle back.
    const QRect before = window->geometry();
    // The window gets narrower from the left, so the controls at its right do not move on the
    // screen.
    c.prescan().showPreviewArea(false, false);
    EXPECT_EQ(window->geometry().right(), before.right());
    EXPECT_LT(window->width(), before.width());
    c.prescan().showPreviewArea(true, false);
    EXPECT_EQ(window->geometry(), before);
}

TEST_F(Panels, ThePageTypeSheetOpensFromTheColourModeAndWritesOnlyOnOk) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    SetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN, 0);
    c.basicSettings().buildColorModeControls();
    // The sheet's controls are filled from the pool when it opens, so these values have to be
    // stored before detection is chosen.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_DETECTPAGETYPE_THRESHOLD, 3);
    SetCapSIntValue(Pool(), custom::CCAP_KDI_TEXTENHANCE_BRIGHTNESS, 90);
    // Choosing detection opens the sheet without blocking, which lets the test go on and operate
    // it.
    Choose(kTagColorMode, kColorDetect);
    QDialog* sheet = c.basicSettings().sheets().detectPageTypePanel();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(GetItemIntValue(sheet, kTagDetectThreshold), 3);
    EXPECT_EQ(GetItemIntValue(sheet, 167), 3); // both controls of the pair
    EXPECT_EQ(GetItemIntValue(sheet, 164), 90);

    // Enabling by detection mode m and black-and-white mode b.
    const struct {
        int m, b;
        bool bw, text, gray;
    } cases[] = {{0, 0, true, false, true},
                 {1, 2, false, false, false},
                 {2, 2, true, true, false},
                 {3, 1, true, false, true},
                 {0, 2, true, true, true}};
    for (const auto& k : cases) {
        SetItemIntValue(sheet, kTagDetectMode, k.m);
        SetItemIntValue(sheet, kTagDetectBWMode, k.b);
        // The values are set by code, so the enabling is brought up to date by an explicit call.
        c.basicSettings().sheets().changeDetectPageTypePanelControls();
        const auto on = [sheet](int tag) { return qx::ui::itemInViewFromTag(sheet, tag)->isEnabled(); };
        EXPECT_EQ(on(kTagDetectBWMode), k.bw) << k.m << k.b;
        for (int tag : {163, 165, 205, 206, 215, 216})
            EXPECT_EQ(on(tag), k.text) << k.m << k.b << " " << tag;
        for (int tag : {500, 501})
            EXPECT_EQ(on(tag), k.gray) << k.m << k.b << " " << tag;
    }

    SetItemIntValue(sheet, kTagDetectThreshold, 1);
    // Changes live only in the sheet until it closes. The code given to done() decides, and after
    // Cancel the pool still has 3.
    sheet->done(kTagSheetCancel);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DETECTPAGETYPE_THRESHOLD), 3);
    // Opened again for the other outcome; this time the same edit has to reach the pool, along
    // with the mode and the text brightness.
    c.basicSettings().sheets().showDetectPageTypePanel();
    SetItemIntValue(sheet, kTagDetectThreshold, 1);
    SetItemIntValue(sheet, kTagDetectMode, 3);
    SetItemIntValue(sheet, kTagTextBrightness, 200);
    sheet->done(kTagSheetOk);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DETECTPAGETYPE_THRESHOLD), 1);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DETECTPAGETYPE_MODE), 3);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_TEXTENHANCE_BRIGHTNESS), 200);
}

TEST_F(Panels, TheBlankPageSheetFollowsTheSkipItemOfTheAdvancedMode) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    // The skip item is at position 2 only while the scan side pop-up has its four items, and
    // single-page feeding would leave just one.
    ChooseIndex(kTagFeedingOption, 0);
    // Stored before the sheet opens, so that 12 in its field shows it was read from the pool.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_BLANKSKIPSLICE3, 12);
    ChooseIndex(kTagScanSide, 2);
    QDialog* sheet = c.basicSettings().sheets().blankSkipPanel();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(GetItemIntValue(sheet, 171), 12);
    SetItemIntValue(sheet, kTagBlankLevel, 20);
    sheet->done(kTagSheetOk);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_BLANKSKIPSLICE3), 20);
    // The other sides open nothing.
    ChooseIndex(kTagScanSide, 1);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(Panels, ADefaultPaperTheMenuCannotShowFallsBackToTheLargestSize) {
    // A host that hands the window no paper lists: the default paper has no
    // item, which must not send the pop-up round for ever.
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    // Paper 0 is the default, yet this window has no item for it. The fallback has to end at an
    // item that exists, the largest size, and change pool, pop-up and scan area together.
    SetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE, 0);
    c.basicSettings().buildPaperSizeControls();
    c.basicSettings().updatePaperSizeControls();
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE), kPaperMaxSize);
    EXPECT_EQ(GetMenuItemIntValue(c.currentView(), kTagPaperSize), kPaperMaxSize);
    EXPECT_EQ(PoolArea(), QRectF(QPointF(), Physical()));
}

// The whole road on the simulated scanner: the source opens its window, a
// positioning prescan of the sheet fills the preview, an area dragged on it
// is scanned at 200 dpi and the page has the area's size.
TEST_F(Panels, APrescanFillsThePreviewAndTheSelectedAreaIsWhatIsScanned) {
    TW_USERINTERFACE ui{1, 0, nullptr};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    // The source creates and keeps this controller; the test only borrows the pointer, and storing
    // it in `sourceWindow` makes the fixture's helpers act on this window.
    auto* c = dynamic_cast<ComKelvarDevicesQxT72QXUIController*>(Source()->UIController());
    ASSERT_NE(c, nullptr);
    sourceWindow = c;
    // The mode change goes ahead as if the reset alert agreed.
    c->setResetSettingsAlert([] { return 1; });
    c->settingModeTab()->setCurrentIndex(1);
    ASSERT_FALSE(c->isSimpleMode());
    QWidget* view = c->currentView();
    // Each of these would either rule out the custom area or change the size or resolution of the
    // scanned page, and the page could no longer be calculated from the selection.
    for (uint16_t id :
         {custom::CCAP_KDI_DESKEW, custom::CCAP_KDI_DETECTPAGESIZE, custom::CCAP_KDI_RECOGNIZE_DIRECTION,
          custom::CCAP_KDI_FOLDLARGESIZE, custom::CCAP_KDI_MARGINLENGTH, custom::CCAP_KDI_AUTORESOLUTION})
        SetCapSIntValue(Pool(), id, 0);
    SetCapSIntValue(Pool(), custom::CCAP_KDIM_PAPERSIZE, 0); // A4
    SetCapSIntValue(Pool(), custom::CCAP_KDIM_CUSTOM_SCANAREA, 0);
    SetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN, 0);
    // Gray gives one byte per pixel, which the strip size and the row count at the end rely on.
    SetCapUIntValue(Pool(), ICAP_PIXELTYPE, TWPT_GRAY);
    c->basicSettings().initBasicSettingUI();
    c->areaSelection().initAreaSelectionUI();
    c->prescan().initPrescanUI();
    // Chosen to differ from the 100 dpi of the prescan, so that the check after the prescan can
    // tell whether the setting was put back.
    Choose(kTagResolution, 200);
    Click(view, kTagCustomArea);
    ASSERT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDIM_CUSTOM_SCANAREA), 1);
    ComKelvarDevicesQxT72QXPreviewFrame* preview = c->previewFrame();
    ASSERT_TRUE(preview->isMouseTrackerEnabled());
    QWidget* prescanButton = qx::ui::itemInViewFromTag(c->mainWindow(), kTagPositioningPrescan);
    ASSERT_NE(prescanButton, nullptr);
    EXPECT_TRUE(prescanButton->isEnabled());

    // The prescan has finished by the time the click returns, so its image can be checked at once.
    Click(c->mainWindow(), kTagPositioningPrescan);
    const QImage& shown = preview->previewImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_FALSE(c->hasScanImage()); // a positioning image: the area stays editable
    EXPECT_TRUE(preview->isMouseTrackerEnabled());
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_XRESOLUTION), 200); // put back after the prescan
    // About the A4 page at 100 dpi, with the sheet's strokes on it.
    EXPECT_NEAR(shown.width(), 9921 * 100 / 1200, 9921 * 100 / 1200 / 50);
    // Looks at every fourth pixel in both directions, one in sixteen. More than 20 dark ones rule
    // out a preview of the right size that is blank.
    int dark = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4)
            dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 20);

    // Drag the frame's top-left handle in, as a user would.
    preview->setCropRect(QRectF(0, 0, 7200, 9000));
    // The crop frame in widget coordinates, needed for the mouse events. It has to be read after
    // the crop was set, because it follows from it.
    const QRectF bounds = preview->cropBounds();
    QTest::mousePress(preview, Qt::LeftButton, {}, bounds.topLeft().toPoint());
    // Converts the target of 1200 and 1800 units to widget pixels: a sixth of the frame's width
    // and a fifth of its height.
    const QPoint to =
        QPointF(bounds.x() + bounds.width() * 1200 / 7200, bounds.y() + bounds.height() * 1800 / 9000)
            .toPoint();
    QTest::mouseMove(preview, to);
    QTest::mouseRelease(preview, Qt::LeftButton, {}, to);
    const QRectF selected = preview->cropRect();
    // Mouse positions are whole pixels, and each covers several units, so 60 units (1/20 inch) of
    // deviation are allowed.
    EXPECT_NEAR(selected.x(), 1200, 60);
    EXPECT_NEAR(selected.y(), 1800, 60);

    // Emptied so that exactly one MSG_XFERREADY, the one from this scan, is expected below.
    Callbacks().clear();
    Click(view, kTagAdvancedScanButton);
    ASSERT_EQ(Callbacks(), std::vector<TW_UINT16>{MSG_XFERREADY});
    // Pressing the scan button stores the area. It is compared exactly, since the deviation
    // allowed for the mouse is already contained in `selected`.
    EXPECT_EQ(PoolArea(), selected);
    TW_IMAGEINFO info{};
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    const uint32_t width = static_cast<uint32_t>(info.ImageWidth);
    // Room for 64 rows of gray pixels. The product is formed in size_t so that it is not limited
    // to 32 bits.
    std::vector<uint8_t> strip(size_t{width} * 64);
    size_t bytes = 0;
    TW_UINT16 rc;
    // TWRC_SUCCESS means more strips follow, while the last one comes with TWRC_XFERDONE. That
    // strip carries data too, so the bytes are added before the return code is tested.
    do {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
        rc = Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        bytes += xfer.BytesWritten;
    } while (rc == TWRC_SUCCESS);
    ASSERT_EQ(rc, TWRC_XFERDONE);
    // One byte per pixel makes the total divided by the width the number of rows received.
    const double rows = static_cast<double>(bytes) / width;
    // The drag leaves about 6000 x 7200 units, which at 200 dpi is about 1000 x 1200 pixels. One
    // percent of deviation is allowed in each direction.
    const double wantWidth = selected.width() * 200 / 1200, wantRows = selected.height() * 200 / 1200;
    EXPECT_NEAR(width, wantWidth, wantWidth / 100);
    EXPECT_NEAR(rows, wantRows, wantRows / 100);

    TW_PENDINGXFERS pending{};
    // The session is wound back in the order TWAIN requires: end the finished transfer, drop any
    // still pending, and only then disable the source.
    Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    TW_USERINTERFACE off{};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off), TWRC_SUCCESS);
}

} // namespace
} // namespace qxds::test
