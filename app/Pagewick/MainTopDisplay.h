// The top screen's three arrangements (step, combined, favourites): which
// content views show, where the two headers and two base views stand, their
// resizing rules and the arrow buttons' enabling.  planMainTopDisplay is
// the pure plan; the window applies it with or without the 0.2 s slide.
#pragma once

#include "foundation/Clock.h"

#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace pgw {

enum MainTopDispType : int32_t {
    kMainTopDispStep = 0,
    kMainTopDispCombined = 1,
    kMainTopDispFavorit = 2,
};

inline constexpr int32_t kTagTopToStep = 1001;
inline constexpr int32_t kTagTopToFavorit = 1002;
inline constexpr double kCollapsedHeaderWidth = 44;

// The favourites column of the combined display by job tile size; 0 for an unknown size.
double favoritColumnWidth(int32_t jobPanelSizeType);

// The views the plan moves, in the order it plans them.
enum class TopView { StepHeader, FavoritHeader, StepBase, FavoritBase };
// The content views it shows and hides.
enum class TopContent { Step, Favorit };

struct TopDisplayInput {
    int32_t senderTag = 0; // 0: no sender
    int32_t storedType = 0;
    bool stepContentShown = true;
    bool favoritContentShown = false;
    double cx = 0, cw = 0; // the top content view's x and width
    double jobColumnWidth = 0;
    QRectF stepHeader, favoritHeader, stepBase, favoritBase;
};

struct TopDisplayPlan {
    enum class Kind {
        Apply,      // run the plan
        NotifyOnly, // same type asked by a sender: only the frame-change notification
    };
    Kind kind = Kind::Apply;
    int32_t oldType = 0;
    int32_t newType = 0;
    struct Visibility {
        TopContent view;
        bool shown;
    };
    std::vector<Visibility> before, after;
    struct Move {
        TopView view;
        QRectF from, to;
    };
    std::vector<Move> moves; // only frames that really change
    // Resizing masks (1 flexible left margin, 2 flexible width, 16 flexible height).
    uint32_t maskStepHeader = 0, maskFavoritHeader = 0, maskStepBase = 0, maskFavoritBase = 0;
    bool toStepEnabled = false, toFavoritEnabled = false;
};

// The plan for a request; the caller has already checked that no job runs and
// asks the animation guard only for a plan of kind Apply.
TopDisplayPlan planMainTopDisplay(const TopDisplayInput& in);

// Refuses an animated change within 0.7 s of the last accepted one, so
// repeated clicks do not stack slides.
class AnimationGuard {
public:
    static constexpr double kInterval = 0.7;
    explicit AnimationGuard(const qx::foundation::Clock& clock = qx::foundation::Clock::steady())
        : clock_(clock) {}
    // True, and the time recorded, when at least 0.7 s have passed.
    bool isValidAnimation();

private:
    const qx::foundation::Clock& clock_;
    std::optional<double> last_;
};

} // namespace pgw
