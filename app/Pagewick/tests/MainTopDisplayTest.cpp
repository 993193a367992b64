/*
 * Tests the planning of the top screen's switch between step, combined and favourites display,
 * without a window. planMainTopDisplay turns a snapshot of frames, visibility, stored type and
 * sender tag into a plan of moves, show or hide changes, button states and masks. stepDisplay()
 * gives the snapshot the planning tests start from, and applied() turns a plan back into a
 * snapshot, so that a second plan can start where the first ended. The last test drives the
 * animation guard with a clock set by hand.
 */
#include "MainTopDisplay.h"

#include <gtest/gtest.h>

using namespace pgw;

namespace {

constexpr double kCw = 982;

// The views as they stand in the step display.
TopDisplayInput stepDisplay(int32_t tag) {
    // The two bases fill y 0 to 676 and the headers the 44 points from there to 720. The
    // favourites base starts at x 982, wholly outside the content width, while its header starts
    // at 938, so that 44 points of it stay visible beside the step header.
    TopDisplayInput in;
    in.senderTag = tag;
    in.storedType = kMainTopDispStep;
    in.stepContentShown = true;
    in.favoritContentShown = false;
    in.cx = 0;
    in.cw = kCw;
    in.jobColumnWidth = favoritColumnWidth(1);
    in.stepHeader = {0, 676, kCw - 44, 44};
    in.favoritHeader = {kCw - 44, 676, 336, 44};
    in.stepBase = {0, 0, kCw, 676};
    in.favoritBase = {kCw, 0, 336, 676};
    return in;
}

// Gives nullptr when the plan leaves the view where it is. The result points into p.moves, so the
// plan has to outlive it; a temporary plan would leave it dangling.
const TopDisplayPlan::Move* moveOf(const TopDisplayPlan& p, TopView v) {
    for (const auto& m : p.moves) {
        if (m.view == v) {
            return &m;
        }
    }
    return nullptr;
}

// Applies the plan's moves and visibility to the input, as the window does.
TopDisplayInput applied(TopDisplayInput in, const TopDisplayPlan& p) {
    for (const auto& m : p.moves) {
        QRectF* f = m.view == TopView::StepHeader      ? &in.stepHeader
                    : m.view == TopView::FavoritHeader ? &in.favoritHeader
                    : m.view == TopView::StepBase      ? &in.stepBase
                                                       : &in.favoritBase;
        *f = m.to;
    }
    for (const auto* list : {&p.before, &p.after}) {
        for (const auto& v : *list) {
            (v.view == TopContent::Step ? in.stepContentShown : in.favoritContentShown) = v.shown;
        }
    }
    // The new type is stored for the next plan, but senderTag stays as it was in the input, so a
    // test that presses a button next has to set the tag itself.
    in.storedType = p.newType;
    return in;
}

} // namespace

TEST(MainTopDisplay, FavoritColumnWidthByJobTileSize) {
    EXPECT_EQ(favoritColumnWidth(0), 266);
    EXPECT_EQ(favoritColumnWidth(1), 336);
    EXPECT_EQ(favoritColumnWidth(2), 410);
    EXPECT_EQ(favoritColumnWidth(3), 0);
    EXPECT_EQ(favoritColumnWidth(-1), 0);
}

TEST(MainTopDisplay, StepToCombinedShowsTheFavoritesBeforeTheSlide) {
    const TopDisplayPlan p = planMainTopDisplay(stepDisplay(kTagTopToFavorit));
    ASSERT_EQ(p.kind, TopDisplayPlan::Kind::Apply);
    EXPECT_EQ(p.oldType, kMainTopDispStep);
    EXPECT_EQ(p.newType, kMainTopDispCombined);
    ASSERT_EQ(p.before.size(), 1u);
    EXPECT_EQ(p.before[0].view, TopContent::Favorit);
    EXPECT_TRUE(p.before[0].shown);
    EXPECT_TRUE(p.after.empty());
    // The column for tile size 1 takes 336 of the 982 points, so the step area shrinks to 646 and
    // the favourites start at x 646, both in the base and in the header row.
    const double j = 336;
    EXPECT_EQ(moveOf(p, TopView::StepBase)->to, QRectF(0, 0, kCw - j, 676));
    EXPECT_EQ(moveOf(p, TopView::FavoritBase)->to, QRectF(kCw - j, 0, j, 676));
    EXPECT_EQ(moveOf(p, TopView::StepHeader)->to, QRectF(0, 676, kCw - j, 44));
    EXPECT_EQ(moveOf(p, TopView::FavoritHeader)->to, QRectF(kCw - j, 676, j, 44));
    EXPECT_TRUE(p.toStepEnabled);
    EXPECT_TRUE(p.toFavoritEnabled);
}

