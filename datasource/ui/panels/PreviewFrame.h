// The view that shows the page in the data source's window: the empty page
// with its message, or the prescan image, at a zoom, with the crop
// rectangle the user drags by nine handles and a hand mode that scrolls a
// zoomed image.  It is the document view of a scroll area and knows nothing
// of capabilities: the crop rectangle is in page units ("base" units) and
// each change is announced with "PreviewFrameCropChanging" while dragging
// and "PreviewFrameCropChanged" when it is set, both posted before the
// frame takes the new rectangle.
#pragma once

#include "CropRect.h"

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <string_view>

class QScrollArea;

namespace qxds::ui {
inline constexpr std::string_view kPreviewFrameCropChangingNotification = "PreviewFrameCropChanging";
inline constexpr std::string_view kPreviewFrameCropChangedNotification = "PreviewFrameCropChanged";
// The crawl of the crop outline's dashes.
inline constexpr int kPreviewIdleIntervalMs = 200;
} // namespace qxds::ui

class ComKelvarDevicesQxT72QXPreviewFrame : public QWidget {
public:
    // Becomes the document view of `scroller`.
    explicit ComKelvarDevicesQxT72QXPreviewFrame(QScrollArea* scroller);
    ~ComKelvarDevicesQxT72QXPreviewFrame() override;

    void setMouseTrackerEnabled(bool enabled);
    bool isMouseTrackerEnabled() const { return mEnableMouseTrack; }
    void setInformationMessage(const QString& message);
    const QString& informationMessage() const { return mInfoMessage; }
    void setBaseSize(QSizeF size);
    QSizeF baseSize() const { return mBaseSize; }
    void setBaseResolution(float resolution) { mBaseResolution = resolution; }
    float baseResolution() const { return mBaseResolution; }
    void setPreviewResolution(float resolution) { mImageResolution = resolution; }
    float previewResolution() const { return mImageResolution; }
    void setMinCropSize(QSizeF size) { mMinCropSize = size; }
    QSizeF minCropSize() const { return mMinCropSize; }
    void setPreviewImage(const QImage& image);
    const QImage& previewImage() const { return mImage; }
    float zoomRatio() const { return mZoomRatio; }
    void setZoomRatio(float zoom);
    bool dragImageMode() const { return mDragImageMode; }
    void setDragImageMode(bool on);
    QRectF cropRect() const { return mCropRect; }
    // Clamped to the page and the minimum size, announced, then kept.
    void setCropRect(const QRectF& rect);

    QRectF imageFrame() const { return mImageFrame; }
    QRectF cropBounds() const { return mCropBounds; }
    int mouseRegion() const { return mMouseRegion; }
    bool isMouseTracking() const { return mMouseTracking; }
    QScrollArea* scroller() const { return mScroller; }
    // One tick of the idle timer: the cursor for the pointer at `pointer`
    // (view coordinates) and the crawl of the dashes.
    void mouseIdle(QPointF pointer, bool windowIsKey);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Crop, Hand };

    void calcImageFrame();
    void calcCropBounds();
    void drawMessage(class QPainter& painter) const;
    void drawCrop(QPainter& painter) const;
    void setDocumentCursor(const QCursor& cursor);
    void postCrop(std::string_view name, const QRectF& rect) const;

    QPointer<QScrollArea> mScroller;
    // The scroll area's clip view, whose size the zoom follows.
    QPointer<QWidget> mClip;
    float mZoomRatio = 1.0f;
    float mImageResolution = 0;
    float mBaseResolution = 0;
    bool mEnableMouseTrack = false;
    bool mMouseTracking = false;
    bool mDragImageMode = false;
    QSizeF mBaseSize;
    QSizeF mMinCropSize;
    int mMouseRegion = 0;
    int mLinePhase = 0;
    QImage mImage;
    QString mInfoMessage;
    QRectF mImageFrame;
    QRectF mCropRect;
    QRectF mCropBounds;
    QTimer mTimer;
    std::array<QCursor, 11> mCursors;

    Drag mDrag = Drag::None;
    QPointF mPressPoint;
    QRectF mPressBounds;
    QRectF mLastBounds;
    QRectF mLastCrop;
    QPointF mLastScrollPoint;
};
