// Panel browsers: clicks, the panel selection and its limits, the click
// notification and the job it starts, the title editor, keys, hover tools.
#include "PanelIBView.h"
#include "BrowserFixture.h"
#include "KD_FTextField.h"
#include "KdButton.h"
#include "foundation/NotificationCenter.h"

#include <QApplication>
#include <QTest>

namespace pgw::test {
namespace {

using qx::foundation::NotificationCenter;

// Two panel browsers, five outputs and three jobs, share one window and one data source. Clicks
// are watched at two levels: posts_ collects the click notifications, while started_ and opened_
// collect what the data source asks of its hooks, so no real job or window is started.
class PanelIBViewTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        model_ = std::make_shared<AppModel>();
        std::vector<std::shared_ptr<OutputModel>> outputs;
        for (int i = 0; i < 5; ++i) {
            outputs.push_back(output("Output " + std::to_string(i)));
        }
        model_->outputModel_List.set(outputs);
        std::vector<std::shared_ptr<JobModel>> jobs;
        for (int i = 0; i < 3; ++i) {
            jobs.push_back(job("Job " + std::to_string(i), 1));
        }
        model_->jobModel_List.set(jobs);
        // Tiles are rendered at size type 1 before the browsers load them; an output tile of that
        // type is 140 by 140, the cell size set below.
        PanelIBCell::createPanelImageWithList(outputs, 1);
        PanelIBCell::createPanelImageWithList(jobs, 1);

        BrowserDataSource::Hooks hooks;
        hooks.executeScan = [this](uint32_t index) { started_.push_back(index); };
        hooks.openSettingWindow = [this](int32_t type, int64_t index) { opened_.emplace_back(type, index); };
        source_ = std::make_unique<BrowserDataSource>(model_, nullptr, hooks);
        window_ = std::make_unique<QWidget>();
        window_->resize(1300, 900);
        // The window owns both browsers as their parent, so these plain pointers are valid only
        // until window_ is reset.
        outputs_ = new PanelIBView(window_.get());
        outputs_->setGeometry(0, 0, 700, 400);
        outputs_->setCellSize(QSizeF(140, 140));
        outputs_->setSelectableNumber(3);
        jobs_ = new PanelIBView(window_.get());
        jobs_->setGeometry(0, 420, 1300, 460);
        // 324 is the height of a size type 1 job with three outputs; the one-output tiles here are
        // 140 high and sit inside the cell.
        jobs_->setCellSize(QSizeF(280, 324));
        source_->setBrowsers(nullptr, outputs_, jobs_, nullptr);
        window_->show();
        outputs_->reloadData();
        jobs_->reloadData();

        // No sender is named, so clicks in both browsers arrive here. The callback writes into
        // this fixture and therefore has to be removed in TearDown.
        NotificationCenter::defaultCenter().addObserver(
            this, kPanelIBViewClickCellNotification, nullptr, [this](const qx::foundation::Notification& n) {
                posts_.emplace_back(n.object.identity(), n.userInfo->at(kClickCellIndexKey).intValue());
            });
    }
    void TearDown() override {
        // The observer goes first, so nothing posted while the window is torn down can reach
        // posts_. The window then deletes the browsers before their data source goes.
        NotificationCenter::defaultCenter().removeObserver(this);
        window_.reset();
        source_.reset();
        BrowserTest::TearDown();
    }

    QPoint centreOf(PanelIBView* b, int64_t i) const {
        return b->viewportRect(b->itemFrameAtIndex(i)).center().toPoint();
    }
    void click(PanelIBView* b, int64_t i, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(b->viewport(), Qt::LeftButton, mods, centreOf(b, i));
    }
    static int visibleTools() {
        int n = 0;
        for (auto t :
             {PanelIBView::kToolEdit, PanelIBView::kToolContinueScan, PanelIBView::kToolImageProcess}) {
            // A tool that does not exist yet counts as hidden.
            if (KdToolButton* b = PanelIBView::toolButton(t); b && b->isVisible()) {
                ++n;
            }
        }
        return n;
    }

    std::shared_ptr<AppModel> model_;
    std::unique_ptr<BrowserDataSource> source_;
    std::unique_ptr<QWidget> window_;
    PanelIBView* outputs_ = nullptr;
    PanelIBView* jobs_ = nullptr;
    std::vector<std::pair<const void*, int64_t>> posts_;
    std::vector<uint32_t> started_;
    std::vector<std::pair<int32_t, int64_t>> opened_;
};

