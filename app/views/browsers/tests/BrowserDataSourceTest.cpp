// The browsers' data source: reordering, tool-tip texts, drop validation,
// removing panels and pages, the page selection and double clicks.
#include "BrowserFixture.h"

#include <QMimeData>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace pgw::test {
namespace {

// The destination is a position in the list before the move, so it drops by one for each moved
// item in front of it. Moving {1, 3} to 4 leaves 0, 2, 4 and inserts the block at 4 - 2 = 2.
// Moving {1} to 2 therefore changes nothing, and neither does an index past the end such as 7.
TEST(MoveItems, ABlockKeepsItsOrderAtTheAdjustedDestination) {
    struct Case {
        IndexSet moved;
        int64_t destination;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{1, 3}, 4, {0, 2, 1, 3, 4}}, {{0}, 5, {1, 2, 3, 4, 0}}, {{4}, 0, {4, 0, 1, 2, 3}},
        {{2, 3}, 1, {0, 2, 3, 1, 4}}, {{1}, 2, {0, 1, 2, 3, 4}}, {{7}, 1, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<int> list{0, 1, 2, 3, 4};
        moveItemsAtIndexes(list, c.moved, c.destination);
        EXPECT_EQ(list, c.expected) << "to " << c.destination;
    }
}

// Sets up a data source over two inputs, three outputs and two jobs, with four browsers in one
// window. The hooks write what they are called with into the fields below, and the tests compare
// those records.
class BrowserDataSourceTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        model_ = std::make_shared<AppModel>();
        model_->inputModel_List.set({input("A"), input("B")});
        model_->outputModel_List.set({output("O0"), output("O1"), output("O2")});
        model_->jobModel_List.set({job("J0", 1), job("J1", 3)});
        records_ = std::make_shared<PageRecordVector>();
        BrowserDataSource::Hooks hooks;
        hooks.confirmRemovePages = [this] { return confirm_; };
        hooks.deletePluginSetting = [this](const std::string& p, const std::string& s) {
            released_.push_back(p + "/" + s);
        };
        hooks.isExeScningState = [this] { return scanning_; };
        // The check on `fit` runs in all tests of this fixture: the data source may ask for fitted
        // pictures only.
        hooks.createPreviewImage = [this](int64_t i, bool fit) {
            EXPECT_TRUE(fit);
            previews_.push_back(i);
        };
        hooks.clearPreviewImage = [this] { cleared_ = true; };
        hooks.openSettingWindow = [this](int32_t t, int64_t i) { opened_.emplace_back(t, i); };
        source_ = std::make_unique<BrowserDataSource>(model_, records_, hooks);
        window_ = std::make_unique<QWidget>();
        window_->resize(1200, 800);
        // The browsers have fixed places that do not overlap, so a point inside one of them names
        // that browser alone in the drag test.
        in_ = new PanelIBView(window_.get());
        in_->setGeometry(0, 0, 400, 200);
        out_ = new PanelIBView(window_.get());
        out_->setGeometry(0, 200, 400, 200);
        jobs_ = new PanelIBView(window_.get());
        jobs_->setGeometry(0, 400, 400, 200);
        pages_ = new ImageIBView(window_.get());
        pages_->setGeometry(600, 0, 600, 800);
        source_->setBrowsers(in_, out_, jobs_, pages_);
        window_->show();
    }
    void TearDown() override {
        // The window goes first and deletes its child browsers while the data source they were
        // given to still exists.
        window_.reset();
        source_.reset();
        BrowserTest::TearDown();
    }

    // `n` scanned pages with their raw files.
    void addPages(int n) {
        // Adds a record and a page item together, so that both lists keep the same length and
        // order. The file number is the record count at that moment, so a second call carries on
        // where the first one stopped.
        records_->withPageRecords([&](PageRecordStore::Records& records) {
            for (int i = 0; i < n; ++i) {
                auto page = std::make_shared<ImageInfoModel>();
                const std::string raw = root_ + "/tmpImg_" + std::to_string(records.size());
                std::ofstream(raw) << "raw";
                page->imgInfo_TmpImagePath.set(raw);
                records.push_back(page);
                auto item = std::make_shared<PanelModel>();
                item->dispImage.set(flatThumbnail(40, 50, 8));
                source_->preImageModel_List().push_back(item);
            }
        });
        pages_->reloadData();
    }
    // The paths stand for the pages: comparing them shows which pages are left and in what order.
    // Each record needs its raw path set, as it is dereferenced unchecked.
    std::vector<std::string> rawPaths() {
        std::vector<std::string> paths;
        records_->withPageRecords([&](PageRecordStore::Records& records) {
            for (const auto& r : records) {
                paths.push_back(*r->imgInfo_TmpImagePath.get());
            }
        });
        return paths;
    }

    std::shared_ptr<AppModel> model_;
    std::shared_ptr<PageRecordVector> records_;
    std::unique_ptr<BrowserDataSource> source_;
    std::unique_ptr<QWidget> window_;
    // The window owns the browsers; these pointers dangle once TearDown has reset it.
    PanelIBView* in_ = nullptr;
    PanelIBView* out_ = nullptr;
    PanelIBView* jobs_ = nullptr;
    ImageIBView* pages_ = nullptr;
    // The answer the confirmation hook gives when pages are to be removed.
    bool confirm_ = true;
    bool scanning_ = false;
    bool cleared_ = false;
    std::vector<std::string> released_;
    std::vector<int64_t> previews_;
    std::vector<std::pair<int32_t, int64_t>> opened_;
};

