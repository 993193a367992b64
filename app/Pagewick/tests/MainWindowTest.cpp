/*
 * Tests the real main window: its controls and texts, the preset menus, the field filters, the top
 * display's switch and the layout at several sizes. make() builds and finishes a window on a model
 * and a hand-driven clock, and the tests then reach its controls by container and tag through
 * item(). Tests of the layout and of the display switch call showMainWindow() first. Two tests add
 * a controller, because a running job's state freezes the top display and brings up the scan
 * screen.
 */
#include "MainWindow.h"

#include "app/controller/job/AppMainCntlr.h"

#include "QtTestApp.h"
#include "TestEnvironment.h"

#include "app/foundation/Localization.h"
#include "foundation/PropertyList.h"
#include "ui/Animator.h"
#include "ui/Coordinates.h"
#include "ui/MenuItems.h"
#include "ui/ViewTag.h"

#include "KD_FTextField.h"
#include "KdButton.h"
#include "KdFlatWindow.h"
#include "KdSlider.h"
#include "KdWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace pgw;
using mainwindow::Outlet;

namespace {

// Holds one window with the model and clock it was given. The window is declared last and also
// reset first in TearDown, so it goes before the model, the clock and the base's test environment.
class MainWindowTest : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        qx::ui::test::application();
        // Without animations a switch has its final frames when the call returns, which lets the
        // tests compare geometry at once.
        qx::ui::Animator::setAnimationsEnabled(false);
    }
    void TearDown() override {
        window_.reset();
        FoundationTest::TearDown();
    }

    // Fills in a fresh model unless the options bring one, and puts clock_ in place of any clock
    // they name. A second call builds the new window before the old one is destroyed, and
    // references from the first call are invalid from then on.
    MainWindow& make(MainWindow::Options o = {}) {
        if (!o.appModel) {
            o.appModel = AppModel::initWithAppModelDict(nullptr);
        }
        o.clock = &clock_;
        model_ = o.appModel;
        window_ = std::make_unique<MainWindow>(std::move(o));
        window_->finishWindow();
        return *window_;
    }

    // Casting a null widget gives null again, so a tag that is not found ends at "<missing>" and
    // the comparison fails with that text instead of crashing.
    QString text(Outlet container, int tag) const {
        QWidget* w = window_->item(container, tag);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            return b->text();
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            return l->text();
        }
        return "<missing>";
    }

    static QString tr(const char* key) {
        return QString::fromStdString(Localization::main()->localizedString(key));
    }

    // Writes below root_/res, so the bundle's resourcePath has to point there. Both have to happen
    // before make(), since the menus are compared right after it.
    void writePresets(const std::string& name, const Array& list) {
        const auto bytes = EncodePlist(Value(list), PlistFormat::Xml);
        writeFile(root_ + "/res/presets/" + name + ".plist", std::string(bytes->begin(), bytes->end()));
    }

    qx::foundation::ManualClock clock_{10};
    std::shared_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> window_;
};

Dict output(const char* title, const char* plugin) {
    return Dict{{"Whole_TitleKey", Value(title)}, {"Output_PluginIDKey", Value(plugin)}};
}

Value job(const char* title, std::optional<Array> outputs) {
    Dict d{{"Whole_TitleKey", Value(title)}};
    if (outputs) {
        d["Job_JobOutputModel_DictListKey"] = Value(*outputs);
    }
    return Value(d);
}

// Lists title and tag of each item, with -1 for an item without a tag. A missing button or menu
// gives an empty list, like a menu without items.
std::vector<std::pair<QString, int>> menuOf(MainWindow& w, int buttonTag) {
    std::vector<std::pair<QString, int>> items;
    auto* button = dynamic_cast<KdMenuButton*>(w.item(Outlet::TopContent, buttonTag));
    QMenu* menu = button ? button->btnMenu() : nullptr;
    for (QAction* a : menu ? menu->actions() : QList<QAction*>{}) {
        items.emplace_back(a->text(), qx::ui::tag(a).value_or(-1));
    }
    return items;
}

} // namespace

