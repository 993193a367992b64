/*
 * Works out a change of arrangement as plain data, without touching a view. With a sender the goal
 * lies one place from the stored type along step, combined, favourites; without one the stored
 * type is the goal, and the old type is read from what is showing. From these two types follow the
 * visibility changes, frames, masks and button states. Only AnimationGuard keeps state between
 * calls.
 */
#include "MainTopDisplay.h"

namespace pgw {

namespace {

constexpr uint32_t kMinXMargin = 1;
constexpr uint32_t kWidthSizable = 2;
constexpr uint32_t kHeightSizable = 16;

int32_t typeFromViews(bool stepShown, bool favoritShown) {
    if (stepShown && !favoritShown) {
        return kMainTopDispStep;
    }
    if (!stepShown && favoritShown) {
        return kMainTopDispFavorit;
    }
    // Both contents showing, or neither, counts as combined.
    return kMainTopDispCombined;
}

// The ends hold: from step, tag 1001 stays at step, while from favourites it leads to combined. A
// stored value outside the three is treated as favourites, and any tag but 1001 moves towards
// favourites.
int32_t nextType(int32_t stored, int32_t tag) {
    const bool toStep = tag == kTagTopToStep;
    switch (stored) {
    case kMainTopDispStep:
        return toStep ? kMainTopDispStep : kMainTopDispCombined;
    case kMainTopDispCombined:
        return toStep ? kMainTopDispStep : kMainTopDispFavorit;
    default:
        return toStep ? kMainTopDispCombined : kMainTopDispFavorit;
    }
}

QRectF withX(const QRectF& r, double x, double w) {
    return QRectF(x, r.y(), w, r.height());
}

} // namespace

double favoritColumnWidth(int32_t jobPanelSizeType) {
    switch (jobPanelSizeType) {
    case 0:
        return 266;
    case 1:
        return 336;
    case 2:
        return 410;
    default:
        return 0;
    }
}

TopDisplayPlan planMainTopDisplay(const TopDisplayInput& in) {
    TopDisplayPlan p;
    if (in.senderTag != 0) {
        p.oldType = in.storedType == 0 || in.storedType == 1 ? in.storedType : kMainTopDispFavorit;
        p.newType = nextType(in.storedType, in.senderTag);
        if (p.newType == p.oldType) {
            // Masks, moves and button states are still at their defaults here, so the caller must
            // not apply them.
            p.kind = TopDisplayPlan::Kind::NotifyOnly;
            return p;
        }
    } else {
        p.newType = in.storedType;
        // Without a sender equal types do not end the plan, so the frames are also worked out
        // afresh for a new width.
        p.oldType = typeFromViews(in.stepContentShown, in.favoritContentShown);
    }
    const int32_t n = p.newType, o = p.oldType;
    using V = TopDisplayPlan::Visibility;
    if (n == kMainTopDispStep) {
        if (o == kMainTopDispFavorit) {
            p.after = {V{TopContent::Step, true}, V{TopContent::Favorit, false}};
        } else {
            p.after = {V{TopContent::Favorit, false}};
        }
    } else if (n == kMainTopDispCombined) {
        // Shown before the move so that it is visible while sliding in; the other arrangements
        // hide content only after the move.
        p.before = {V{o == kMainTopDispFavorit ? TopContent::Step : TopContent::Favorit, true}};
    } else {
        if (o == kMainTopDispStep) {
            p.after = {V{TopContent::Favorit, true}, V{TopContent::Step, false}};
        } else {
            p.after = {V{TopContent::Step, false}};
        }
    }

    // With cx 0, cw 1000 and j 336, step gives its header 956 and puts the favourites header at
    // 956 and their base at 1000, beyond the right edge. Combined splits at 664. For favourites, a
    // step header 956 wide goes to -912, and the favourites header runs from 44 to 1000.
    const double cx = in.cx, cw = in.cw, j = in.jobColumnWidth, c = kCollapsedHeaderWidth;
    QRectF sh = in.stepHeader, fh = in.favoritHeader, sb = in.stepBase, fb = in.favoritBase;
    QRectF tsh, tfh, tsb, tfb;
    if (n == kMainTopDispStep) {
        // Coming from favourites the step views stand off to the left and must return to cx;
        // otherwise they keep their x.
        const bool fromFavorit = o == kMainTopDispFavorit;
        tsh = withX(sh, fromFavorit ? cx : sh.x(), cw - c);
        tfh = withX(fh, cw - c, fh.width());
        tsb = withX(sb, fromFavorit ? cx : sb.x(), cw);
        tfb = withX(fb, cw, fb.width());
    } else if (n == kMainTopDispCombined) {
        tsh = withX(sh, cx, cw - j);
        tfh = withX(fh, cw - j, j);
        tsb = withX(sb, cx, cw - j);
        tfb = withX(fb, cw - j, j);
    } else {
        // The step header keeps only its right 44 points inside the left edge.
        tsh = withX(sh, cx - sh.width() + c, sh.width());
        tfh = withX(fh, c, cw - c);
        tsb = withX(sb, cx - sb.width(), sb.width());
        tfb = withX(fb, 0, cw);
    }
    const std::pair<TopView, std::pair<QRectF, QRectF>> planned[] = {
        {TopView::StepHeader, {sh, tsh}},
        {TopView::FavoritHeader, {fh, tfh}},
        {TopView::StepBase, {sb, tsb}},
        {TopView::FavoritBase, {fb, tfb}},
    };
    for (const auto& [view, frames] : planned) {
        if (frames.first != frames.second) {
            p.moves.push_back({view, frames.first, frames.second});
        }
    }

    // The side that fills the window takes up a change in width; in step and combined the
    // favourites side keeps its width and follows the right edge.
    if (n <= kMainTopDispCombined) {
        p.maskStepHeader = kWidthSizable;
        p.maskFavoritHeader = kMinXMargin;
        p.maskStepBase = kWidthSizable | kHeightSizable;
        p.maskFavoritBase = kMinXMargin | kHeightSizable;
    } else {
        p.maskStepHeader = 0;
        p.maskFavoritHeader = kWidthSizable;
        p.maskStepBase = kHeightSizable;
        p.maskFavoritBase = kWidthSizable | kHeightSizable;
    }
    p.toStepEnabled = n != kMainTopDispStep;
    p.toFavoritEnabled = n != kMainTopDispFavorit;
    return p;
}

bool AnimationGuard::isValidAnimation() {
    const double now = clock_.now();
    // A refused call does not move the recorded time, so steady clicking cannot block changes for
    // good: calls at 0, 0.5 and 0.8 s are accepted, refused and accepted.
    if (last_ && now - *last_ < kInterval) {
        return false;
    }
    last_ = now;
    return true;
}

} // namespace pgw