TEST_F(BrowserDataSourceTest, ToolTipTextsInTheirLineFormats) {
    // Mail.plugin has true under key 10 and gets a file format line after its name; Print.plugin
    // has false there and shows its name alone.
    setPluginValues({{{"Mail.plugin", 1}, Value("Mail")},
                     {{"Mail.plugin", 10}, Value(true)},
                     {{"Print.plugin", 1}, Value("Print")},
                     {{"Print.plugin", 10}, Value(false)}});
    const auto in = input("In");
    const std::string four = in->dispColorMode() + "\n" + in->dispPaperSize() + "\n" + in->dispResolution() +
                             "\n" + in->dispReaderSide();
    EXPECT_EQ(BrowserDataSource::toolTipForPanel(in.get()), four);

    const auto folder = output("F");
    folder->setFileSavePath("/data/scans");
    EXPECT_EQ(BrowserDataSource::toolTipForPanel(folder.get()),
              "/data/scans\n" + folder->dispFileFormatType());
    EXPECT_EQ(BrowserDataSource::toolTipForPanel(output("P", "Print.plugin").get()), "Print");
    EXPECT_EQ(BrowserDataSource::toolTipForPanel(output("M", "Mail.plugin").get()),
              "Mail\n" + output("M", "Mail.plugin")->dispFileFormatType());
    // No values were set for this plugin, so there is no name to show and the text is empty.
    EXPECT_EQ(BrowserDataSource::toolTipForPanel(output("U", "Unloaded.plugin").get()), "");

    // A job's text starts with the text of its input panel. A single output is labelled "Output:",
    // while several are numbered from 1.
    const auto one = job("J", 1);
    const std::string jobInput = BrowserDataSource::toolTipForPanel(one->jobInputModel_List.get()[0].get());
    EXPECT_EQ(BrowserDataSource::toolTipForPanel(one.get()), jobInput + "\nOutput:Save to a folder");
    const auto three = job("J3", 3);
    auto outs = three->jobOutputModel_List.get();
    outs[1] = output("m", "Mail.plugin");
    three->jobOutputModel_List.set(outs);
    EXPECT_EQ(BrowserDataSource::toolTipForPanel(three.get()),
              jobInput + "\nOutput1:Save to a folder\nOutput2:Mail\nOutput3:Save to a folder");
    // The page browser gives no tool tip, even for a model that has a text in a panel browser.
    EXPECT_EQ(source_->stringForToolTip(pages_, in.get()), "");
}

