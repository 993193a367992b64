/*
 * Drives a real MainWindow with its BrowserViewFactory and AppMainCntlr, all three built on one
 * shared AppModel, and checks what the widgets then show. Pages enter through arrive(), which
 * appends to the controller's list and then has the window display the new entry. The tests work
 * the controls by numeric tag and read the outcome back from the factory's data source, the
 * preview and the browser views. Sizes and zoom are compared only after the event loop has run,
 * because layout follows resizes and wheel events there.
 */
#include "BrowserViewFactory.h"
#include "MainWindow.h"

#include "ImageIBView.h"
#include "KdFlatWindow.h"
#include "PanelIBCell.h"
#include "PanelIBView.h"
#include "PreviewBaseView.h"
#include "ScanScreenActions.h"
#include "app/controller/job/AppMainCntlr.h"

#include "QtTestApp.h"
#include "TestEnvironment.h"

#include "ui/Animator.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace pgw;

namespace {

// A packed 24-bit image: rows are w * 3 bytes with no padding, so 60 by 80 gives 180 bytes a row
// and 14400 in all. One value fills every byte, which makes the picture grey whatever the channel
// order.
BitmapRef greyThumbnail(int32_t w, int32_t h) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    b->bitsPerPixel = 24;
    b->bytesPerRow = w * 3;
    // Both factors are widened before the multiplication, so the product is not computed in 32
    // bits.
    b->pixels.assign(size_t(b->bytesPerRow) * size_t(h), 0xB0);
    return b;
}

class BrowserViewFactoryTest : public test::FoundationTest {
protected:
    // The order is fixed by what each step takes: Qt needs its application object before the first
    // widget, the factory needs the model, and the window needs both. The controller is made from
    // the same model and attached last, to a finished window.
    void SetUp() override {
        FoundationTest::SetUp();
        qx::ui::test::application();
        qx::ui::Animator::setAnimationsEnabled(false);
        model_ = AppModel::initWithAppModelDict(nullptr);
        factory_ = std::make_shared<BrowserViewFactory>(model_);
        MainWindow::Options o;
        o.appModel = model_;
        o.factory = factory_;
        // The options are moved from here on; the fixture keeps its own shared pointers to the
        // model and the factory, so nothing below reads o again.
        window_ = std::make_unique<MainWindow>(std::move(o));
        window_->finishWindow();
        AppMainCntlr::Options c;
        c.appModel = model_;
        cntlr_ = AppMainCntlr::create(c);
        window_->setController(cntlr_);
    }
    // The controller is shut down while the window and factory still exist, and the window goes
    // before the factory it was built with. The icon cache is reached through a static call and
    // belongs to no fixture, so it is emptied here to keep one test's icons out of the next.
    void TearDown() override {
        cntlr_->shutdown();
        window_.reset();
        factory_.reset();
        cntlr_.reset();
        PanelIBCell::clearIconCache();
        FoundationTest::TearDown();
    }

    // Stands in for a scanned page: a 60 by 80 thumbnail for a page of 600 by 800, the same
    // proportions. The caller gets the page that the controller's list also holds, so later
    // changes to it can be seen from the test.
    std::shared_ptr<ImageInfoModel> arrive() {
        auto page = std::make_shared<ImageInfoModel>();
        page->imgInfo_PreThumbImage.set(greyThumbnail(60, 80));
        page->imgInfo_Width = 600;
        page->imgInfo_Height = 800;
        cntlr_->withImgInfoList([&](auto& list) { list.push_back(page); });
        // The count is read after the push, so minus one is the index of the new page: the first
        // arrival shows index 0, the second 2 - 1 = 1.
        window_->displayOfPreview(int32_t(cntlr_->countOfImgInfoDict()) - 1, page);
        return page;
    }

    std::shared_ptr<AppModel> model_;
    std::shared_ptr<BrowserViewFactory> factory_;
    std::unique_ptr<MainWindow> window_;
    std::shared_ptr<AppMainCntlr> cntlr_;
};