TEST_F(MainWindowTest, TitleSizeAndMinimumWidths) {
    MainWindow::Options o;
    o.deviceName = "QX-T72";
    MainWindow& w = make(std::move(o));
    EXPECT_EQ(w.window()->windowTitle(), "Pixora QX-T72 Pagewick");
    EXPECT_EQ(w.window()->minimumSize(), QSize(800, 600));
    const std::pair<Outlet, std::pair<int, float>> mins[] = {
        {Outlet::TopStepScanSub, {1032, 218}},
        {Outlet::ScanContent, {4040, 155}},
        {Outlet::ScanContent, {4041, 95}},
        {Outlet::ScanContent, {4042, 181}},
    };
    for (const auto& [container, tagWidth] : mins) {
        auto* b = qobject_cast<KdButton*>(w.item(container, tagWidth.first));
        ASSERT_NE(b, nullptr) << tagWidth.first;
        EXPECT_EQ(b->cellAs<KdColoredPushButtonCell>()->minSize(), tagWidth.second) << tagWidth.first;
        EXPECT_GE(b->width(), tagWidth.second) << "fitted, not below its minimum";
    }
}

TEST_F(MainWindowTest, EveryTagOtherPartsReadIsFound) {
    MainWindow& w = make();
    const std::pair<Outlet, std::vector<int>> tags[] = {
        {Outlet::TopContent,
         {1000, 1001, 1002, 1003, 1010, 1011, 1012, 1020, 1021, 1022, 1030, 1031, 1032, 1033, 1040}},
        {Outlet::ScanContent,
         {4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4011, 4012, 4013, 4020,
          4030, 4031, 4032, 4033, 4034, 4035, 4037, 4039, 4040, 4041, 4042, 4100, 4101, 4102,
          4103, 4121, 4122, 4123, 4131, 4132, 4133, 4140, 4141, 4200, 4211, 4212, 4214, 4215,
          4221, 4222, 4223, 4224, 4225, 4226, 4227, 4228, 4229, 4230, 4231, 4300, 4310, 4311}},
        {Outlet::SettingTitle, {2302}},
        {Outlet::SettingFileName, {2206}},
    };
    for (const auto& [container, list] : tags) {
        for (int tag : list) {
            EXPECT_NE(w.item(container, tag), nullptr) << tag;
        }
    }
    // Tag 4042 exists on the scan screen, so finding it from the top screen's container would mean
    // that the search leaves its container.
    EXPECT_EQ(w.item(Outlet::TopContent, 4042), nullptr) << "the screens do not share tags";
    for (int tag : {6000, 6001, 6002}) {
        EXPECT_NE(qx::ui::itemInViewFromTag(w.outlets().ProcessWindow, tag), nullptr) << tag;
    }
}