TEST_F(PanelIBViewTest, OutputSelectionTakesUpToThreeByCtrlClicks) {
    click(outputs_, 0);
    EXPECT_EQ(outputs_->cellSelectionIndexes(), (IndexSet{0}));
    ASSERT_EQ(posts_.size(), 1u);
    // The notification names its sender by the address of the KdIBView part, so the pointer is
    // cast to that base before it becomes an untyped address; the two addresses need not be equal.
    EXPECT_EQ(posts_[0],
              std::make_pair(static_cast<const void*>(static_cast<KdIBView*>(outputs_)), int64_t{0}));
    click(outputs_, 1, Qt::ControlModifier);
    click(outputs_, 2, Qt::ControlModifier);
    EXPECT_EQ(outputs_->cellSelectionIndexes(), (IndexSet{0, 1, 2}));
    click(outputs_, 3, Qt::ControlModifier); // a fourth changes nothing
    EXPECT_EQ(outputs_->cellSelectionIndexes(), (IndexSet{0, 1, 2}));
    click(outputs_, 1, Qt::ControlModifier); // a selected one leaves
    EXPECT_EQ(outputs_->cellSelectionIndexes(), (IndexSet{0, 2}));
    // Five clicks give five posts: the refused fourth selection and the deselection are reported
    // too.
    EXPECT_EQ(posts_.size(), 5u);
    EXPECT_TRUE(started_.empty()); // output clicks start nothing
    // The mark is drawn into the tile: a selected one has the orange ring.
    const QImage tile = PanelIBCell::imageFromBitmap(model_->outputModel_List.get()[2]->dispImage.get());
    // Column 1 at mid-height is where the selection ring shows; output 2 is still selected at this
    // point.
    EXPECT_EQ(QColor(tile.pixel(1, tile.height() / 2)).rgb() & 0xFFFFFF, 0xFFA200u);
}

// A job browser keeps at most one selected panel here, and Ctrl never adds to it: on another job
// it changes nothing, on the selected one it clears the mark. The job starts on all three clicks,
// whatever becomes of the selection.
TEST_F(PanelIBViewTest, JobClicksStartTheJobAndCtrlOnlyDeselects) {
    click(jobs_, 1);
    EXPECT_EQ(jobs_->cellSelectionIndexes(), (IndexSet{1}));
    click(jobs_, 0, Qt::ControlModifier);
    EXPECT_EQ(jobs_->cellSelectionIndexes(), (IndexSet{1}));
    click(jobs_, 1, Qt::ControlModifier);
    EXPECT_TRUE(jobs_->cellSelectionIndexes().empty());
    EXPECT_EQ(started_, (std::vector<uint32_t>{1, 0, 1}));
}

// Releasing even one pixel from the press point, still well inside the same panel, neither posts
// nor selects.
TEST_F(PanelIBViewTest, AMovedReleaseIsNoClick) {
    const QPoint at = centreOf(outputs_, 1);
    QTest::mousePress(outputs_->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(outputs_->viewport(), Qt::LeftButton, {}, at + QPoint(1, 0));
    EXPECT_TRUE(posts_.empty());
    EXPECT_TRUE(outputs_->cellSelectionIndexes().empty());
}

TEST_F(PanelIBViewTest, TitleClickOpensTheEditorAfterAFifthOfASecond) {
    const QPoint title = outputs_->viewportRect(outputs_->cellAtIndex(2).titleFrame()).center().toPoint();
    QTest::mouseClick(outputs_->viewport(), Qt::LeftButton, {}, title);
    EXPECT_TRUE(posts_.empty()); // a title click is no click on the panel
    // The two steps add up to 0.19 and then 0.21 seconds, either side of the 0.2 second delay. The
    // editor may not have been created at the first check, so null is accepted as well as hidden.
    advance(0.19);
    EXPECT_TRUE(!PanelIBView::fieldEditor() || !PanelIBView::fieldEditor()->isVisible());
    advance(0.02);
    KdTextField* editor = PanelIBView::fieldEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "Output 2");
    EXPECT_EQ(editor->geometry(), outputs_->viewportRect(outputs_->cellAtIndex(2).titleFrame()).toRect());

    editor->clear();
    // 41 characters are typed and the last one is refused, since a title holds at most 40.
    QTest::keyClicks(editor, QString(41, QChar('x')));
    EXPECT_EQ(editor->text().size(), 40);

    const auto panel = model_->outputModel_List.get()[2];
    // Holding on to the old bitmap keeps it alive, so the new tile cannot turn up at the same
    // address and make the later comparison fail.
    const BitmapRef before = panel->dispImage.get();
    editor->clear();
    QTest::keyClicks(editor, "  New name  ");
    // Return stores the text without its outer blanks, renders the tile again and closes the
    // editor.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(panel->dispTitle(), "New name");
    EXPECT_NE(panel->dispImage.get(), before); // rendered anew
    EXPECT_FALSE(editor->isVisible());

    // All blanks are stored as the empty title.
    outputs_->showFieldEditor(0);
    // The editor was opened directly here, without the click delay; hiding it is enough to store
    // its text, no Return is needed.
    editor->setText("   ");
    PanelIBView::hideFieldEditor();
    EXPECT_EQ(model_->outputModel_List.get()[0]->dispTitle(), "");
}