TEST_F(BrowserViewFactoryTest, PanelBrowsersListThePresetPanelsAsRenderedTiles) {
    const auto& o = window_->outlets();
    // The cells are those of blank panels, whatever the lists hold; a job's
    // the tallest, with three outputs, so that every job fits.
    const InputModel blankInput;
    const OutputModel blankOutput;
    JobModel tallestJob;
    // Must be filled before the table below takes its address; the cases hold plain pointers to
    // these locals, which outlive the loop.
    tallestJob.jobOutputModel_List.set(
        {std::make_shared<OutputModel>(), std::make_shared<OutputModel>(), std::make_shared<OutputModel>()});
    struct Case {
        QWidget* view;
        size_t count;
        const PanelModel* blank;
        int32_t sizeType;
    };
    const auto& inputs = model_->inputModel_List.get();
    const auto& outputs = model_->outputModel_List.get();
    const auto& jobs = model_->jobModel_List.get();
    // An empty list would let the loop pass with 0 items equal to 0. Jobs are not required, as a
    // model may start with none.
    ASSERT_FALSE(inputs.empty());
    ASSERT_FALSE(outputs.empty());
    for (const Case& c :
         {Case{o.InputPanel_IBView, inputs.size(), &blankInput, model_->input_PanelSizeType},
          Case{o.OutputPanel_IBView, outputs.size(), &blankOutput, model_->output_PanelSizeType},
          Case{o.JobPanel_IBView, jobs.size(), &tallestJob, model_->job_PanelSizeType}}) {
        // The outlet is a plain QWidget pointer; the assertion ends the test before a failed cast
        // is dereferenced.
        auto* view = dynamic_cast<PanelIBView*>(c.view);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->dataSource(), &factory_->dataSource());
        view->reloadData();
        EXPECT_EQ(view->numberOfItems(), int64_t(c.count));
        // The expected size comes from the same function that sizes a panel, fed with the blank
        // model, so the test holds no pixel numbers. The next check rules out that both sides are
        // merely empty.
        EXPECT_EQ(view->cellSize(), PanelIBCell::makePanelSize(c.blank, c.sizeType));
        EXPECT_FALSE(view->cellSize().isEmpty());
        EXPECT_EQ(view->size(), view->parentWidget()->size());
    }
    for (const auto& in : inputs) {
        EXPECT_TRUE(in->dispImage.get()) << "every input panel has its tile";
    }
}

TEST_F(BrowserViewFactoryTest, PagesFromTheControllerBecomeThumbnailsAndClearTogether) {
    auto* pages = dynamic_cast<ImageIBView*>(window_->outlets().Scan_PreImage_IBView);
    ASSERT_NE(pages, nullptr);
    // The page list is set up before the first arrive(), which appends to it and takes its index
    // from the count.
    cntlr_->initImgInfoArray();
    arrive();
    arrive();
    EXPECT_EQ(pages->numberOfItems(), 2);
    EXPECT_EQ(factory_->previewFeed()->insertedCount(), 2);
    // The scan screen's page counter follows the pages.
    QWidget* count = window_->item(mainwindow::Outlet::ScanContent, kTagPageCountLabel);
    ASSERT_NE(count, nullptr);
    auto* asLabel = qobject_cast<QLabel*>(count);
    // The counter may be a QLabel or another widget with a "text" property, so both ways of
    // reading it are covered. It shows only the total, after a slash.
    EXPECT_EQ(asLabel ? asLabel->text() : count->property("text").toString(), "/2");

    // The page list of the controller is what the browser edits.
    factory_->dataSource().pageRecords().withPageRecords([](auto& list) { EXPECT_EQ(list.size(), 2u); });

    // The flag is set on the window and read on the browser, which proves it is passed on. Both
    // values are tried so that a default cannot pass by chance.
    window_->setIsValidMouseDragged(false);
    EXPECT_FALSE(pages->isValidMouseDragged());
    window_->setIsValidMouseDragged(true);
    EXPECT_TRUE(pages->isValidMouseDragged());

    window_->clearPreview();
    EXPECT_EQ(pages->numberOfItems(), 0);
}

