// Brightness and contrast of both views, the gamma palette, the user's
// gammas, and the preview that follows a tone change a second later.
#include "PaletteFixture.h"
#include "PaletteKit.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "frame/Img.h"
#include "ui/RunLoopBridge.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>

namespace qxds::test {
namespace {

using namespace qxds::ui;
using namespace qxds::ui::kit;

// Covers the path of a tone setting from a slider or the curve editor through the capability pool
// to the filtered preview. The Tone tests set a control, call the matching change handler and read
// the pool, or write the pool and call a sync or update method to see the controls follow. User
// gammas go through a panel opened from the entry with data -1 of pop-up 240 and are kept in the
// stored UserGammaDatas list. The PreviewRefresh tests put the run loop on a manual clock, so the
// delay before filtering is stepped through and not waited for.
class Tone : public PaletteSource {};

// Gives the window a 64 by 48 preview with 1 or 3 samples a pixel. A failed ASSERT in here ends
// only this helper, not the test that called it.
void GiveImage(ComKelvarDevicesQxT72QXUIController& c, int samples) {
    Kdi::Rasto::CImg image;
    ASSERT_TRUE(image.createImg(64, 48, 8, samples, 0, 100, 100));
    Kdi::tagIMAGEINFO* rec = image;
    // Covers whole lines of lSync bytes, padding included. The changing values make a tone change
    // visible in the filtered picture.
    for (int32_t i = 0; i < rec->lSync * rec->lHeight; ++i)
        rec->pImg[i] = static_cast<uint8_t>(i * 7);
    c.setScanImage(image, 100, false);
}

TEST_F(Tone, SliderPositionsOfTheRanges) {
    Window();
    const float bright = GetCapStepSize(P(), ICAP_BRIGHTNESS);
    const float contrast = GetCapStepSize(P(), ICAP_CONTRAST);
    EXPECT_EQ(tone::SliderPosition(0.0f, bright), 128);
    // Brightness has 255 positions around 128, so a step is 1000 / 127, about 7.87. Contrast has 7
    // around 4, with a step of 1000 / 3. Both ends must land exactly on -1000 and 1000.
    EXPECT_EQ(tone::SliderValue(1, bright), -1000.0f);
    EXPECT_EQ(tone::SliderValue(255, bright), 1000.0f);
    EXPECT_EQ(tone::SliderValue(128, bright), 0.0f);
    EXPECT_EQ(tone::SliderPosition(0.0f, contrast), 4);
    EXPECT_EQ(tone::SliderValue(1, contrast), -1000.0f);
    EXPECT_EQ(tone::SliderValue(7, contrast), 1000.0f);
    // Every position comes back from the value it writes.
    for (int position = 1; position <= 255; ++position)
        EXPECT_EQ(tone::SliderPosition(tone::SliderValue(position, bright), bright), position) << position;
}

TEST_F(Tone, TextEnhancementUsesItsOwnValuesAndTheWideContrastSlider) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    // Text enhancement matters for bi-level pages, so the pixel type is set along with it.
    SetCapSIntValue(P(), ICAP_PIXELTYPE, 0);
    SetCapSIntValue(P(), custom::CCAP_KDI_TEXTENHANCE, 1);
    palettes->syncToneSettingUI();
    auto* slider = qobject_cast<QSlider*>(qx::ui::itemInViewFromTag(c.currentView(), 212));
    EXPECT_EQ(slider->maximum(), 255);
    const float contrast = F(ICAP_CONTRAST);
    // setValue sends valueChanged, so the window's own connection does the writing here and no
    // handler is called. With text enhancement on, the position is stored as it is, 200, and not
    // converted to the range from -1000 to 1000.
    slider->setValue(200);
    EXPECT_EQ(S(custom::CCAP_KDI_TEXTENHANCE_CONTRAST), 200);
    EXPECT_EQ(F(ICAP_CONTRAST), contrast);