TEST_F(MainWindowTest, TextsAndMenuTitles) {
    MainWindow& w = make();
    EXPECT_EQ(text(Outlet::TopContent, 1032), tr("Top_ScanButton"));
    EXPECT_EQ(text(Outlet::TopContent, 1011), tr("Top_StepScan_1_ExpLabel"));
    EXPECT_EQ(text(Outlet::ScanContent, 4042), tr("Scan_ExecuteOutput_Btn"));
    EXPECT_EQ(text(Outlet::ScanContent, 4000), tr("Tooltip_SelectAll"));
    auto* selectAll = qobject_cast<KdButton*>(w.item(Outlet::ScanContent, 4000));
    EXPECT_EQ(selectAll->cell()->toolTipString(), tr("Tooltip_SelectAll"));
    EXPECT_EQ(w.item(Outlet::ScanContent, 4009)->toolTip(), tr("Tooltip_ZoomPreview"));
    EXPECT_EQ(text(Outlet::SettingOption, 2405), tr("AllocDevicveBtn")) << "one button";

    std::map<int, QString> items;
    for (QAction* top : w.mainMenu()->actions()) {
        for (QAction* a : top->menu()->actions()) {
            // Only direct items of each top menu are collected, and those without a tag are passed
            // over. A tag that is absent later reads as an empty string from operator[], which
            // fails the comparison.
            if (auto tag = qx::ui::tag(a)) {
                items[*tag] = a->text();
            }
        }
    }
    EXPECT_EQ(items[106], "Quit Pagewick");
    EXPECT_EQ(items[101], "About Pagewick");
    EXPECT_EQ(items[401], "Pagewick Help");
    EXPECT_EQ(items[204], tr("MainMenu_Copy"));

    // An item tagged 300 in any menu is titled like the Window menu.
    QMenu* app = w.mainMenu()->actions().first()->menu();
    qx::ui::addMenuItem(app, "x", 300);
    // make() has already finished this window once, so this second call also shows that finishing
    // can be repeated; it has to pick up the item that was added in between.
    w.finishWindow();
    EXPECT_EQ(qx::ui::menuItemWithTag(app, 300)->text(), tr("MainMenu_Window"));
}

TEST_F(MainWindowTest, SeveralJobButtonsNameTheJobAssignment) {
    MainWindow::Options o;
    o.isSupportedMultiDeviceBtns = true;
    make(std::move(o));
    EXPECT_EQ(text(Outlet::SettingOption, 2405), tr("AllocJob"));
}

TEST_F(MainWindowTest, PresetMenusAreFilteredByInstalledPlugins) {
    editBundle([&](AppBundle& b) { b.resourcePath = root_ + "/res"; });
    writePresets("Preset_InputList", Array{Value(Dict{{"Whole_TitleKey", Value("PresetInput_Color")}})});
    writePresets("Preset_OutputList",
                 Array{Value(output("PresetOutput_PDFDocuments", "")),
                       Value(output("Missing", "Missing.plugin")), Value(output("Mail", "Mail.plugin"))});
    // A job stays if at least one of its outputs can be used: OneUsable keeps its place through
    // output b although c needs an absent plug-in. AllMissing has none left and NoOutputs has no
    // list, so both drop out.
    writePresets("Preset_JobList",
                 Array{job("AllMissing", Array{Value(output("a", "Missing.plugin"))}),
                       job("OneUsable", Array{Value(output("b", "")), Value(output("c", "Missing.plugin"))}),
                       job("NoOutputs", std::nullopt), job("Plain", Array{Value(output("d", ""))})});
    MainWindow::Options o;
    o.pluginNames = {"Mail.plugin"};
    o.pluginTitle = [](const std::string& id) { return id == "Mail.plugin" ? "Mail it" : ""; };
    MainWindow& w = make(std::move(o));

    using Items = std::vector<std::pair<QString, int>>;
    EXPECT_EQ(menuOf(w, 1012), (Items{{tr("PresetInput_Color"), 0}}));
    // A tag is the panel kind times 65536 plus the position among the items that are left: outputs
    // are kind 1, so they start at 65536, and jobs are kind 2 and start at 131072. Mail stands
    // third in the file but gets 65537, because the missing plug-in's entry before it is not
    // counted. Its title comes from pluginTitle, not from the preset.
    EXPECT_EQ(menuOf(w, 1022), (Items{{tr("PresetOutput_PDFDocuments"), 65536}, {"Mail it", 65537}}));
    EXPECT_EQ(menuOf(w, 1040), (Items{{"OneUsable", 131072}, {"Plain", 131073}}));
    EXPECT_EQ(text(Outlet::TopContent, 1040), tr("Top_CreatePanel_Fav"));

    // Without the plug-in its output is not offered.
    MainWindow::Options none;
    // This replaces the window that w refers to, so w must not be used below.
    MainWindow& bare = make(std::move(none));
    EXPECT_EQ(menuOf(bare, 1022), (Items{{tr("PresetOutput_PDFDocuments"), 65536}}));
}