// The progress window counted the pages only when the scan began (0) and
// never again while they arrived.
TEST_F(BrowserViewFactoryTest, EachPageShownWhileScanningCountsOnTheProgressWindow) {
    // Reads a label of the progress window afresh at each call; the tag must belong to a QLabel,
    // as the cast is used directly.
    auto text = [this](int tag) {
        return qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(window_->outlets().ProcessWindow, tag))
            ->text();
    };
    cntlr_->initImgInfoArray();
    cntlr_->setAppState(101);
    // The text starts at 0 pages, so the 2 and 3 expected below can come only from the arrivals,
    // each of which goes through displayOfPreview().
    window_->setStateInfoStrForProcWin("Scanning: 0 pages received",
                                       "Use the scanner's scan panel to feed the pages.");
    arrive();
    arrive();
    EXPECT_EQ(text(6000), "Scanning: 2 pages received");
    EXPECT_EQ(text(6001), "Use the scanner's scan panel to feed the pages."); // the second line stays
    arrive();
    EXPECT_EQ(text(6000), "Scanning: 3 pages received");
}

TEST_F(BrowserViewFactoryTest, TheScanScreensPageControlsMoveThePreviewAndSelection) {
    auto* pages = dynamic_cast<ImageIBView*>(window_->outlets().Scan_PreImage_IBView);
    cntlr_->initImgInfoArray();
    for (int i = 0; i < 3; ++i) {
        arrive();
    }
    auto* field = qobject_cast<QLineEdit*>(window_->item(mainwindow::Outlet::ScanContent, 4004));
    ASSERT_NE(field, nullptr);
    // Page numbers in the field count from 1, indexes from 0. With three pages, 9 is beyond the
    // end and is held to the last page: index 2, and the field is rewritten to "3". setText()
    // alone commits nothing; the Return key does.
    field->setText("9");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(factory_->dataSource().preDisplayIndex(), 2);
    EXPECT_EQ(field->text(), "3");
    qobject_cast<QAbstractButton*>(window_->item(mainwindow::Outlet::ScanContent, 4003))->click();
    // One step back from index 2 gives 1, and the selection moves along with the page shown.
    EXPECT_EQ(factory_->dataSource().preDisplayIndex(), 1);
    EXPECT_EQ(pages->selectionIndexes(), IndexSet{1});
    qobject_cast<QAbstractButton*>(window_->item(mainwindow::Outlet::ScanContent, 4001))->click();
    // Starting from {1} among three pages, exactly the two that were not selected are left
    // selected.
    EXPECT_EQ(pages->selectionIndexes(), (IndexSet{0, 2}));

    // The grid: the slider sizes the cells.
    qobject_cast<QAbstractButton*>(window_->item(mainwindow::Outlet::ScanContent, 4011))->click();
    EXPECT_TRUE(window_->outlets().Scan_Preview_SplitSubView->isHidden());
    auto* zoom = qobject_cast<QAbstractSlider*>(window_->item(mainwindow::Outlet::ScanContent, 4009));
    // In the grid the slider has another range than the preview's zoom, where 100 stands for scale
    // 1. Here a value of 20000 gives cells of 200 by 200, a hundred slider units to each unit of
    // size.
    EXPECT_EQ(zoom->maximum(), 38600);
    zoom->setValue(20000);
    EXPECT_EQ(pages->cellSize(), QSizeF(200, 200));
}

