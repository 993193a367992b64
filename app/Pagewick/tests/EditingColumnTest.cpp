// The page editor in the real main window: the groups' accordion, the
// controls by page depth, live rendering, and an applied edit on its thread.
#include "BrowserViewFactory.h"
#include "EditImageCntlr.h"
#include "MainWindow.h"

#include "ImageIBView.h"
#include "PanelIBCell.h"
#include "app/controller/job/AppMainCntlr.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"

#include "KdWindow.h"
#include "QtTestApp.h"
#include "TestEnvironment.h"

#include "ui/Animator.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSplitter>
#include <QThread>

#include <gtest/gtest.h>

using namespace pgw;

namespace {

// Every test starts with an empty page list, a window of 982 by 720 and a temporary folder for the
// raw files that the edits read. The tests reach the controls through the editor by tag, with the
// small helpers below.
class EditingColumnTest : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        qx::ui::test::application();
        qx::ui::Animator::setAnimationsEnabled(false);
        model_ = AppModel::initWithAppModelDict(nullptr);
        factory_ = std::make_shared<BrowserViewFactory>(model_);
        MainWindow::Options o;
        o.appModel = model_;
        o.factory = factory_;
        window_ = std::make_unique<MainWindow>(std::move(o));
        window_->finishWindow();
        AppMainCntlr::Options c;
        c.appModel = model_;
        cntlr_ = AppMainCntlr::create(c);
        window_->setController(cntlr_);
        cntlr_->initImgInfoArray();
        window_->window()->resize(982, 720);
        editor_ = factory_->editor();
        ASSERT_NE(editor_, nullptr);
        PgwUtilsMethod::createTmpFolder();
        ASSERT_TRUE(PgwUtilsMethod::createAndTmpImgFolderPath());
    }
    // The wait comes first: an applied edit works on its own thread with the pages and their
    // files, so the controller, the window and the folder must not go while it runs. The temporary
    // folder is removed after everything that could use it.
    void TearDown() override {
        waitForRun();
        cntlr_->shutdown();
        window_.reset();
        factory_.reset();
        cntlr_.reset();
        PanelIBCell::clearIconCache();
        PgwUtilsMethod::removeTmpFolder();
        FoundationTest::TearDown();
    }

    // A page with a raw file of mid-grey rows, shown in the preview.
    std::shared_ptr<ImageInfoModel> arrive(int32_t bpp, int32_t w = 120, int32_t h = 160) {
        auto page = std::make_shared<ImageInfoModel>();
        // Read before the push, so it is both the index the page will have and a number that keeps
        // its file name apart from the others.
        const int n = int(cntlr_->countOfImgInfoDict());
        const std::string path =
            *PgwUtilsMethod::createAndTmpImgFolderPath() + "/tmpImg_" + std::to_string(n);
        // One-bit rows are rounded up to whole bytes: 120 pixels take 127 / 8 = 15 bytes, 121
        // would take 16. At 24 bits a row of 120 is 360 bytes, with no padding.
        const int32_t row = bpp == 1 ? (w + 7) / 8 : w * bpp / 8;
        writeFile(path, std::string(size_t(row) * size_t(h), char(bpp == 1 ? 0xFF : 0x80)));
        page->imgInfo_TmpImagePath.set(path);
        page->imgInfo_bpp = bpp;
        page->imgInfo_Width = w;
        page->imgInfo_Height = h;
        page->imgInfo_XRes = page->imgInfo_YRes = 300;
        // The thumbnail of 30 by 40 keeps the proportions of the default 120 by 160 page; its rows
        // are 30 * 3 = 90 bytes.
        auto thumb = std::make_shared<Bitmap>();
        thumb->width = 30;
        thumb->height = 40;
        thumb->bitsPerPixel = 24;
        thumb->bytesPerRow = 90;
        thumb->pixels.assign(90 * 40, 0x80);
        page->imgInfo_PreThumbImage.set(thumb);
        cntlr_->withImgInfoList([&](auto& list) { list.push_back(page); });
        window_->displayOfPreview(n, page);
        return page;
    }

    QAbstractButton* button(int tag) const { return qobject_cast<QAbstractButton*>(editor_->control(tag)); }
    // Flips the group's button and calls the editor's two handlers directly. setChecked() emits no
    // click, so the 0.7 s rule for clicks does not apply and groups can be switched without
    // waiting. As it flips, a second call with the same tag closes the group.
    void open(int tag) {
        QAbstractButton* b = button(tag);
        b->setChecked(!b->isChecked());
        editor_->startOrEndEditImage(b);
        editor_->updateEditImageViews(b, false);
    }
    // Changing the text in code does not count as finished editing in Qt, so the signal is emitted
    // by hand; the value is taken over only then.
    void type(int tag, const char* text) {
        auto* field = qobject_cast<QLineEdit*>(editor_->control(tag));
        field->setText(text);
        emit field->editingFinished();
    }
    std::string fieldText(int tag) const {
        return qobject_cast<QLineEdit*>(editor_->control(tag))->text().toStdString();
    }
    // Keeps the event loop turning while the edit thread works, so that what it posts to this
    // thread is delivered. It gives up after 20 seconds without failing, so a test that needs the
    // end must check isRunning() itself.
    void waitForRun() {
        QElapsedTimer t;
        t.start();
        while (editor_ && editor_->isRunning() && t.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    // The index is the one openGroup() reports: 0, 1 and 2 for the groups opened by buttons 4100,
    // 4200 and 4300. Other values would read past the table.
    int groupHeight(int group) const {
        static const char* names[] = {"_Image_Proc_ShrinkView", "_Image_Transform_ShrinkView",
                                      "_Image_Rotate_ShrinkView"};
        return window_->outlets().Scan_ContentView->findChild<QWidget*>(names[group])->height();
    }

    std::shared_ptr<AppModel> model_;
    std::shared_ptr<BrowserViewFactory> factory_;
    std::unique_ptr<MainWindow> window_;
    std::shared_ptr<AppMainCntlr> cntlr_;
    // Borrowed from factory_ and not to be used once that is released. It is null until SetUp()
    // sets it; waitForRun() checks this because gtest runs TearDown() even after a failed SetUp().
    EditImageCntlr* editor_ = nullptr;
};

TEST_F(EditingColumnTest, GroupsOpenOneAtATime) {
    // Without pages a click changes nothing.
    button(4100)->click();
    EXPECT_FALSE(button(4100)->isChecked());
    EXPECT_EQ(editor_->openGroup(), -1);

    arrive(24);
    // Measured while all groups are closed; it serves below to tell that the group opened, that it
    // closed again, and where the next group starts.
    const int closed = groupHeight(0);
    open(4100);
    EXPECT_EQ(editor_->openGroup(), 0);
    EXPECT_GT(groupHeight(0), closed);
    EXPECT_TRUE(editor_->isEditingImage());
    EXPECT_TRUE(factory_->preview()->isProcessingMode());

    // Revert and Apply stand under the samples' last row, inside the open group.
    QWidget* shrink = window_->outlets().Image_Proc_ShrinkView;
    // The controls may have different parents, so their positions are mapped to the group before
    // they are compared.
    const int applyTop = button(4103)->mapTo(shrink, QPoint(0, 0)).y();
    for (int tag = 4110; tag <= 4118; ++tag) {
        QWidget* sample = editor_->control(tag);
        EXPECT_LE(sample->mapTo(shrink, QPoint(0, sample->height())).y(), applyTop) << tag;
    }
    EXPECT_LE(applyTop + button(4103)->height(), shrink->height());

    // The revert-to-scan button stays in sight under the open group, at the minimum size too.
    cntlr_->setAppState(100); // the scan screen's layout follows the window
    window_->window()->resize(800, 600);
    QApplication::processEvents();
    QWidget* column = window_->outlets().Scan_ImageProc_BaseView;
    // Mapped to the column, as is the foot of the rotate group; the button must lie between that
    // foot and the column's end.
    const QRect revert(button(4020)->mapTo(column, QPoint(0, 0)), button(4020)->size());
    QWidget* rotate = window_->outlets().Image_Rotate_ShrinkView;
    EXPECT_GE(revert.top(), rotate->mapTo(column, QPoint(0, rotate->height())).y());
    EXPECT_LE(revert.bottom(), column->height());
    window_->window()->resize(982, 720);
    QApplication::processEvents();

    // Opening the second group closes the first, unchecks its button and moves the preview from
    // one mode to the other.
    open(4200);
    EXPECT_EQ(editor_->openGroup(), 1);
    EXPECT_EQ(groupHeight(0), closed);
    EXPECT_FALSE(button(4100)->isChecked());
    EXPECT_TRUE(factory_->preview()->isTransformMode());
    EXPECT_FALSE(factory_->preview()->isProcessingMode());
    EXPECT_EQ(window_->outlets().Image_Transform_ShrinkView->y(), closed) << "stacked below the closed group";

    open(4200);
    EXPECT_EQ(editor_->openGroup(), -1);
    EXPECT_FALSE(editor_->isEditingImage());
    EXPECT_EQ(editor_->editImageInfoModel(), nullptr) << "closing ends the edit";

    // A second click within 0.7 s of an accepted one is undone.
    button(4300)->click();
    button(4300)->click();
    // Without the rule the second click would have unchecked the button and closed the group; both
    // are still as the first click left them.
    EXPECT_TRUE(button(4300)->isChecked());
    EXPECT_EQ(editor_->openGroup(), 2);
}

// A scan start hides the column at once; every later layout keeps it as its
// toggle left it, at any window size.
TEST_F(EditingColumnTest, TheColumnHidesAsAScanStartsAndStaysAsItsToggleLeftIt) {
    auto job = std::make_shared<JobModel>();
    job->isImageProcess = true; // its header strip stays in sight
    cntlr_->setTmpCopyJobModel_Scan(job);
    window_->transitionViewToScanning();
    cntlr_->setAppState(100);
    const auto& o = window_->outlets();
    // The column takes 270 when shown; when hidden, a strip of 42 stays for its header. For W =
    // 982 the split view is 712 or 982 wide and the header starts at 712 or 940. W is read anew at
    // each call, after the pending layout, so the same sums hold at every window size.
    auto expectPanes = [&](bool shown, const char* when) {
        QApplication::processEvents();
        const int W = o.Scan_ContentView->width();
        EXPECT_EQ(o.Scan_ImageProc_BaseView->isHidden(), !shown) << when;
        EXPECT_EQ(o.Scan_SplitView->width(), shown ? W - 270 : W) << when;
        EXPECT_EQ(o.Scan_Preview_HeaderView->width(), shown ? W - 270 : W - 42) << when;
        EXPECT_EQ(o.Scan_ImageProc_HeaderView->x(), shown ? W - 270 : W - 42) << when;
        if (shown) {
            EXPECT_EQ(o.Scan_ImageProc_BaseView->x(), W - 270) << when;
        }
    };
    expectPanes(false, "as the scan starts");
    window_->window()->resize(800, 600);
    expectPanes(false, "hidden at the minimum size");
    button(4012)->click();
    expectPanes(true, "shown by its toggle");
    window_->window()->resize(1200, 800);
    expectPanes(true, "shown in a larger window");
}

// Paging with the arrows while zoomed during a crop: the group opens anew on
// the page shown, at zoom 1 with the slider, the crop and its fields agreeing.
TEST_F(EditingColumnTest, PagingDuringACropStartsTheEditAnewAtZoomOne) {
    arrive(24);
    arrive(24);
    open(4200);
    type(4223, "80");
    // This and the scale check below make sure a crop and a zoom exist before paging; otherwise
    // the reset values expected at the end would prove nothing. Typing 80 percent gives a crop
    // width of 0.8.
    ASSERT_NEAR(factory_->preview()->ratioOfCrop().width(), 0.8, 1e-6);
    auto* zoom = qobject_cast<QAbstractSlider*>(window_->item(mainwindow::Outlet::ScanContent, 4009));
    zoom->setValue(200);
    ASSERT_EQ(factory_->preview()->scaleValue(), 2.0);
    // Steps back from the second page to the first, index 0, while the crop is still open.
    qobject_cast<QAbstractButton*>(window_->item(mainwindow::Outlet::ScanContent, 4003))->click();
    EXPECT_EQ(factory_->dataSource().preDisplayIndex(), 0);
    EXPECT_EQ(editor_->openGroup(), 1);
    EXPECT_EQ(factory_->preview()->scaleValue(), 1.0);
    EXPECT_EQ(zoom->value(), 100);
    EXPECT_EQ(factory_->preview()->ratioOfCrop(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(fieldText(4223), "100");
}

TEST_F(EditingColumnTest, ControlsFollowThePageDepth) {
    arrive(8);
    open(4100);
    for (int tag = 4110; tag <= 4118; ++tag)
        EXPECT_EQ(!editor_->control(tag)->isHidden(), tag >= 4113) << tag;
    EXPECT_FALSE(editor_->control(4140)->isEnabled()) << "no grey for a grey page";
    EXPECT_TRUE(editor_->control(4141)->isEnabled());
    // The sample type counts from tag 4110, so type 4 is the button 4110 + 4 = 4114, checked next.
    EXPECT_EQ(editor_->editImageInfoModel()->sampleType, 4);
    EXPECT_TRUE(button(4114)->isChecked());
    // Closes the group; open() flips, so leaving it open would make the later call close it.
    open(4100);

    arrive(1);
    open(4100);
    for (int tag = 4110; tag <= 4118; ++tag)
        EXPECT_TRUE(editor_->control(tag)->isHidden()) << tag;
    for (int tag : {4122, 4123, 4141, 4102, 4103})
        EXPECT_FALSE(editor_->control(tag)->isEnabled()) << tag;
    // A one-bit page has a sample type too, though none of the sample buttons is shown for it.
    EXPECT_EQ(editor_->editImageInfoModel()->sampleType, 7);
}

TEST_F(EditingColumnTest, TonesRenderOncePerFrameOnTheScreenCopy) {
    auto page = arrive(24);
    open(4100);
    editor_->changeImageProcMode(1);
    // Values are held to the limit in the field as well as in the model: 150 becomes 100.
    // Fractions are cut towards zero, so -12.7 becomes -12 and not -13.
    type(4122, "150");
    EXPECT_EQ(fieldText(4122), "100");
    EXPECT_EQ(editor_->editImageInfoModel()->brightnessValue, 100);
    type(4122, "-12.7");
    EXPECT_EQ(fieldText(4122), "-12");
    EXPECT_EQ(editor_->editImageInfoModel()->brightnessValue, -12);

    // The image that Revert has to bring back at the end. QImage shares its data implicitly, so
    // this copy stays as it is when the preview is given a new picture.
    const QImage before = factory_->preview()->previewImage();
    type(4122, "60");
    type(4122, "70");
    EXPECT_TRUE(editor_->isRenderPending()) << "a burst of changes waits for the next frame";
    // Renders without waiting for the frame; this single call covers both the 60 and the 70.
    editor_->renderNow();
    const QImage after = factory_->preview()->previewImage();
    ASSERT_FALSE(after.isNull());
    // Compares the centre pixels only for being brighter, which leaves the exact tone curve open.
    EXPECT_GT(qGray(after.pixel(after.width() / 2, after.height() / 2)),
              qGray(before.pixel(before.width() / 2, before.height() / 2)));
    EXPECT_FALSE(page->imgInfo_DstImagePath.get()) << "live changes write no file";

    // Revert puts the screen copy back.
    button(4102)->click();
    EXPECT_EQ(factory_->preview()->previewImage(), before);
}

TEST_F(EditingColumnTest, ApplyRunsOverTheSelectedPagesAndReopensTheGroup) {
    auto first = arrive(24);
    auto second = arrive(24);
    auto* pages = qobject_cast<ImageIBView*>(window_->outlets().Scan_PreImage_IBView);
    // Both pages are selected before the group opens, as the run covers the selection and not just
    // the page shown.
    pages->setSelectionIndexes({0, 1});
    open(4300);
    button(4311)->click();
    EXPECT_TRUE(editor_->isRunning());
    waitForRun();
    // Tells a finished run from a wait that timed out, since waitForRun() returns in either case.
    EXPECT_FALSE(editor_->isRunning());
    for (const auto& page : {first, second}) {
        // Has to be fatal: the next line dereferences the path.
        ASSERT_TRUE(page->imgInfo_DstImagePath.get());
        EXPECT_TRUE(KD_Func::isExistsFile(*page->imgInfo_DstImagePath.get()));
    }
    EXPECT_EQ(editor_->openGroup(), 2) << "the group is open again for the shown page";
    EXPECT_NE(editor_->editImageInfoModel(), nullptr);

    // Revert to the scan, the button at the column's foot, throws the edited files away.
    QAbstractButton* revert = button(4020);
    ASSERT_NE(revert, nullptr);
    EXPECT_TRUE(revert->isEnabled()) << "enabled with pages";
    revert->click();
    waitForRun();
    EXPECT_FALSE(first->imgInfo_DstImagePath.get());
    EXPECT_FALSE(second->imgInfo_DstImagePath.get());
}

} // namespace
