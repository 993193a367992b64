// The preview view driven by mouse and wheel events: what it posts, the
// zoom bounds, and the ends of crop and straighten drags.
#include "PreviewBaseView.h"

#include "QtTestApp.h"
#include "foundation/NotificationCenter.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <map>
#include <memory>

namespace pgw {
namespace {

// The fixture puts a 600 x 400 view on a document widget in a scroll area and gives it a picture
// that fits at 300 x 200, for a page of 3000 x 2000 pixels. posts_ counts the view's notifications
// by name.
class PreviewBaseViewTest : public qx::ui::test::QtTest {
protected:
    void SetUp() override {
        area_ = std::make_unique<QScrollArea>();
        area_->resize(600, 400);
        auto* doc = new QWidget;
        doc->resize(600, 400);
        view_ = new PreviewBaseView(doc);
        view_->setGeometry(doc->rect());
        area_->setWidget(doc);
        area_->show();
        QImage page(300, 200, QImage::Format_RGB888);
        page.fill(Qt::white);
        view_->setSrcFitImageSize({300, 200});
        view_->setRealImageSize({3000, 2000});
        view_->setPreviewImage(page);
        auto& centre = qx::foundation::NotificationCenter::defaultCenter();
        // The observers join after the setters above have run, so anything those post stays out of
        // the counts.
        for (std::string_view name :
             {kScrollWheelDidChange, kDegreeForRotateDidChange, kRatioOfCropDidChange}) {
            centre.addObserver(this, name, view_,
                               [this](const qx::foundation::Notification& n) { ++posts_[n.name]; });
        }
    }
    // Each observer's closure holds this fixture, and the default centre outlives it, so they must
    // leave before the fixture is destroyed.
    void TearDown() override { qx::foundation::NotificationCenter::defaultCenter().removeObserver(this); }