// The preview's zoom and the scan screen's slider, end to end: Control +
// wheel on the page moves the slider, a frame change keeps a zoom, the
// slider zooms the page, and another page shown comes at zoom 1 with the
// slider back at 1.
TEST_F(BrowserViewFactoryTest, TheZoomSliderAndThePreviewsWheelZoomFollowEachOther) {
    cntlr_->initImgInfoArray();
    arrive();
    arrive();
    cntlr_->setAppState(100);
    cntlr_->setAppState(104); // the scan has ended: the pages wait for editing
    window_->transitionViewToScanning();
    // The window has to be shown and its events processed before measuring, or the viewport would
    // not yet have its laid-out size.
    window_->window()->resize(982, 720);
    window_->window()->show();
    QApplication::processEvents();
    PreviewBaseView* preview = factory_->preview();
    auto* zoom = qobject_cast<QAbstractSlider*>(window_->item(mainwindow::Outlet::ScanContent, 4009));
    QScrollArea* scroll = window_->outlets().Scan_PreviewScrollView;
    ASSERT_FALSE(preview->previewImage().isNull());
    ASSERT_EQ(zoom->value(), 100);

    // Sends Control + wheel straight to the preview. Qt counts 120 angle units to a notch, so five
    // notches are 600; the pixel delta is left null, so only the angle carries the movement.
    // Events are processed afterwards to let the layout catch up.
    auto wheel = [&](int notches) {
        const QPointF at(40, 40);
        QWheelEvent e(at, preview->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview, &e);
        QApplication::processEvents();
    };
    wheel(5);
    // Five notches add 0.1 each: 1.0 becomes 1.5. Multiplying by 1.1 each time would give about
    // 1.61 and fail.
    EXPECT_NEAR(preview->scaleValue(), 1.5, 1e-9);
    EXPECT_EQ(zoom->value(), 150) << "the slider follows the wheel";
    EXPECT_GT(preview->width(), scroll->viewport()->width());
    EXPECT_NEAR(window_->scanScreenActions().previewScale(), 1.5, 1e-9);

    // Kept before the resize, so that the page can be compared with its own size and not with the
    // new viewport.
    const QSize zoomed = preview->size();
    window_->window()->resize(1100, 800);
    QApplication::processEvents();
    EXPECT_NEAR(preview->scaleValue(), 1.5, 1e-9) << "a frame change keeps the zoom";
    EXPECT_EQ(preview->size(), zoomed) << "and the page its zoomed size";

    zoom->setValue(250);
    EXPECT_NEAR(preview->scaleValue(), 2.5, 1e-9) << "the slider zooms the page";
    // At scale 2.5 the page is about 2.5 viewports wide; 2.4 leaves room for rounding.
    EXPECT_GT(preview->width(), scroll->viewport()->width() * 2.4);

    // Changes the page in both ways. The thumbnail pass comes first and leaves page 0 shown, from
    // which the arrow then moves. The slider is put back to 250 in each pass, so the return to 100
    // has to come from the page change itself.
    for (const bool byArrow : {false, true}) {
        zoom->setValue(250);
        if (byArrow) {
            qobject_cast<QAbstractButton*>(window_->item(mainwindow::Outlet::ScanContent, 4006))->click();
        } else {
            factory_->selectPages({0}, true); // a click on the first thumbnail
        }
        QApplication::processEvents();
        EXPECT_EQ(preview->scaleValue(), 1.0) << byArrow;
        EXPECT_EQ(zoom->value(), 100) << byArrow;
        EXPECT_EQ(preview->size(), scroll->viewport()->size()) << byArrow;
    }
}

TEST_F(BrowserViewFactoryTest, TheWindowLeavesJobStartsToTheBrowsers) {
    // The data source starts the job of a clicked job panel; the window must
    // not start it a second time.
    EXPECT_TRUE(factory_->startsJobOnClick());
    // Only asks that the hook is set; no job is started here.
    EXPECT_TRUE(factory_->dataSource().hooks().executeScan);
}

} // namespace