// Space acts on the framework's own selection, which is separate from the panel selection. With
// nothing selected it posts kClickCellNoIndex and starts no job; with item 2 selected it behaves
// like a click on that panel, marking and starting it. The delete keys leave the three jobs in
// place.
TEST_F(PanelIBViewTest, SpacePostsTheFrameworkSelectionAndDeleteRemovesNothing) {
    jobs_->setFocus();
    QTest::keyClick(jobs_, Qt::Key_Space);
    ASSERT_EQ(posts_.size(), 1u);
    EXPECT_EQ(posts_[0].second, kClickCellNoIndex);
    EXPECT_TRUE(started_.empty());
    jobs_->setSelectionIndexes({2});
    QTest::keyClick(jobs_, Qt::Key_Space);
    EXPECT_EQ(posts_.back().second, 2);
    EXPECT_EQ(jobs_->cellSelectionIndexes(), (IndexSet{2}));
    EXPECT_EQ(started_, (std::vector<uint32_t>{2}));
    QTest::keyClick(jobs_, Qt::Key_Delete);
    QTest::keyClick(jobs_, Qt::Key_Backspace);
    EXPECT_EQ(model_->jobModel_List.get().size(), 3u);
}

TEST_F(PanelIBViewTest, HoverToolsBySizeTypeAndWhatRemovesThem) {
    // Indexed by size type: small tiles have no tools, middle ones just the edit button, large
    // jobs also the two switches.
    const int expected[] = {0, 1, 3};
    for (int32_t t = 0; t <= 2; ++t) {
        PanelIBCell::createPanelImageWithList(model_->jobModel_List.get(), t);
        jobs_->reloadData();
        jobs_->showTools(1);
        EXPECT_EQ(visibleTools(), expected[t]) << "size type " << t;
    }
    // The last pass of the loop left three tools on show, so a count of zero proves that reloading
    // hides them.
    jobs_->reloadData();
    EXPECT_EQ(visibleTools(), 0);
    jobs_->showTools(0);
    // A change of ten points in width is enough to take the tools away.
    jobs_->resize(jobs_->width() - 10, jobs_->height());
    EXPECT_EQ(visibleTools(), 0);
}

TEST_F(PanelIBViewTest, ToolsToggleTheJobSwitchesAndOpenTheSetting) {
    // The switches exist only on large job tiles, so the jobs are rendered again at size type 2
    // before the tools are shown.
    PanelIBCell::createPanelImageWithList(model_->jobModel_List.get(), 2);
    jobs_->reloadData();
    jobs_->showTools(1);
    const auto j = model_->jobModel_List.get()[1];
    const bool before = j->isContinueScan;
    const BitmapRef tile = j->dispImage.get();
    // One click flips the flag in the model and gives it a newly rendered tile. The button's
    // checked state has to follow the model, as the last check of this group shows.
    PanelIBView::toolButton(PanelIBView::kToolContinueScan)->click();
    EXPECT_NE(j->isContinueScan, before);
    EXPECT_NE(j->dispImage.get(), tile);
    EXPECT_EQ(visibleTools(), 3); // the tools come back at once
    EXPECT_EQ(PanelIBView::toolButton(PanelIBView::kToolContinueScan)->isChecked(), j->isContinueScan);

    PanelIBView::toolButton(PanelIBView::kToolEdit)->click();
    PanelIBView::toolButton(PanelIBView::kToolEdit)->click(); // the pending equal request is replaced
    EXPECT_TRUE(opened_.empty());
    // Opening is put off until the run loop is serviced, even with no time added. Two clicks have
    // left a single request, so one entry arrives, with type 2 and job index 1.
    advance(0);
    EXPECT_EQ(opened_, (std::vector<std::pair<int32_t, int64_t>>{{2, 1}}));
}

} // namespace
} // namespace pgw::test