TEST_F(MainWindowTest, FieldFiltersAndLimits) {
    MainWindow& w = make();
    // Types the text key by key, so that the field can refuse single characters, and compares what
    // is left. Both a refused character and a field that is not found give false.
    auto accepts = [&](Outlet container, int tag, const QString& typed) {
        auto* f = dynamic_cast<KD_FTextField*>(w.item(container, tag));
        if (!f) {
            return false;
        }
        f->clear();
        QTest::keyClicks(f, typed);
        return f->text() == typed;
    };
    EXPECT_TRUE(accepts(Outlet::ImageProcCustom, 4122, "-12"));
    EXPECT_FALSE(accepts(Outlet::ImageProcCustom, 4122, "a"));
    EXPECT_FALSE(accepts(Outlet::ImageTransformShrink, 4223, "-"));
    EXPECT_TRUE(accepts(Outlet::ImageTransformShrink, 4223, "123"));
    EXPECT_FALSE(accepts(Outlet::ImageTransformShrink, 4223, "1234"));
    EXPECT_TRUE(accepts(Outlet::ScanContent, 4004, "1234"));
    EXPECT_FALSE(accepts(Outlet::ScanContent, 4004, "12345"));
    EXPECT_TRUE(accepts(Outlet::SettingTitle, 2302, QString(40, 'x')));
    EXPECT_FALSE(accepts(Outlet::SettingTitle, 2302, QString(41, 'x')));
    EXPECT_FALSE(accepts(Outlet::SettingFileName, 2206, QString(65, 'y')));
    auto* title = dynamic_cast<KD_FTextField*>(w.item(Outlet::SettingTitle, 2302));
    title->clear();
    // insert() hands over the text in one piece, as a paste does, where a typed line break would
    // act as the Return key. The whole piece is refused, so not even the a gets in.
    title->insert("a\nb");
    EXPECT_TRUE(title->text().isEmpty()) << "a line break is refused";
}

TEST_F(MainWindowTest, ZoomSliderThumbnailPaneAndSmallWindows) {
    MainWindow& w = make();
    auto* zoom = dynamic_cast<KdSlider*>(w.item(Outlet::ScanContent, 4009));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->minimum(), 100); // 1.0 to 4.0 in hundredths
    EXPECT_EQ(zoom->maximum(), 400);
    EXPECT_EQ(zoom->altIncrementValue(), 5);
    EXPECT_EQ(w.outlets().Scan_SplitView->sizes().first(), 186);
    EXPECT_FLOAT_EQ(w.outlets().ProcessWindow->baseAlpha(), 0.9f);
    EXPECT_FLOAT_EQ(w.outlets().CompleteWindow->baseAlpha(), 0.9f);
    EXPECT_TRUE(w.outlets().CompleteWindow->contentView()->isChangeAlpha());
}

TEST_F(MainWindowTest, LayoutKeepsStepButtonsInsideTheirAreasAtTheMinimumSize) {
    MainWindow& w = make();
    w.showMainWindow(std::nullopt);
    w.window()->resize(800, 600);
    QApplication::processEvents();
    QWidget* ss = w.outlets().Top_StepScan_SubView;
    const QRectF scan = qx::ui::frameOf(w.item(Outlet::TopStepScanSub, 1032));
    const QRectF add = qx::ui::frameOf(w.item(Outlet::TopStepScanSub, 1033));
    EXPECT_GE(scan.x(), 28);
    EXPECT_LE(scan.right(), ss->width() - 28);
    EXPECT_LE(scan.right(), add.x()) << "clear of the add-to-job button";
    QWidget* step1 = w.outlets().Top_StepScan_Step1_SplitSubView;
    EXPECT_LE(qx::ui::frameOf(w.item(Outlet::TopContent, 1012)).right(), step1->width());
    EXPECT_GE(w.outlets().Top_StepScan_Step2_SplitSubView->height(), 180);
}

