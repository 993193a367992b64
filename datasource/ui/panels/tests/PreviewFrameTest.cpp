// The preview frame as a view, offscreen: its crop notifications, the
// cursor over the handles, dragging, zooming and hand mode.
#include "PreviewFrame.h"
#include "QtTestApp.h"
#include "foundation/NotificationCenter.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

namespace pv = qxds::ui::preview;
using qx::foundation::NotificationCenter;

// One recorded notification. The observer reads cropWhilePosting back from the frame during the
// post, so a test can tell whether the frame still held its old rectangle while it announced the
// new one.
struct SPost {
    std::string name;
    // Taken from the notification's object. An object that holds no rectangle is recorded as an
    // empty QRectF instead of stopping the observer.
    QRectF rect;
    QRectF cropWhilePosting;
};

class PreviewFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is constructed, so this comes
        // ahead of the scroll area.
        qx::ui::test::application();
        scrollerOwner = std::make_unique<QScrollArea>();
        QScrollArea& scroller = *scrollerOwner;
        scroller.setFrameShape(QFrame::NoFrame);
        scroller.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller.resize(440, 440);
        frame = new ComKelvarDevicesQxT72QXPreviewFrame(&scroller);
        scroller.show();
        frame->setBaseResolution(1200);
        // At zoom 1 this page is fitted into the 440 x 440 viewport with 20 pixels above and
        // below. It becomes 400 high and 400 x 10200 / 14400 = 283.3, made 284, wide, so one view
        // pixel stands for about 36 page units.
        frame->setBaseSize(QSizeF(10200, 14400));
        frame->setMinCropSize(QSizeF(384, 384));
        frame->setZoomRatio(1);
        // The observers are added after the setters above, so anything those post stays out of
        // posts.
        for (std::string_view name : {qxds::ui::kPreviewFrameCropChangingNotification,
                                      qxds::ui::kPreviewFrameCropChangedNotification})
            NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this](const qx::foundation::Notification& n) {
                    posts.push_back(
                        {n.name, pv::RectFromValue(n.object).value_or(QRectF()), frame->cropRect()});
                });
    }
    // The observers capture this and read frame, so they have to go before the fixture's members
    // are destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(this); }

    // Turns fractions of the crop rectangle's on-screen bounds into a mouse position: (0, 0) is
    // the top left handle, (1, 1) the bottom right one and (0.5, 0.5) the middle. The bounds are
    // read at each call, so the point follows a crop that an earlier drag has changed.
    QPoint BoundsPoint(double fx, double fy) const {
        const QRectF b = frame->cropBounds();
        return QPointF(b.x() + fx * b.width(), b.y() + fy * b.height()).toPoint();
    }

    std::unique_ptr<QScrollArea> scrollerOwner;
    ComKelvarDevicesQxT72QXPreviewFrame* frame = nullptr;
    std::vector<SPost> posts;
};

TEST_F(PreviewFrame, SettingTheCropAnnouncesItBeforeKeepingIt) {
    EXPECT_EQ(frame->imageFrame(), QRectF(78, 20, 284, 400));
    frame->setCropRect(QRectF(0, 0, 1000, 1000));
    posts.clear();
    // The left edge is rounded from 100.4 to 100, and the width is cut to what remains of the
    // page: 10200 - 100 = 10100.
    frame->setCropRect(QRectF(100.4, 0, 20000, 1000));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, qxds::ui::kPreviewFrameCropChangedNotification);
    EXPECT_EQ(posts[0].rect, QRectF(100, 0, 10100, 1000));
    // During the post the frame still returns the previous crop, so an observer has to take the
    // new one from the notification.
    EXPECT_EQ(posts[0].cropWhilePosting, QRectF(0, 0, 1000, 1000));
    EXPECT_EQ(frame->cropRect(), QRectF(100, 0, 10100, 1000));
}

