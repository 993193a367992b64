/*
 * Renders the screens' background views into images and compares single pixels, then checks how an
 * area header forwards clicks. Greys are written as one channel value times 0x010101, so 226
 * stands for 0xE2E2E2.
 */
#include "ScreenViews.h"
#include "QtTestApp.h"
#include "SkinPixels.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace uikit::test;

namespace {

class CountingParent : public QWidget {
public:
    int presses = 0;

protected:
    // Qt offers a press to the parent when the child ignores it, so this count reveals a press
    // that a header let through.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QImage rendered(QWidget& view, QColor behind = Qt::white) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(behind);
    // Leaves out DrawWindowBackground, so the colour filled in before stays visible wherever the
    // view paints nothing itself.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class ScreenViewsTest : public qx::ui::test::QtTest {};

} // namespace

TEST_F(ScreenViewsTest, EachViewPaintsItsTypesBackgroundOverItsBounds) {
    Top_StepScan_BaseView step;
    step.resize(50, 30);
    EXPECT_EQ(Top_StepScan_BaseView::kViewType, 3);
    const QImage image = rendered(step);
    EXPECT_EQ(rgbAt(image, 10, 10), 226 * 0x010101);
    EXPECT_EQ(rgbAt(image, 49, 10), 247 * 0x010101);

    EditImage_ShrinkView shrink; // only its bottom line: what lies behind shows
    shrink.resize(50, 30);
    EXPECT_EQ(rgbAt(rendered(shrink, Qt::red), 10, 10), 0xff0000);
    EXPECT_EQ(rgbAt(rendered(shrink, Qt::red), 10, 29), 174 * 0x010101);
}

TEST_F(ScreenViewsTest, ScreenHeadersShowAThinDarkLineAlongTheirBottom) {
    Scan_HeaderView header;
    header.resize(100, 44);
    const QImage image = rendered(header);
    EXPECT_EQ(rgbAt(image, 50, 20), 62 * 0x010101);
    EXPECT_EQ(rgbAt(image, 50, 41), 62 * 0x010101);
    const QColor line = image.pixelColor(50, 43);
    // 255 * 0.91 is about 232, with 2 steps allowed for rounding. The line covers rows 42 and 43
    // of the 44.
    EXPECT_NEAR(line.red(), 255 * 0.91, 2); // 9 % black over white
    EXPECT_EQ(image.pixelColor(50, 42), line);
}

TEST_F(ScreenViewsTest, AreaHeadersClickTheirFirstEnabledControl) {
    CountingParent parent;
    auto* header = new Top_StepHeaderView(&parent);
    header->resize(200, 40);
    auto* first = new QPushButton("Input", &parent);
    auto* second = new QPushButton("Output", &parent);
    QSignalSpy firstClicks(first, &QPushButton::clicked);
    QSignalSpy secondClicks(second, &QPushButton::clicked);

    QTest::mouseClick(header, Qt::LeftButton); // nothing related yet
    header->setRelatedView(first);
    header->setRelatedView2(second);
    QTest::mouseClick(header, Qt::LeftButton);
    first->setEnabled(false);
    QTest::mouseClick(header, Qt::LeftButton);
    second->setEnabled(false);
    // Of the four clicks, the first finds no related view, the second reaches the first button,
    // the third passes over the disabled one to the second, and this one finds none enabled.
    QTest::mouseClick(header, Qt::LeftButton);

    EXPECT_EQ(firstClicks.count(), 1);
    EXPECT_EQ(secondClicks.count(), 1);
    EXPECT_EQ(parent.presses, 0); // the press never travels on
}