TEST_F(MainWindowTest, TopDisplaySwitchesWithGuardAndRemembersTheType) {
    MainWindow& w = make();
    w.showMainWindow(std::nullopt);
    QWidget* toStep = w.item(Outlet::TopContent, 1001);
    QWidget* toFav = w.item(Outlet::TopContent, 1002);
    EXPECT_FALSE(toStep->isEnabled());
    EXPECT_TRUE(toFav->isEnabled());
    const auto& o = w.outlets();

    // The clock stands at 10 and this first switch is accepted. The press at 10.3 changes nothing,
    // and the one at 10.7 passes, since the 0.7 s count from the accepted switch and not from the
    // refused press.
    w.changeMainTopDisplay(toFav);
    EXPECT_EQ(model_->mainTopDispType, 1);
    EXPECT_FALSE(o.Top_FavoritScan_SubView->isHidden());
    EXPECT_FALSE(o.Top_StepScan_SubView->isHidden());
    const double cw = o.Top_ContentView->width();
    EXPECT_EQ(o.Top_StepScan_BaseView->width(), cw - favoritColumnWidth(model_->job_PanelSizeType));
    EXPECT_TRUE(toStep->isEnabled());
    EXPECT_TRUE(toFav->isEnabled());

    // Within 0.7 s nothing moves; the same-type request still passes.
    clock_.advance(0.3);
    w.changeMainTopDisplay(toFav);
    EXPECT_EQ(model_->mainTopDispType, 1);
    clock_.advance(0.4);
    w.changeMainTopDisplay(toFav);
    EXPECT_EQ(model_->mainTopDispType, 2);
    EXPECT_TRUE(o.Top_StepScan_SubView->isHidden());
    EXPECT_FALSE(toFav->isEnabled());
    EXPECT_EQ(o.Top_FavoritScan_BaseView->width(), cw);

    // A tile-size change brings the stored type back without animation.
    model_->mainTopDispType = 1;
    model_->job_PanelSizeType = 2;
    // With no sender the display follows the stored type just set, here from favourites back to
    // combined. The clock has not moved since the last switch, so this also shows that a change
    // without animation is not held back by the guard. Tile size 2 gives the 410.
    w.updateMainTopDisplay(nullptr, false);
    EXPECT_EQ(o.Top_FavoritScan_BaseView->width(), 410);
    EXPECT_FALSE(o.Top_StepScan_SubView->isHidden());
}

TEST_F(MainWindowTest, StoredFavoritesAtStartHideTheStepArea) {
    auto model = AppModel::initWithAppModelDict(nullptr);
    model->mainTopDispType = 2;
    MainWindow::Options o;
    o.appModel = model;
    MainWindow& w = make(std::move(o));
    w.showMainWindow(std::nullopt);
    EXPECT_TRUE(w.outlets().Top_StepScan_SubView->isHidden());
    EXPECT_FALSE(w.outlets().Top_FavoritScan_SubView->isHidden());
    EXPECT_EQ(w.outlets().Top_FavoritScan_BaseView->x(), 0);
}

TEST_F(MainWindowTest, DefaultFrameIsCentredAndAStoredOneIsKept) {
    MainWindow& w = make();
    w.showMainWindow(std::nullopt);
    // 982 x 720 as far as the screen has room, centred on it.
    const QRectF screen = qx::ui::visibleFrame(qx::ui::screenOf(w.window()));
    EXPECT_EQ(w.window()->width(), std::min(982, int(screen.width())));
    const QRectF frame = qx::ui::frameOf(w.window());
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
    w.showMainWindow(QRectF(10, 10, 900, 650));
    EXPECT_EQ(w.window()->size(), QSize(900, 650));
}