TEST_F(PreviewFrame, ThePointerNearTheTopLeftCornerShowsItsCursor) {
    frame->setMouseTrackerEnabled(true);
    frame->setCropRect(QRectF(0, 0, 1000, 1000));
    const QPointF corner = frame->cropBounds().topLeft();
    // The handle reaches outside the crop: a point 3 pixels up and left of the corner still counts
    // as region 0.
    frame->mouseIdle(corner - QPointF(3, 3), true);
    EXPECT_EQ(frame->mouseRegion(), 0);
    EXPECT_EQ(frame->cursor().shape(), Qt::SizeFDiagCursor);
    // Not the key window: the arrow, though the region is known.
    frame->mouseIdle(corner - QPointF(3, 3), false);
    EXPECT_EQ(frame->cursor().shape(), Qt::ArrowCursor);
    frame->mouseIdle(QPointF(5, 5), true);
    EXPECT_EQ(frame->mouseRegion(), -1);
    EXPECT_EQ(frame->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PreviewFrame, APressWithoutMovementStillAnnouncesTheUnchangedRectangle) {
    frame->setMouseTrackerEnabled(true);
    frame->setCropRect(QRectF(1000, 2000, 3000, 4000));
    posts.clear();
    const QPoint inside = BoundsPoint(0.5, 0.5);
    // A press in the middle starts tracking, and the release alone posts the final notification.
    // No changing notification comes without a move.
    QTest::mousePress(frame, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(frame->isMouseTracking());
    QTest::mouseRelease(frame, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(frame->isMouseTracking());
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, qxds::ui::kPreviewFrameCropChangedNotification);
    EXPECT_EQ(posts[0].rect, QRectF(1000, 2000, 3000, 4000));
}

TEST_F(PreviewFrame, DraggingTheCornersStopsAtThePageAndAtTheMinimum) {
    frame->setMouseTrackerEnabled(true);
    frame->setCropRect(QRectF(1000, 2000, 3000, 4000));
    posts.clear();
    const QRectF before = frame->cropRect();
    QTest::mousePress(frame, Qt::LeftButton, {}, BoundsPoint(0, 0));
    // The page begins at (78, 20) in the view, so (2, 2) lies outside it and the dragged corner is
    // held at the page's origin.
    QTest::mouseMove(frame, QPoint(2, 2));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(1, 1));
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts.front().name, qxds::ui::kPreviewFrameCropChangingNotification);
    EXPECT_EQ(posts.back().name, qxds::ui::kPreviewFrameCropChangedNotification);
    EXPECT_EQ(posts.back().cropWhilePosting, before);
    // Dragged to the page's corner: the far corner stays where it was.
    EXPECT_EQ(frame->cropRect().topLeft(), QPointF(0, 0));
    // Mouse positions are whole pixels of about 36 page units, so the opposite corner may shift by
    // about one pixel's worth. The tolerance of 40 allows for that.
    EXPECT_NEAR(frame->cropRect().right(), before.right(), 40);
    EXPECT_NEAR(frame->cropRect().bottom(), before.bottom(), 40);

    QTest::mousePress(frame, Qt::LeftButton, {}, BoundsPoint(1, 1));
    // This pulls the bottom right corner past the top left one, which sits at the page's origin.
    // The crop neither flips nor vanishes but stops at the minimum size of 384 x 384, about 11
    // pixels on screen.
    QTest::mouseMove(frame, QPoint(5, 5));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(frame->cropRect().topLeft(), QPointF(0, 0));
    EXPECT_NEAR(frame->cropRect().width(), 384, 1);
    EXPECT_NEAR(frame->cropRect().height(), 384, 1);
}

TEST_F(PreviewFrame, ZoomingGrowsTheViewAndHandModeDragsOnlyAZoomedImage) {
    frame->setDragImageMode(true);
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_FALSE(frame->isMouseTracking()); // at zoom 1 no hand drag
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(200, 200));

    frame->setZoomRatio(2);
    // Zoom multiplies the viewport height, 440 x 2 = 880. The zoomed image fills the view from (0,
    // 0), without the margin it had at zoom 1.
    EXPECT_EQ(frame->height(), 880);
    EXPECT_EQ(frame->width(), 624); // 880 x 10200 / 14400, made whole
    EXPECT_EQ(frame->imageFrame(), QRectF(0, 0, 624, 880));
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_TRUE(frame->isMouseTracking());
    EXPECT_EQ(frame->cursor().shape(), Qt::ClosedHandCursor);
    // Pulling the image up by 50 pixels scrolls the view down, which is why the vertical bar must
    // leave 0 at the end. The bar works as the scroll position although its policy keeps it
    // hidden.
    QTest::mouseMove(frame, QPoint(200, 250));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(200, 250));
    EXPECT_EQ(frame->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_GT(scrollerOwner->verticalScrollBar()->value(), 0);
}

TEST_F(PreviewFrame, TheEmptyPageShowsItsMessageAndAnImageCoversThePage) {
    frame->setInformationMessage("Click Preview to see the page here.");
    QImage shot = frame->grab().toImage();
    // Somewhere in the middle of the page the grey text darkens a pixel.
    bool text = false;
    // The searched area lies inside the page, which spans x 78 to 362 and y 20 to 420. The limit
    // of 200 is below the surrounding grey of 0xd3 = 211, so that grey could not pass for text.
    for (int y = 150; y < 290 && !text; ++y)
        for (int x = 90; x < 350 && !text; ++x)
            text = qGray(shot.pixel(x, y)) < 200;
    EXPECT_TRUE(text);

    QImage page(1020, 1440, QImage::Format_RGB32);
    page.fill(QColor(0x20, 0x40, 0x80));
    // 1020 x 1440 pixels at 120 per inch is the same 8.5 x 12 inches as the base size of 10200 x
    // 14400 at 1200, so the image should cover the page exactly.
    frame->setPreviewResolution(120);
    frame->setPreviewImage(page);
    shot = frame->grab().toImage();
    EXPECT_EQ(shot.pixelColor(220, 220), QColor(0x20, 0x40, 0x80));
    // Close to the page's bottom right corner at (362, 420), which shows that the image is
    // stretched over the whole page, not just drawn from its origin.
    EXPECT_EQ(shot.pixelColor(360, 410), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(0xd3, 0xd3, 0xd3));
}

} // namespace
