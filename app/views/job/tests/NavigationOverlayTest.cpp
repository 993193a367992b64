// The first-run balloons: their widths by the length of their texts, their
// places beside the controls they point at, one overlay at a time, and the
// shield that takes them away.
#include "NavigationOverlay.h"

#include "ui/Coordinates.h"
#include "ui/ViewTag.h"

#include "KdColoedView.h"
#include "KdPopoverWindow.h"
#include "QtTestApp.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pgw {
namespace {

const BalloonInfo& step1 = kBallonInfos[0];
const BalloonInfo& modeChange = kBallonInfos[3];

TEST(BalloonLayoutTest, AStepBalloonWidensOnlyForALabelWiderThan140) {
    struct Case {
        double titleText, messageText;
        double width, titleWidth, messageWidth;
    };
    for (const Case c : {
             Case{40, 120, 230, 140, 140},   // both fit: 140-point labels, 230 wide
             Case{40, 134.5, 230, 140, 140}, // text + 5 just under 140
             Case{40, 135.2, 231, 140, 141}, // 140.2 rounds up to 141: 141 + 90
             Case{180.3, 60, 276, 186, 140}, // the title decides
             Case{20, 300, 395, 140, 305},   // the message decides
         }) {
        const BalloonLayout l = layoutBalloon(step1, c.titleText, c.messageText);
        EXPECT_EQ(l.width, c.width) << c.titleText << " " << c.messageText;
        ASSERT_TRUE(l.titleFrame && l.messageFrame);
        EXPECT_EQ(*l.titleFrame, QRectF(35, 47, c.titleWidth, 22));
        EXPECT_EQ(*l.messageFrame, QRectF(35, 26, c.messageWidth, 18));
    }
}

TEST(BalloonLayoutTest, AMessageOnlyBalloonStays244UntilItsWrappedWidthPasses154) {
    struct Case {
        double messageText;
        double width, labelWidth;
    };
    // (text + 5) x 0.7: 215 gives 154 exactly, 300 gives 213.5 -> 214.
    for (const Case c :
         {Case{100, 244, 154}, Case{215, 244, 154}, Case{216, 245, 155}, Case{300, 304, 214}}) {
        const BalloonLayout l = layoutBalloon(modeChange, std::nullopt, c.messageText);
        EXPECT_EQ(l.width, c.width) << c.messageText;
        ASSERT_TRUE(l.messageFrame);
        EXPECT_FALSE(l.titleFrame);
        // Centred in the balloon, whole points.
        EXPECT_EQ(*l.messageFrame, QRectF(std::trunc((c.width - c.labelWidth) / 2), 29, c.labelWidth, 36));
    }
}

TEST(BalloonLayoutTest, BalloonsStandBesideTheirAnchors) {
    const QRectF label(16, 500, 300, 20);
    // Arrow at the left: at the end of the label's text, the arrow level with its middle.
    EXPECT_EQ(balloonOrigin(step1, 230, label, 120.0), QPointF(16 + 120 - 6, 510 - (94 - 36) + 10));
    EXPECT_EQ(balloonOrigin(step1, 230, label, std::nullopt), QPointF(316 - 6, 462));
    // Arrow at the top: under the button, the arrow 25 points from the balloon's right corner.
    const QRectF button(900.5, 650, 28, 28);
    EXPECT_EQ(balloonOrigin(modeChange, 244, button, std::nullopt),
              QPointF(std::trunc(900.5 + 20 - 219), 562));
}

class NavigationOverlayTest : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        qx::ui::test::application();
        window_ = std::make_unique<QWidget>();
        window_->resize(982, 700);
        content_ = new QWidget(window_.get());
        content_->setGeometry(window_->rect());
        auto* step1Label = new QLabel("Choose how to scan", content_);
        qx::ui::setTag(step1Label, 1011);
        step1Label->setGeometry(44, 100, 300, 20);
        for (int tag : {1021, 1032}) {
            auto* w = new QWidget(content_);
            qx::ui::setTag(w, tag);
            w->setGeometry(400, 300 + tag - 1021, 200, 40);
        }
        // No control 1002: its balloon stays at the origin.
        overlay_ = std::make_unique<NavigationOverlay>(
            NavigationOverlay::Parts{content_, [this] { ++removed_; }, [this] { ++recalculated_; }});
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        overlay_.reset();
        window_.reset();
        FoundationTest::TearDown();
    }

    std::unique_ptr<QWidget> window_;
    QWidget* content_ = nullptr;
    std::unique_ptr<NavigationOverlay> overlay_;
    int removed_ = 0, recalculated_ = 0;
};

TEST_F(NavigationOverlayTest, ShowsOneOverlayOfFourBalloonsOverTheDarkShield) {
    overlay_->showPgwNavigation();
    overlay_->showPgwNavigation();
    ASSERT_EQ(overlay_->balloons().size(), 4u);
    EXPECT_EQ(content_->findChildren<QWidget*>("darkShield").size(), 1);
    EXPECT_EQ(content_->findChildren<QWidget*>("navigationBalloon").size(), 4);
    EXPECT_EQ(removed_, 1);
    KdColoedView* shield = overlay_->darkShield();
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->geometry(), content_->rect());
    EXPECT_EQ(shield->color(), QColor(0, 0, 0, 51));
    EXPECT_TRUE(shield->wrapMode());
    // The missing anchor leaves its balloon at the parent's origin (y-up).
    EXPECT_EQ(qx::ui::frameOf(overlay_->balloons()[3]).topLeft(), QPointF(0, 0));
    // The first points at the end of the step label's text.
    auto* label = static_cast<QLabel*>(qx::ui::itemInViewFromTag(content_, 1011));
    const double textEnd = 44 + QFontMetricsF(label->font()).horizontalAdvance(label->text());
    EXPECT_EQ(qx::ui::frameOf(overlay_->balloons()[0]).x(), std::trunc(textEnd - 6));
}

TEST_F(NavigationOverlayTest, AClickOnTheShieldEscapeOrAResizeTakesTheOverlayAway) {
    overlay_->showPgwNavigation();
    QTest::mouseClick(overlay_->darkShield(), Qt::LeftButton);
    EXPECT_TRUE(overlay_->balloons().empty());
    EXPECT_EQ(overlay_->darkShield(), nullptr);
    EXPECT_EQ(recalculated_, 1);

    overlay_->showPgwNavigation();
    EXPECT_EQ(overlay_->balloons().size(), 4u);
    content_->resize(1000, 720);
    EXPECT_TRUE(overlay_->balloons().empty());
    EXPECT_EQ(overlay_->darkShield(), nullptr);

    // Escape, as the keyboard's way to leave it.
    overlay_->showPgwNavigation();
    QTest::keyClick(content_->window(), Qt::Key_Escape);
    EXPECT_TRUE(overlay_->balloons().empty());
    EXPECT_EQ(overlay_->darkShield(), nullptr);
}

} // namespace
} // namespace pgw