    SetCapSIntValue(P(), custom::CCAP_KDI_TEXTENHANCE, 0);
    palettes->syncToneSettingUI();
    // The same slider returns to its 7 positions once text enhancement is off.
    EXPECT_EQ(slider->maximum(), 7);
}

TEST_F(Tone, TheSimpleViewSetsBothSidesAndNudgesByItsStepper) {
    ComKelvarDevicesQxT72QXUIController& c = Window(false);
    ASSERT_TRUE(c.isSimpleMode());
    QWidget* view = c.simpleModeView();
    // Without a preview there is nothing to judge the tone by.
    EXPECT_FALSE(qx::ui::itemInViewFromTag(view, 202)->isEnabled());
    const float step = GetCapStepSize(P(), ICAP_BRIGHTNESS);
    Put(view, 202, 140);
    palettes->changeBrightnessControls(202);
    // The simple view has one slider for both sides, so the front value and its back copy must
    // agree: position 140 gives 12 steps, about 94.5, in both.
    EXPECT_EQ(F(ICAP_BRIGHTNESS), tone::SliderValue(140, step));
    EXPECT_EQ(F(ICAP_BRIGHTNESS | 0x8800), tone::SliderValue(140, step));
    // The stepper holds a difference, not a value: 1 moves the slider from 140 to 141. It then
    // returns to 0, so that the next press counts as a fresh step.
    Put(view, 203, 1);
    palettes->changeBrightnessControls(203);
    EXPECT_EQ(GetItemIntValue(view, 202), 141);
    EXPECT_EQ(GetItemIntValue(view, 203), 0);
    EXPECT_EQ(GetItemString(view, 204), "141");
}

TEST_F(Tone, APreviewOffersOnlyTheChannelsItHas) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    auto* channels = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(palettes->gammaPalette(), 246));
    // Without a preview, all eight channel choices are offered.
    EXPECT_EQ(channels->count(), 8);
    SetCapSIntValue(P(), ICAP_PIXELTYPE, 2);
    GiveImage(c, 3);
    ASSERT_TRUE(c.hasScanImage());
    palettes->buildGammaControls();
    // An image with three samples leaves the three colours, numbered 1 to 3. The count is asserted
    // first because the loop reads exactly these rows.
    ASSERT_EQ(channels->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(channels->itemData(i).toInt(), i + 1);
}

TEST_F(Tone, EditingTheGammaTurnsTheModeToCustom) {
    Window();
    QWidget* p = palettes->gammaPalette();
    SetCapSIntValue(P(), custom::CCAP_KDIM_GAMMAMODE, 0);
    palettes->updateGammaControls();
    // The slider counts tenths, so 22 stands for a gamma of 2.2.
    Put(p, 244, 22);
    palettes->changeGammaControls(244);
    EXPECT_EQ(S(custom::CCAP_KDIM_GAMMAMODE), 1);
    EXPECT_FLOAT_EQ(F(custom::CCAP_KDIM_GRAYGAMMA), 2.2f);
    EXPECT_EQ(GetItemString(p, 245), "2.2");
    // The drawn curve of a channel becomes its bit of the method.
    kit::SetMatrixRow(p, 247, 1);
    palettes->changeGammaControls(247);
    // Bit 0 belongs to the channel now chosen.
    EXPECT_EQ(GetCapUIntValue(P(), custom::CCAP_KDIM_GAMMAMETHOD) & 1u, 1u);
}

