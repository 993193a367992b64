// The page preview: one scanned page large on the scan screen, the document
// of the preview's scroll area.  Zoom 1 to 4 (Control + wheel, or the zoom
// slider through setScaleValue), hand panning when zoomed, and in transform
// mode the crop rectangle with its nine grips and the straighten grip, with
// the picture turned by the straighten angle.  Every change a drag makes is
// posted: "ScrollWheelDidChange", "DegreeForRotateDidChange",
// "RatioOfCropDidChange", with the view as object.  The page picture, its
// sizes and the modes are pushed in; the view reads no files.  Main thread.
#pragma once

#include "PreviewGeometry.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

#include <string_view>

class QScrollArea;

namespace pgw {

inline constexpr std::string_view kScrollWheelDidChange = "ScrollWheelDidChange";
inline constexpr std::string_view kDegreeForRotateDidChange = "DegreeForRotateDidChange";
inline constexpr std::string_view kRatioOfCropDidChange = "RatioOfCropDidChange";

class PreviewBaseView final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewBaseView(QWidget* parent = nullptr);
    ~PreviewBaseView() override;

    // Keeps the zoom while an edit mode is on, else back to 1.
    void setPreviewImage(const QImage& image);
    const QImage& previewImage() const { return image_; }

    void setScaleValue(double scale);
    double scaleValue() const { return scale_; }

    // Resets the angle and the crop, whatever the new value.
    void setIsTransformMode(bool on);
    bool isTransformMode() const { return transform_; }
    void setIsProcessingMode(bool on) { processing_ = on; }
    bool isProcessingMode() const { return processing_; }
    void setIsRotateMode(bool on) { rotate_ = on; }
    bool isRotateMode() const { return rotate_; }

    void setDegreeForRotate(double degrees) { degree_ = degrees; }
    double degreeForRotate() const { return degree_; }
    void setRatioOfCrop(const QRectF& ratio) { ratio_ = ratio; }
    QRectF ratioOfCrop() const { return ratio_; }

    void setSrcFitImageSize(QSizeF size) { srcFit_ = size; }
    QSizeF srcFitImageSize() const { return srcFit_; }
    void setRealImageSize(QSizeF size) { real_ = size; }
    QSizeF realImageSize() const { return real_; }
    void setIsExpanded(bool on) { expanded_ = on; }
    bool isExpanded() const { return expanded_; }
    void setIsUseHighQualityInDraw(bool on) { highQuality_ = on; }
    bool isUseHighQualityInDraw() const { return highQuality_; }
    bool isMouseTracking() const { return grip_ != kNoDrag; }

    bool isShowScroller() const;
    QRectF drawImageRc() const;
    QRectF drawCropRect() const;
    QRectF drawSkewRect() const;
    QSizeF ratioOfCropMinSize() const { return preview::ratioOfCropMinSize(real_); }
    int knobUnderPoint(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static constexpr int kNoDrag = -1;
    static constexpr int kStraightenDrag = 100;

    QScrollArea* scrollArea() const;
    QRectF visibleRect() const;
    void post(std::string_view name);
    void trackCrop(QPointF point);
    void updateCursor(QPointF point);
    void setDocumentCursor(bool closed);

    QImage image_;
    QImage skewGrip_, skewGripOver_, moveGrip_, moveGripOver_;
    QCursor skewCursor_;
    QSizeF srcFit_, real_;
    double scale_ = 1.0;
    double degree_ = 0.0;
    QRectF ratio_{0, 0, 0, 0};
    bool expanded_ = false;
    bool highQuality_ = true;
    bool processing_ = false;
    bool transform_ = false;
    bool rotate_ = false;
    bool overMove_ = false;
    bool overSkew_ = false;

    // The drag in progress: a grip, the straighten grip, or a hand pan.
    int grip_ = kNoDrag;
    QRectF pressCrop_;
    QPointF pressPoint_;
    QSizeF pressMin_;
    double lastX_ = 0.0;
    bool panning_ = false;
    QPointF lastPan_;
};

} // namespace pgw