TEST_F(BrowserDataSourceTest, DropsOnlyInsideTheBrowserTheDragCameFrom) {
    jobs_->reloadData();
    QMimeData jobDrag;
    // The result is the number of items written. The marker stored with them names the kind of
    // browser, and later decides where the drag may be dropped.
    ASSERT_EQ(source_->imageBrowserWriteItemsAtIndexes(jobs_, {0}, &jobDrag), 1);
    EXPECT_EQ(jobDrag.data(kPanelTypePasteboardType), "PanelType_2");
    // Both points are (50, 50) inside their browser, which is (50, 450) and (50, 250) in the
    // window.
    const QPoint inJobs = jobs_->mapToGlobal(QPoint(50, 50));
    const QPoint inOutputs = out_->mapToGlobal(QPoint(50, 50));
    EXPECT_EQ(source_->draggingUpdated(&jobDrag, inJobs), Qt::MoveAction);
    EXPECT_EQ(source_->draggingUpdated(&jobDrag, inOutputs), Qt::IgnoreAction);

    QMimeData pageDrag;
    // No page was added in this test; the marker is written all the same, and it alone is what the
    // drop check needs here.
    source_->imageBrowserWriteItemsAtIndexes(pages_, {0}, &pageDrag);
    EXPECT_EQ(pageDrag.data(kPanelTypePasteboardType), kPreImageMarker);
    EXPECT_EQ(source_->draggingUpdated(&pageDrag, pages_->mapToGlobal(QPoint(10, 10))), Qt::MoveAction);

    QMimeData files; // a drag from elsewhere
    files.setUrls({QUrl::fromLocalFile("/tmp/a.pdf")});
    EXPECT_EQ(source_->draggingUpdated(&files, inJobs), Qt::IgnoreAction);
    QMimeData foreign; // a marker no browser here wrote
    foreign.setData(kPanelTypePasteboardType, "PanelType_7");
    EXPECT_EQ(source_->draggingUpdated(&foreign, inJobs), Qt::IgnoreAction);
}

TEST_F(BrowserDataSourceTest, RemovingOnePanelReleasesItsPluginSettings) {
    auto outs = model_->outputModel_List.get();
    // The list holds shared pointers, so these changes reach the panels in the model without
    // storing the list again.
    outs[1]->pluginID.set("Mail.plugin");
    outs[1]->pluginGUID.set("ID-1");
    outs[2]->pluginID.set("Print.plugin"); // no setting ID: nothing to release
    source_->imageBrowserRemoveItemsAtIndexes(out_, {1});
    EXPECT_EQ(released_, (std::vector<std::string>{"Mail.plugin/ID-1"}));
    EXPECT_EQ(model_->outputModel_List.get().size(), 2u);

    // The second job has three outputs, two of them with a setting, so a release would show up as
    // further entries in `released_`.
    auto jobOuts = model_->jobModel_List.get()[1]->jobOutputModel_List.get();
    jobOuts[0]->pluginID.set("A.plugin");
    jobOuts[0]->pluginGUID.set("a");
    jobOuts[2]->pluginID.set("B.plugin");
    jobOuts[2]->pluginGUID.set("b");
    source_->imageBrowserRemoveItemsAtIndexes(jobs_, {0, 1}); // several: the settings stay
    // Still the one entry from the output panel removed above.
    EXPECT_EQ(released_.size(), 1u);
    EXPECT_TRUE(model_->jobModel_List.get().empty());
}

TEST_F(BrowserDataSourceTest, RemovingPagesDeletesTheirFilesAfterConfirming) {
    addPages(3);
    const std::vector<std::string> paths = rawPaths();
    // A refusal must leave both the records and the files as they were.
    confirm_ = false;
    source_->imageBrowserRemoveItemsAtIndexes(pages_, {1});
    EXPECT_EQ(rawPaths(), paths);
    EXPECT_TRUE(std::filesystem::exists(paths[1]));

    confirm_ = true;
    // The shown page is among those removed. Old page 2 is the one left and moves to index 0, so
    // it becomes selected and shown, and its preview is requested.
    source_->setPreDisplayIndex(1);
    std::filesystem::remove(paths[0]); // already gone: no error
    source_->imageBrowserRemoveItemsAtIndexes(pages_, {0, 1});
    EXPECT_EQ(rawPaths(), (std::vector<std::string>{paths[2]}));
    EXPECT_FALSE(std::filesystem::exists(paths[1]));
    EXPECT_EQ(pages_->selectionIndexes(), (IndexSet{0}));
    EXPECT_EQ(source_->preDisplayIndex(), 0);
    EXPECT_EQ(previews_.back(), 0);

    // Taking the last page away clears the preview instead of asking for a new picture, and the
    // shown index becomes -1.
    source_->imageBrowserRemoveItemsAtIndexes(pages_, {0});
    EXPECT_TRUE(rawPaths().empty());
    EXPECT_TRUE(cleared_);
    EXPECT_EQ(source_->preDisplayIndex(), -1);
}