TEST(MainTopDisplay, CombinedToFavoritesHidesTheStepAreaAfterTheSlide) {
    const TopDisplayInput combined =
        applied(stepDisplay(0), planMainTopDisplay(stepDisplay(kTagTopToFavorit)));
    // The same button goes one display further from here: step to combined on the first press,
    // combined to favourites on the second.
    TopDisplayInput in = combined;
    in.senderTag = kTagTopToFavorit;
    const TopDisplayPlan p = planMainTopDisplay(in);
    EXPECT_EQ(p.newType, kMainTopDispFavorit);
    EXPECT_TRUE(p.before.empty());
    ASSERT_EQ(p.after.size(), 1u);
    EXPECT_EQ(p.after[0].view, TopContent::Step);
    EXPECT_FALSE(p.after[0].shown);
    // Only the step header's right 44 points stay inside the left edge.
    const QRectF sh = moveOf(p, TopView::StepHeader)->to;
    EXPECT_DOUBLE_EQ(sh.x() + sh.width(), 44);
    EXPECT_EQ(moveOf(p, TopView::FavoritHeader)->to, QRectF(44, 676, kCw - 44, 44));
    EXPECT_EQ(moveOf(p, TopView::FavoritBase)->to, QRectF(0, 0, kCw, 676));
    EXPECT_DOUBLE_EQ(moveOf(p, TopView::StepBase)->to.right(), 0);
    EXPECT_TRUE(p.toStepEnabled);
    EXPECT_FALSE(p.toFavoritEnabled);
    EXPECT_EQ(p.maskStepHeader, 0u);
    EXPECT_EQ(p.maskFavoritHeader, 2u);
    EXPECT_EQ(p.maskStepBase, 16u);
    EXPECT_EQ(p.maskFavoritBase, 18u);
}

TEST(MainTopDisplay, StepDisplayMasksAndButtons) {
    const TopDisplayPlan p = planMainTopDisplay(stepDisplay(0));
    EXPECT_EQ(p.newType, kMainTopDispStep);
    EXPECT_TRUE(p.moves.empty()); // already in place
    EXPECT_FALSE(p.toStepEnabled);
    EXPECT_TRUE(p.toFavoritEnabled);
    EXPECT_EQ(p.maskStepHeader, 2u);
    EXPECT_EQ(p.maskFavoritHeader, 1u);
    EXPECT_EQ(p.maskStepBase, 18u);
    EXPECT_EQ(p.maskFavoritBase, 17u);
}

TEST(MainTopDisplay, SameTypeRequestOnlyNotifies) {
    EXPECT_EQ(planMainTopDisplay(stepDisplay(kTagTopToStep)).kind, TopDisplayPlan::Kind::NotifyOnly);
    TopDisplayInput fav = stepDisplay(kTagTopToFavorit);
    fav.storedType = 7; // any other stored value counts as the favourites display
    EXPECT_EQ(planMainTopDisplay(fav).kind, TopDisplayPlan::Kind::NotifyOnly);
}

TEST(MainTopDisplay, StartingWithStoredFavoritesPlacesTheViewsAndHidesTheStepArea) {
    TopDisplayInput in = stepDisplay(0);
    in.storedType = kMainTopDispFavorit;
    const TopDisplayPlan p = planMainTopDisplay(in);
    EXPECT_EQ(p.oldType, kMainTopDispStep); // read from the views
    // Both changes come after the moves here, the showing entry ahead of the hiding one, whereas
    // step to combined shows the favourites before any move.
    ASSERT_EQ(p.after.size(), 2u);
    EXPECT_EQ(p.after[0].view, TopContent::Favorit);
    EXPECT_TRUE(p.after[0].shown);
    EXPECT_EQ(p.after[1].view, TopContent::Step);
    EXPECT_FALSE(p.after[1].shown);
}

TEST(MainTopDisplay, OldTypeWithoutSenderIsReadFromTheViews) {
    TopDisplayInput in = stepDisplay(0);
    in.storedType = kMainTopDispStep;
    in.stepContentShown = false;
    in.favoritContentShown = true;
    EXPECT_EQ(planMainTopDisplay(in).oldType, kMainTopDispFavorit);
    in.stepContentShown = true;
    EXPECT_EQ(planMainTopDisplay(in).oldType, kMainTopDispCombined);
    in.stepContentShown = in.favoritContentShown = false;
    EXPECT_EQ(planMainTopDisplay(in).oldType, kMainTopDispCombined);
}

TEST(MainTopDisplay, TileSizeChangeResizesTheFavoritesColumn) {
    const TopDisplayInput combined =
        applied(stepDisplay(0), planMainTopDisplay(stepDisplay(kTagTopToFavorit)));
    for (int32_t size : {0, 1, 2}) {
        TopDisplayInput in = combined;
        in.jobColumnWidth = favoritColumnWidth(size);
        const TopDisplayPlan p = planMainTopDisplay(in);
        // For size 1 the column is already 336 wide and the plan need not hold a move, so the
        // width then comes from the input frame. Sizes 0 and 2 have to give 266 and 410.
        const auto* fb = moveOf(p, TopView::FavoritBase);
        const double width = fb ? fb->to.width() : in.favoritBase.width();
        EXPECT_EQ(width, favoritColumnWidth(size)) << size;
    }
}

TEST(MainTopDisplay, GuardRefusesAnimationsWithinSevenTenths) {
    qx::foundation::ManualClock clock(100);
    AnimationGuard guard(clock);
    EXPECT_TRUE(guard.isValidAnimation());
    // The guard accepts at 100, refuses at 100.5 and accepts at 100.7. If the refusal restarted
    // the wait, the last call would come only 0.2 s after it and fail.
    clock.advance(0.5);
    EXPECT_FALSE(guard.isValidAnimation());
    clock.advance(0.2); // 0.7 s after the accepted one, not after the refused one
    EXPECT_TRUE(guard.isValidAnimation());
}