TEST_F(Tone, UserGammasAreAddedOverwrittenAndDeletedInTheirPanel) {
    Window();
    QWidget* p = palettes->gammaPalette();
    // A gamma other than the straight one, so that the stored entry can be recognised later.
    SetCapFloatValue(P(), custom::CCAP_KDIM_GRAYGAMMA, 1.8f);
    palettes->updateGammaControls();
    // Returns an answer that adds one gamma under the given name. The name is copied into it
    // because the answer runs after this call is over.
    auto add = [](const QString& name) {
        return [name](QWidget* panel) {
            qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, 920))->setText(name);
            qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(panel, 921))->click();
            return 1;
        };
    };
    panelAnswers.push_back(add("Warm"));
    auto* mode = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(p, 240));
    mode->setCurrentIndex(mode->findData(-1));
    palettes->changeGammaControls(240);
    // Modes 0 and 1 are built in, so 2 is the first user gamma. Accepting the panel also puts the
    // added gamma in force.
    EXPECT_EQ(S(custom::CCAP_KDIM_GAMMAMODE), 2);
    EXPECT_EQ(mode->currentText(), "Warm");
    const qx::foundation::Value stored = kit::StoredValue("UserGammaDatas");
    ASSERT_TRUE(stored.isArray());
    ASSERT_EQ(stored.array()->size(), 1u);
    // The pool holds a float and the store a double, so 1.8 comes back only to about seven digits.
    EXPECT_NEAR(qx::foundation::lookup(stored.array()->at(0).dictionary(), "FrontGrayGamma").doubleValue(),
                1.8, 1e-6);

    // A reserved title is refused; an existing one needs OK, and Return says Cancel.
    panelAnswers.push_back([this](QWidget* panel) {
        auto* field = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, 920));
        auto* addButton = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(panel, 921));
        // The title of a built-in mode is refused with a plain notice, which takes the runner's
        // default answer.
        field->setText(kit::Text("Gamma Custom"));
        addButton->click();
        // Blanks around the name do not count, so this meets the existing "Warm" and brings up the
        // question about overwriting.
        field->setText("  Warm ");
        // Queued only after the first click. Any earlier, the notice about the reserved title
        // would have used it up.
        alertAnswers.push_back(2);
        addButton->click();
        return 2;
    });
    mode->setCurrentIndex(mode->findData(-1));
    palettes->changeGammaControls(240);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message,
              kit::Format("CustomGammaNotUsed Message", {kit::Text("Gamma Custom").toStdString()}));
    EXPECT_EQ(alerts[1].buttons.size(), 2);
    EXPECT_EQ(alerts[1].returnKey, 1);

    // Deleting the gamma in force leaves the custom curve shown.
    panelAnswers.push_back([](QWidget* panel) {
        auto* table = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(panel, 923));
        table->setCurrentRow(0);
        qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(panel, 922))->click();
        return 1;
    });
    mode->setCurrentIndex(mode->findData(-1));
    palettes->changeGammaControls(240);
    // The deleted gamma had been mode 2. The mode pop-up falls back to the custom entry and does
    // not point at a missing one.
    EXPECT_EQ(mode->currentData().toInt(), 1);
    Put(p, 244, 15);
    palettes->changeGammaControls(244);
    EXPECT_EQ(S(custom::CCAP_KDIM_GAMMAMODE), 1);
    // The list is stored as an empty array, not removed.
    EXPECT_EQ(kit::StoredValue("UserGammaDatas").array()->size(), 0u);
}

TEST_F(Tone, FiftyEntriesAndBlankNamesCannotBeAdded) {
    Window();
    // Entries with nothing but a name are enough to count towards the limit of 50.
    qx::foundation::ArrayRef list = qx::foundation::makeArray();
    for (int i = 0; i < 50; ++i)
        list->push_back(qx::foundation::Value(
            qx::foundation::makeDictionary({{"Name", qx::foundation::Value("G" + std::to_string(i))}})));
    kit::StoreValue("UserGammaDatas", qx::foundation::Value(list));
    bool fullDisabled = false, blankDisabled = false;
    QString firstName;
    panelAnswers.push_back([&](QWidget* panel) {
        firstName = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, 920))->text();
        fullDisabled = !qx::ui::itemInViewFromTag(panel, 921)->isEnabled();
        return 2;
    });
    auto* mode = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(palettes->gammaPalette(), 240));
    mode->setCurrentIndex(mode->findData(-1));
    palettes->changeGammaControls(240);
    EXPECT_TRUE(fullDisabled);
    // G0 to G49 leave the default name free, so it is proposed without a number.
    EXPECT_EQ(firstName, kit::Text("CustomGammaName"));

    // Now the single entry has taken the default name, so the field must propose it with "-2".
    kit::StoreValue(
        "UserGammaDatas",
        qx::foundation::Value(qx::foundation::makeArray({qx::foundation::Value(qx::foundation::makeDictionary(
            {{"Name", qx::foundation::Value(kit::Text("CustomGammaName").toStdString())}}))})));
    panelAnswers.push_back([&](QWidget* panel) {
        auto* field = qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(panel, 920));
        firstName = field->text();
        field->setText("   ");
        // setText does not send textEdited, so the signal that typing would cause is sent by hand.
        // Without it the button would not be looked at again.
        emit field->textEdited(field->text());
        blankDisabled = !qx::ui::itemInViewFromTag(panel, 921)->isEnabled();
        return 2;
    });
    mode->setCurrentIndex(mode->findData(-1));
    palettes->changeGammaControls(240);
    EXPECT_TRUE(blankDisabled);
    EXPECT_EQ(firstName, kit::Text("CustomGammaName") + "-2");
}

