// The first-run navigation: four balloons over a dark shield that point at
// the main screen's steps, its scan button and its display switch; a click
// on the shield or a resize of the window takes them away.  The dark shield
// also covers the main window while a skinned alert runs.  Main thread only.
#pragma once

#include "KdColoedView.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace pgw {

struct BalloonInfo {
    const char* titleKey; // none: a message-only balloon
    const char* messageKey;
    double width;
    double height;
    int32_t arrowEdge;
    double distanceFromCorner;
    int32_t anchorTag; // the main-window control it points at
};

inline constexpr BalloonInfo kBallonInfos[] = {
    {"Nav_Title_Step1", "Nav_Step1_Message", 230, 94, 0, 36, 1011},
    {"Nav_Title_Step2", "Nav_Step2_Message", 230, 94, 0, 36, 1021},
    {"Nav_Title_Step3", "Nav_Step3_Message", 230, 94, 0, 52, 1032},
    {nullptr, "Nav_ModeChange_Message", 244, 94, 2, 25, 1002},
};
inline constexpr int sBallonInfoCount = int(std::size(kBallonInfos));

// A balloon's size and its labels' frames (y-up inside the balloon) for
// texts of the given widths (none: no such text).
struct BalloonLayout {
    double width = 0;
    std::optional<QRectF> titleFrame;
    std::optional<QRectF> messageFrame;
};
BalloonLayout layoutBalloon(const BalloonInfo& info, std::optional<double> titleTextWidth,
                            std::optional<double> messageTextWidth);
// The balloon's origin (y-up in the parent) beside an anchor with `bounds`
// in the parent; `anchorTextWidth` when the anchor is a text field with text.
QPointF balloonOrigin(const BalloonInfo& info, double balloonWidth, const QRectF& bounds,
                      std::optional<double> anchorTextWidth);

class NavigationOverlay {
public:
    struct Parts {
        QWidget* contentView = nullptr; // the main window's content view
        // Browsers whose tool tips the balloons would cover; they recompute theirs afterwards.
        std::function<void()> removeBrowserToolTips;
        std::function<void()> recalcBrowserToolTips;
    };

    explicit NavigationOverlay(Parts parts);
    ~NavigationOverlay();
    NavigationOverlay(const NavigationOverlay&) = delete;
    NavigationOverlay& operator=(const NavigationOverlay&) = delete;

    void showPgwNavigation();
    void hidePgwNavigation();
    void showDarkShield();
    void hideDarkShield();

    KdColoedView* darkShield() const { return mDarkShieldView; }
    const std::vector<QPointer<QWidget>>& balloons() const { return mBalloons; }

private:
    class ResizeWatch;

    Parts parts_;
    QPointer<KdColoedView> mDarkShieldView;
    std::vector<QPointer<QWidget>> mBalloons;
    std::unique_ptr<ResizeWatch> watch_;
};

} // namespace pgw