TEST_F(BrowserDataSourceTest, MovingPagesKeepsTheShownPageShown) {
    addPages(5);
    const std::vector<std::string> before = rawPaths();
    source_->setPreDisplayIndex(3);
    // Pages 1 and 3 go in at 4 - 2 = 2, giving the order 0, 2, 1, 3, 4. Page 3 lands on index 3
    // again, so the shown index stays the same although pages moved around it.
    EXPECT_TRUE(source_->imageBrowserMoveItemsAtIndexes(pages_, {1, 3}, 4));
    const std::vector<std::string> after = rawPaths();
    EXPECT_EQ(after, (std::vector<std::string>{before[0], before[2], before[1], before[3], before[4]}));
    EXPECT_EQ(source_->preDisplayIndex(), 3);
    source_->setPreDisplayIndex(0);
    // Here the index has to follow: page 0 moves behind all five, to 5 - 1 = 4.
    source_->imageBrowserMoveItemsAtIndexes(pages_, {0}, 5);
    EXPECT_EQ(source_->preDisplayIndex(), 4);
    // The title is the position counted from 1, so the moved page is now called 5.
    EXPECT_EQ(source_->imageBrowserItemAtIndex(pages_, 4)->dispTitle(), "5");
}

TEST_F(BrowserDataSourceTest, SelectionShowsThePageJustAddedAndWaitsWhileScanning) {
    addPages(5);
    // Changing the browser's selection is enough to reach the data source, which then picks the
    // page to show.
    pages_->setSelectionIndexes({3});
    EXPECT_EQ(source_->preDisplayIndex(), 3);
    pages_->setSelectionIndexes({1}, true); // Ctrl-click adds page 1: it is shown although not the last
    EXPECT_EQ(source_->preDisplayIndex(), 1);
    // One request per selection change, in the order of the changes.
    EXPECT_EQ(previews_, (std::vector<int64_t>{3, 1}));

    scanning_ = true;
    // During a scan the new selection is remembered, but the shown page stays at 1.
    pages_->setSelectionIndexes({4});
    EXPECT_EQ(source_->preDisplayIndex(), 1);
    scanning_ = false;
    // Compared with the remembered {4}, page 2 is the addition. Had the selection made during the
    // scan been forgotten, 4 would count as new too.
    pages_->setSelectionIndexes({2, 4}); // remembered {4} while scanning: 2 is the new one
    EXPECT_EQ(source_->preDisplayIndex(), 2);
}

TEST_F(BrowserDataSourceTest, DoubleClicksOpenTheSettingOfPanelsOnly) {
    // Both calls only schedule their work, so nothing is recorded until the timers run in
    // advance(0).
    source_->imageBrowserCellWasDoubleClickedAtIndex(out_, 2);
    source_->imageBrowserCellWasDoubleClickedAtIndex(pages_, 0);
    EXPECT_TRUE(opened_.empty()); // after a zero delay
    advance(0);
    // One entry, for type 1 (the outputs) and index 2; the double click on a page adds none.
    EXPECT_EQ(opened_, (std::vector<std::pair<int32_t, int64_t>>{{1, 2}}));
    // A browser that is none of the four, here null, has no items.
    EXPECT_EQ(source_->numberOfItemsInImageBrowser(nullptr), 0);
}

} // namespace
} // namespace pgw::test