TEST_F(Tone, ABrokenStoredGammaIsLeftOutAndTheOthersStay) {
    Window();
    // A curve needs 256 bytes. Ten make the entry unreadable, while the entry with only a name is
    // still accepted.
    qx::foundation::Bytes shortCurve(10, 7);
    kit::StoreValue("UserGammaDatas",
                    qx::foundation::Value(qx::foundation::makeArray(
                        {qx::foundation::Value(qx::foundation::makeDictionary(
                             {{"Name", qx::foundation::Value("Broken")},
                              {"FrontGrayCurve", qx::foundation::Value::data(shortCurve)}})),
                         qx::foundation::Value(
                             qx::foundation::makeDictionary({{"Name", qx::foundation::Value("Fine")}}))})));
    QStringList shown;
    panelAnswers.push_back([&](QWidget* panel) {
        auto* table = qobject_cast<QListWidget*>(qx::ui::itemInViewFromTag(panel, 923));
        for (int i = 0; i < table->count(); ++i)
            shown << table->item(i)->text();
        // Accepting the panel writes the list again, so the count below also shows that the entry
        // left out was carried over.
        return 1;
    });
    auto* mode = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(palettes->gammaPalette(), 240));
    mode->setCurrentIndex(mode->findData(-1));
    palettes->changeGammaControls(240);
    EXPECT_EQ(shown, QStringList{"Fine"});
    // Still in the file for whoever can read it.
    EXPECT_EQ(kit::StoredValue("UserGammaDatas").array()->size(), 2u);
}

TEST_F(Tone, StrokesAndPicksOnTheCurveEditorReachThePalette) {
    Window();
    QWidget* p = palettes->gammaPalette();
    ComKelvarDevicesQxT72QXGammaView* view = palettes->gammaView();
    ASSERT_NE(view, nullptr);
    // The editor works while a curve is in force.
    SetCapSIntValue(P(), custom::CCAP_KDIM_GAMMAMODE, 1);
    palettes->updateGammaControls();
    palettes->syncToneSettingUI();
    // The palette is shown before the mouse events, which are aimed by the editor's width and
    // height.
    p->show();
    // Both points lie above the straight curve: a quarter of the way in, three
    // quarters of the way up, and further in at the same height.
    const QPoint left(view->width() / 4, view->height() / 4);
    const QPoint right(view->width() * 3 / 4, view->height() / 4);

    // A pick names the gamma through the point, on the slider's steps.
    QTest::mousePress(view, Qt::LeftButton, {}, left);
    QTest::mouseRelease(view, Qt::LeftButton, {}, left);
    const float picked = F(custom::CCAP_KDIM_GRAYGAMMA);
    // A curve y = x^(1/g) through x = 0.25 and y = 0.75 needs a g of about 4.8, so the picked
    // gamma must lie well above 1.
    EXPECT_GT(picked, 1.0f);
    // The gamma is stored in the slider's tenths, so the two cannot disagree after a pick.
    EXPECT_FLOAT_EQ(picked, static_cast<float>(GetItemIntValue(p, 244)) / 10.0f);

    // Another window's editor is not this palette's.
    ComKelvarDevicesQxT72QXGammaView other;
    // The notification centre is shared by all editors, so the palette must compare the view in
    // the message with its own. Had it accepted this one, the gamma would have become 3.0.
    qx::foundation::NotificationCenter::defaultCenter().post(
        kGammaViewCurveEditNotification, qx::foundation::Value(3.0),
        qx::foundation::makeDictionary(
            {{std::string(kGammaViewKey), qx::foundation::Value::pointer(&other)}}));
    EXPECT_FLOAT_EQ(F(custom::CCAP_KDIM_GRAYGAMMA), picked);

    // A stroke in the drawn method goes into the channel's curve.
    kit::SetMatrixRow(p, 247, 1);
    palettes->changeGammaControls(247);
    QTest::mousePress(view, Qt::LeftButton, {}, left);
    // The stroke stays at one height and crosses the middle of the editor, where the straight
    // curve would give 128.
    QTest::mouseMove(view, right);
    QTest::mouseRelease(view, Qt::LeftButton, {}, right);
    uint8_t curve[256] = {};
    GetCapStrValue(P(), custom::CCAP_KDIM_GRAYCURVE, curve);
    const int middle = 128;
    // Three quarters of the way up is about 191 of 255. The margin of 20 leaves room for the pixel
    // size of the editor while still ruling out the straight curve.
    EXPECT_GT(curve[middle], middle + 20);
    p->hide();
}