    // Qt counts 120 angle units to a standard wheel notch. sendEvent delivers at once, so a test
    // can check the result on its next line.
    void wheel(double notches, Qt::KeyboardModifiers modifiers) {
        const QPointF at(300, 200);
        QWheelEvent e(at, view_->mapToGlobal(at), QPoint(), QPoint(0, int(notches * 120)), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_, &e);
    }
    // Moves in two steps, half-way and then the full way, and does not release, so a test can
    // check the state in mid-drag and choose its own release point. The last move is built by hand
    // and keeps its fractional position.
    void drag(QPointF from, QPointF to) {
        QTest::mousePress(view_, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(view_, ((from + to) / 2).toPoint());
        QMouseEvent move(QEvent::MouseMove, to, view_->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view_, &move);
    }

    std::unique_ptr<QScrollArea> area_;
    PreviewBaseView* view_ = nullptr;
    std::map<std::string, int> posts_;
};

TEST_F(PreviewBaseViewTest, ControlWheelZoomsWithinItsBoundsAndSaysSo) {
    wheel(1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view_->scaleValue(), 1.1);
    EXPECT_GT(view_->width(), 600) << "the document grows with the zoom";
    view_->setScaleValue(4.0);
    wheel(1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view_->scaleValue(), 4.0);
    view_->setScaleValue(1.0);
    wheel(-1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view_->scaleValue(), 1.0);
    // One post for each of the three Control + wheel turns; the two setScaleValue calls add none.
    EXPECT_EQ(posts_[std::string(kScrollWheelDidChange)], 3) << "posted at the bounds too";

    wheel(1, Qt::NoModifier);
    // Without a picture, Control + wheel must neither post nor zoom; a zoom would read 1.1 below.
    view_->setPreviewImage(QImage());
    wheel(1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view_->scaleValue(), 1.0);
    EXPECT_EQ(posts_[std::string(kScrollWheelDidChange)], 3) << "plain scrolling posts nothing";
}

TEST_F(PreviewBaseViewTest, ModesResetAndKeepTheZoom) {
    view_->setScaleValue(2.0);
    view_->setIsRotateMode(true);
    view_->setPreviewImage(QImage(10, 10, QImage::Format_Grayscale8));
    EXPECT_DOUBLE_EQ(view_->scaleValue(), 2.0) << "an edit mode keeps the zoom";
    view_->setIsRotateMode(false);
    view_->setPreviewImage(QImage(10, 10, QImage::Format_Grayscale8));
    EXPECT_DOUBLE_EQ(view_->scaleValue(), 1.0);

    view_->setDegreeForRotate(4);
    view_->setRatioOfCrop({0.2, 0.2, 0.5, 0.5});
    // Transform mode was not switched on in this test, yet switching it off still has to clear the
    // angle and the crop.
    view_->setIsTransformMode(false);
    EXPECT_EQ(view_->degreeForRotate(), 0.0);
    EXPECT_EQ(view_->ratioOfCrop(), QRectF(0, 0, 1, 1));
}

TEST_F(PreviewBaseViewTest, CropDragAppliesItsReleaseStraightenDoesNot) {
    view_->setIsTransformMode(true);
    const QRectF pic = view_->drawImageRc();
    // The picture spans x = 150 to 450. Dragging the right edge to 390 leaves 240 of 300 points, a
    // width of 0.8; the release at 360 leaves 210, which is 0.7.
    ASSERT_EQ(pic.size(), QSizeF(300, 200));
    // The right edge grip, dragged 60 points left, then released 30 further.
    const QPointF edge(pic.right(), pic.center().y());
    drag(edge, edge - QPointF(60, 0));
    EXPECT_TRUE(view_->isMouseTracking());
    EXPECT_NEAR(view_->ratioOfCrop().width(), 0.8, 1e-9);
    QTest::mouseRelease(view_, Qt::LeftButton, {}, (edge - QPointF(90, 0)).toPoint());
    EXPECT_FALSE(view_->isMouseTracking());
    EXPECT_NEAR(view_->ratioOfCrop().width(), 0.7, 1e-9);
    // The half-way move, the full move and the release each post once.
    EXPECT_EQ(posts_[std::string(kRatioOfCropDidChange)], 3);

    const QPointF grip = view_->drawSkewRect().center();
    drag(grip, grip + QPointF(40, 0));
    EXPECT_GT(view_->degreeForRotate(), 0.0);
    const double angle = view_->degreeForRotate();
    QTest::mouseRelease(view_, Qt::LeftButton, {}, (grip + QPointF(200, 0)).toPoint());
    EXPECT_DOUBLE_EQ(view_->degreeForRotate(), angle);
    // 40 points at a tenth of a degree each give 4.0. Had the release 200 points out counted, the
    // angle would have run to its limit of 10.
    EXPECT_DOUBLE_EQ(angle, 4.0);
    EXPECT_EQ(posts_[std::string(kDegreeForRotateDidChange)], 2);
}

TEST_F(PreviewBaseViewTest, DrawsTheCropOutlineInTransformMode) {
    // Taken before the mode changes, as the reference for the dimming. Point (10, 10) lies outside
    // the picture, which starts at (150, 100).
    const QImage plain = view_->grab().toImage();
    view_->setIsTransformMode(true);
    view_->setRatioOfCrop({0.25, 0.25, 0.5, 0.5});
    const QImage shot = view_->grab().toImage();
    EXPECT_LT(shot.pixelColor(10, 10).lightness(), plain.pixelColor(10, 10).lightness() * 0.6)
        << "dimmed outside the page";
    // The crop is (225, 150) with size 150 x 100, so the outline is sampled at (225, 200) and the
    // page at (232, 155), clear of the line.
    const QRectF crop = view_->drawCropRect();
    const QColor outline = shot.pixelColor(QPointF(crop.left(), crop.center().y()).toPoint());
    EXPECT_GT(outline.blue(), outline.red() + 60) << "the crop outline";
    EXPECT_EQ(shot.pixelColor((crop.topLeft() + QPointF(7, 5)).toPoint()), QColor(Qt::white))
        << "the page inside";
}

} // namespace
} // namespace pgw