TEST_F(MainWindowTest, TopDisplayStaysWhileAJobRuns) {
    MainWindow& w = make();
    w.showMainWindow(std::nullopt);
    AppMainCntlr::Options c;
    c.appModel = model_;
    auto cntlr = AppMainCntlr::create(c);
    w.setController(cntlr);
    cntlr->setAppState(100);
    ASSERT_EQ(cntlr->appState(), 100);
    const QRect stepBase = w.outlets().Top_StepScan_BaseView->geometry();
    // State 100 is a running job. Neither a press of the button nor a direct update may then move
    // a view or change the stored type, which stays 0.
    w.changeMainTopDisplay(w.item(Outlet::TopContent, 1002));
    w.updateMainTopDisplay(nullptr, false);
    EXPECT_EQ(model_->mainTopDispType, 0);
    EXPECT_EQ(w.outlets().Top_StepScan_BaseView->geometry(), stepBase);
    cntlr->shutdown();
}

// The scan screen comes up as a job starts it: the screen first, the state
// after.  Its button row then lies whole inside the content area under the
// menu bar, clear of the output-setting button, whatever the window's size.
TEST_F(MainWindowTest, TheScanScreensButtonRowLiesInsideTheContentArea) {
    auto model = AppModel::initWithAppModelDict(nullptr);
    MainWindow::Options o;
    o.appModel = model;
    o.clock = &clock_;
    // The controller is given the window through a shared pointer, so this test makes its own
    // shared window instead of using make(), and has to pass the clock and finish the window
    // itself.
    auto w = std::make_shared<MainWindow>(std::move(o));
    w->finishWindow();
    AppMainCntlr::Options c;
    c.appModel = model;
    c.view = w;
    auto cntlr = AppMainCntlr::create(c);
    w->setController(cntlr);
    w->showMainWindow(std::nullopt);
    QApplication::processEvents();
    auto job = std::make_shared<JobModel>();
    job->isImageProcess = true; // the output-setting button shows
    // The job goes in before the ready callback, so that its need for the output-setting button is
    // known when the screen comes up with state 100.
    cntlr->setTmpCopyJobModel_Scan(job);
    cntlr->scanReadyByTwainCB();
    ASSERT_EQ(cntlr->appState(), 100);

    QWidget* window = w->window();
    auto check = [&](const char* when) {
        QApplication::processEvents();
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the first
        // row under the menu bar: a bar of height 25 at 0 has bottom 24, and the content starts at
        // 25.
        const int menuBottom = w->mainMenu()->geometry().bottom() + 1;
        const QRect content(0, menuBottom, window->width(), window->height() - menuBottom);
        QWidget* setting = w->item(Outlet::ScanContent, 4039);
        // A failed ASSERT leaves only this lambda, so the test still goes on to the next window
        // size.
        ASSERT_FALSE(setting->isHidden()) << when;
        std::vector<QRect> row;
        for (int tag : {4039, 4040, 4041, 4042}) {
            QWidget* b = w->item(Outlet::ScanContent, tag);
            // Mapping to the window puts all four buttons in one coordinate system, whatever their
            // parents are. The tags run from left to right, and each button is compared with all
            // those before it.
            const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
            EXPECT_TRUE(content.contains(r))
                << when << ": " << tag << " at " << r.x() << "," << r.y() << " " << r.width() << "x"
                << r.height() << " in " << content.width() << "x" << content.height() << "+" << content.y();
            for (const QRect& left : row) {
                EXPECT_FALSE(left.intersects(r)) << when << ": " << tag << " overlaps its left neighbour";
            }
            row.push_back(r);
        }
        EXPECT_EQ(w->item(Outlet::ScanContent, 4042)->width(), 181) << when << ": the output button is whole";
    };
    check("at the start");
    window->resize(800, 600);
    check("at the minimum size");
    window->showMaximized();
    check("maximised");
    window->showNormal();
    window->resize(1600, 1000); // maximised on a larger screen than the test's
    check("wide");
    window->resize(982, 720);
    check("back at the default size");
    cntlr->shutdown();
}