// Puts the main run loop on a clock that moves only when the test advances it. Timers then fire at
// exact moments, whatever the speed of the machine.
class PreviewRefresh : public PaletteSource {
protected:
    void SetUp() override {
        PaletteSource::SetUp();
        qx::foundation::RunLoop::main().setClock(clock);
    }
    // The order matters: the controller goes while the manual clock is still in place, and the
    // loop gets its steady clock back before this fixture's clock is destroyed.
    void TearDown() override {
        controller.reset();
        qx::foundation::RunLoop::main().setClock(qx::foundation::Clock::steady());
        PaletteSource::TearDown();
    }
    qx::foundation::ManualClock clock{100.0};
};

TEST_F(PreviewRefresh, ABurstOfChangesFiltersOnceASecondAfterTheLast) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    GiveImage(c, 1);
    // Giving the image starts a refresh of its own. It must be over before the count is taken as
    // the starting point.
    palettes->waitForPreview();
    const int before = palettes->previewRefreshCount();
    auto* bridge = qx::ui::RunLoopBridge::instance();
    // Five changes, half a second apart, last 2.5 seconds in all. Nothing is filtered meanwhile,
    // because each change starts the one-second wait again.
    for (int i = 0; i < 5; ++i) {
        Put(c.currentView(), 202, 100 + i * 10);
        palettes->changeBrightnessControls(202);
        clock.advance(0.5);
        // Advancing the clock does nothing by itself. The bridge has to be serviced for timers
        // that are due to fire.
        bridge->service();
    }
    EXPECT_EQ(palettes->previewRefreshCount(), before);
    // Half a second has already passed since the last change, so this brings the wait to 0.99
    // seconds, just short. The next 0.02 take it to 1.01 and fire it.
    clock.advance(0.49);
    bridge->service();
    EXPECT_EQ(palettes->previewRefreshCount(), before);
    clock.advance(0.02);
    bridge->service();
    EXPECT_EQ(palettes->previewRefreshCount(), before + 1);
    palettes->waitForPreview();
    EXPECT_FALSE(palettes->previewImage().isNull());
    // A further five seconds show that the timer fires once and does not repeat.
    clock.advance(5.0);
    bridge->service();
    EXPECT_EQ(palettes->previewRefreshCount(), before + 1);
}

TEST_F(PreviewRefresh, APositioningPrescanShowsUnfilteredAndNoImageShowsNothing) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    Kdi::Rasto::CImg image;
    ASSERT_TRUE(image.createImg(32, 16, 8, 1, 0, 100, 100));
    // The last argument marks a positioning prescan. Its picture is there at once in its own size,
    // and no filter is started.
    c.setScanImage(image, 100, true);
    EXPECT_EQ(palettes->previewImage().size(), QSize(32, 16));
    EXPECT_FALSE(palettes->previewRefreshRunning());
    c.destroyPreviewImage();
    // Asking for the filter without an image must clear the preview and not fail.
    palettes->applyImageFilter();
    EXPECT_TRUE(palettes->previewImage().isNull());
}

TEST_F(PreviewRefresh, TheFilteredPictureIsDrawnInTheFrameAtThePrescansSize) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    GiveImage(c, 1);
    palettes->waitForPreview();
    const QImage before = c.previewFrame()->previewImage();
    EXPECT_EQ(before.size(), QSize(64, 48));
    // Position 250 is far from the middle of 128, so the filtered pixels are sure to change.
    Put(c.currentView(), 202, 250);
    palettes->changeBrightnessControls(202);
    // Starts the filter directly. The manual clock is not advanced here, so the delayed refresh
    // would never come.
    palettes->applyImageFilter();
    palettes->waitForPreview();
    const QImage after = c.previewFrame()->previewImage();
    // The filter must not change the size, and the comparison below is then about the pixels
    // alone.
    ASSERT_EQ(after.size(), QSize(64, 48));
    EXPECT_NE(after, before);
}

TEST_F(PreviewRefresh, APictureStillBeingFilteredWhenThePrescanGoesStaysAway) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    GiveImage(c, 1);
    // The test depends on a filter still being at work. With none running, there would be no late
    // picture to reject.
    ASSERT_TRUE(palettes->previewRefreshRunning());
    c.destroyPreviewImage();
    // Waiting after the prescan is gone gives the late result its chance to arrive. Neither the
    // frame nor the palettes may take it.
    palettes->waitForPreview();
    EXPECT_TRUE(c.previewFrame()->previewImage().isNull());
    EXPECT_TRUE(palettes->previewImage().isNull());
}

} // namespace
} // namespace qxds::test
