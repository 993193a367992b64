// The page preview's geometry, in the view's coordinates (y grows downward):
// the picture rectangle at a zoom, the crop rectangle and its nine grips,
// the straighten grip, the smallest crop, and what one step of a crop drag,
// a straighten drag, a Control + wheel zoom or a hand pan does.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace pgw::preview {

inline constexpr double kPictureInset = 23.0;
inline constexpr double kGripThickness = 20.0;
inline constexpr double kMoveGripMax = 60.0;
inline constexpr double kSkewGripTop = 110.0;
inline constexpr double kMinCropPixels = 60.0;
inline constexpr double kMinCropFraction = 0.01;
inline constexpr double kMaxStraighten = 10.0;
inline constexpr double kMinZoom = 1.0;
inline constexpr double kMaxZoom = 4.0;
inline constexpr double kPanThreshold = 2.0;

enum Grip : int {
    kGripTopLeft = 0,
    kGripTopRight,
    kGripBottomRight,
    kGripBottomLeft,
    kGripTop,
    kGripRight,
    kGripBottom,
    kGripLeft,
    kGripMove,
    kGripCount,
};

// The picture fitted at `scale` into the bounds inset by 23 points, never
// larger than the zoom asks; empty without a picture.
QRectF drawImageRc(QSizeF bounds, QSizeF srcFitImageSize, double scale, bool hasPicture);
QRectF drawCropRect(const QRectF& picture, const QRectF& ratioOfCrop);
QRectF drawSkewRect(const QRectF& visible, QSizeF gripSize);
std::array<QRectF, kGripCount> knobRects(const QRectF& crop);
// The move grip first, then grips 0 to 7; -1 when none holds the point.
int knobUnderPoint(const QRectF& crop, QPointF point);
// At least 60 page pixels and 1 % of the page, as fractions.
QSizeF ratioOfCropMinSize(QSizeF realImageSize);

// The crop rectangle after a drag of `grip` from `press` to `point`
// (`pressCrop` as it was at the press), kept inside the picture and not
// smaller than `minSize` (fractions).
QRectF dragCrop(int grip, const QRectF& pressCrop, const QRectF& picture, QSizeF minSize, QPointF press,
                QPointF point);
QRectF cropToRatio(const QRectF& crop, const QRectF& picture);

// One straighten-drag step: a tenth of a degree per point, within ±10.
double straightenStep(double angle, double lastX, double x);
// Control + wheel: a tenth per step of the wheel, within 1 to 4.
double wheelZoom(double scale, double deltaY);
// The shift a hand drag moves the page by, or none for a move under 2
// points on both axes.
std::optional<QPointF> panStep(QPointF last, QPointF now);

} // namespace pgw::preview
