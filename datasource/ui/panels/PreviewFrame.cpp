/*
 * Draws the page with its image, message and crop outline, and lets the mouse change the crop or
 * drag the zoomed image. Geometry runs in one direction: zoom and clip size give the widget's
 * size, this and the base size give mImageFrame, and this with mCropRect gives mCropBounds. A
 * timer picks the cursor and moves the dashes, but rests during a drag. A press chooses a crop or
 * hand drag, moves carry it on and the release ends it. Crop changes leave as notifications, one
 * kind while dragging and another for the final rectangle.
 */
#include "PreviewFrame.h"

#include "foundation/NotificationCenter.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace pv = qxds::ui::preview;

namespace {

constexpr QColor kBackground{0xd3, 0xd3, 0xd3};
constexpr QColor kPageOutline{0x55, 0x55, 0x55};
constexpr QColor kShadow{0x99, 0x99, 0x99};
constexpr QColor kMessage{0x80, 0x80, 0x80};
// The message is tried from this font size down, but never drawn below 8.
constexpr int kMessageLargestSize = 16;
constexpr int kMessageSmallestSize = 8;
// A text narrower than this is taken as not laid out yet.
constexpr double kMessageNarrowest = 18;
// A drawn image this close to the page's size is drawn at the page's size.
constexpr double kImageSnap = 4;
// The length of the dash pattern in drawCrop, 4 on and 2 off. The two must agree, or the moving
// dashes jump when the phase wraps.
constexpr int kDashPhases = 6;
// Equal to kMaxPreviewZoom, at which the zoom-in button is disabled; a change to one needs the
// other.
constexpr float kMaxZoom = 8;

// The cursors of the regions 0-8, then the open and closed hand.
const Qt::CursorShape kCursorShapes[11] = {
    Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,  Qt::SizeBDiagCursor,
    Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,    Qt::SizeHorCursor,
    Qt::SizeAllCursor,   Qt::OpenHandCursor,  Qt::ClosedHandCursor,
};
// Indexes into kCursorShapes, right after the nine region cursors.
constexpr int kOpenHand = 9;
constexpr int kClosedHand = 10;

} // namespace

ComKelvarDevicesQxT72QXPreviewFrame::ComKelvarDevicesQxT72QXPreviewFrame(QScrollArea* scroller)
    : QWidget(scroller), mScroller(scroller) {
    for (size_t i = 0; i < mCursors.size(); ++i)
        mCursors[i] = QCursor(kCursorShapes[i]);
    if (mScroller) {
        // The frame sets its own size from the zoom; a resizable widget would be stretched to the
        // viewport instead.
        mScroller->setWidgetResizable(false);
        mScroller->setWidget(this);
        mClip = mScroller->viewport();
        mClip->installEventFilter(this);
    }
    QObject::connect(&mTimer, &QTimer::timeout, [this] {
        const QWidget* top = window();
        mouseIdle(mapFromGlobal(QCursor::pos().toPointF()), top != nullptr && top->isActiveWindow());
    });
    mTimer.start(qxds::ui::kPreviewIdleIntervalMs);
    // Gives the widget its first size and image frame.
    setZoomRatio(1.0f);
}

ComKelvarDevicesQxT72QXPreviewFrame::~ComKelvarDevicesQxT72QXPreviewFrame() {
    mTimer.stop();
}

bool ComKelvarDevicesQxT72QXPreviewFrame::eventFilter(QObject* watched, QEvent* event) {
    // The clip view changed its size: the zoom's geometry follows.
    if (mClip && watched == mClip && event->type() == QEvent::Resize)
        setZoomRatio(mZoomRatio);
    return QWidget::eventFilter(watched, event);
}

void ComKelvarDevicesQxT72QXPreviewFrame::setMouseTrackerEnabled(bool enabled) {
    mEnableMouseTrack = enabled;
    update();
}

void ComKelvarDevicesQxT72QXPreviewFrame::setInformationMessage(const QString& message) {
    mInfoMessage = message;
    // The message is painted only when there is no image, so otherwise nothing needs repainting.
    if (mImage.isNull())
        update();
}

void ComKelvarDevicesQxT72QXPreviewFrame::setBaseSize(QSizeF size) {
    // The widget's size depends on the base size too but is not recalculated here, so a caller
    // that changes the page must call setZoomRatio afterwards.
    mBaseSize = size;
    calcImageFrame();
}

void ComKelvarDevicesQxT72QXPreviewFrame::setPreviewImage(const QImage& image) {
    mImage = image;
    update();
}

void ComKelvarDevicesQxT72QXPreviewFrame::setZoomRatio(float zoom) {
    mZoomRatio = std::clamp(zoom, 1.0f, kMaxZoom);
    const QSizeF clip = mScroller ? QSizeF(mScroller->viewport()->size()) : QSizeF(size());
    const QSizeF zoomed = pv::ZoomedSize(mZoomRatio, clip, mBaseSize);
    const QRectF frame = pv::Integral(QRectF(QPointF(), zoomed));
    // Comes before calcImageFrame, which reads the widget's new size.
    resize(frame.size().toSize());
    calcImageFrame();
    update();
}

void ComKelvarDevicesQxT72QXPreviewFrame::calcImageFrame() {
    mImageFrame = pv::ImageFrame(QRectF(QPointF(), QSizeF(size())), mBaseSize, mZoomRatio);
    calcCropBounds();
}

void ComKelvarDevicesQxT72QXPreviewFrame::calcCropBounds() {
    mCropBounds = pv::CropBounds(mCropRect, mBaseSize, mImageFrame);
}

void ComKelvarDevicesQxT72QXPreviewFrame::setDragImageMode(bool on) {
    mDragImageMode = on;
    // With crop tracking on, the next tick picks the cursor; without it no tick would, so the hand
    // is removed here.
    if (!on && !mEnableMouseTrack)
        setDocumentCursor(Qt::ArrowCursor);
}

void ComKelvarDevicesQxT72QXPreviewFrame::setCropRect(const QRectF& rect) {
    const QRectF kept = pv::ClampCropRect(rect, mBaseSize, mMinCropSize);
    const QRectF previous = mCropRect;
    mCropRect = kept;
    calcCropBounds();
    // During the notification mCropRect still holds the previous rectangle, while the new one
    // travels in the message and mCropBounds already matches it. mouseReleaseEvent keeps the same
    // order.
    mCropRect = previous;
    postCrop(qxds::ui::kPreviewFrameCropChangedNotification, kept);
    mCropRect = kept;
    update();
}

void ComKelvarDevicesQxT72QXPreviewFrame::postCrop(std::string_view name, const QRectF& rect) const {
    qx::foundation::NotificationCenter::defaultCenter().post(name, pv::RectValue(rect));
}

void ComKelvarDevicesQxT72QXPreviewFrame::setDocumentCursor(const QCursor& cursor) {
    setCursor(cursor);
}

// --- the idle tick ---------------------------------------------------------------

void ComKelvarDevicesQxT72QXPreviewFrame::mouseIdle(QPointF pointer, bool windowIsKey) {
    // During a drag the region and cursor chosen at the press must stay, even when the pointer
    // leaves the region.
    if (mMouseTracking)
        return;
    const bool handMode = mDragImageMode && mZoomRatio > 1;
    if (mEnableMouseTrack && !handMode) {
        mMouseRegion = pv::RegionAt(pv::MouseRegions(mCropBounds), pointer);
        if (!windowIsKey || mMouseRegion == pv::kNoRegion)
            setDocumentCursor(Qt::ArrowCursor);
        else
            setDocumentCursor(mCursors[static_cast<size_t>(mMouseRegion)]);
    }
    if (handMode) {
        const QRectF clip = mScroller ? QRectF(mScroller->viewport()->rect()) : QRectF(rect());
        // The widget can be larger than the viewport, so the pointer is tested in viewport
        // coordinates: the hand shows only over the visible part.
        const QPointF inClip =
            mScroller ? QPointF(mScroller->viewport()->mapFrom(this, pointer.toPoint())) : pointer;
        setDocumentCursor(windowIsKey && clip.contains(inClip) ? mCursors[kOpenHand]
                                                               : QCursor(Qt::ArrowCursor));
        mMouseRegion = pv::kNoRegion;
    }
    if (mEnableMouseTrack) {
        update();
        mLinePhase = (mLinePhase + 1) % kDashPhases;
    }
}

// --- drawing ---------------------------------------------------------------------

void ComKelvarDevicesQxT72QXPreviewFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), kBackground);
    const QRectF page = mImageFrame.adjusted(-1, -1, 1, 1);
    painter.fillRect(page.translated(2, 2), kShadow);
    painter.fillRect(page, Qt::white);
    painter.setPen(QPen(kPageOutline, 1));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so this keeps
    // the outline on the page's edge.
    painter.drawRect(page.adjusted(0, 0, -1, -1));

    if (mImage.isNull()) {
        if (!mInfoMessage.isEmpty())
            drawMessage(painter);
    } else if (mBaseSize.width() > 0 && mImageResolution > 0 && mBaseResolution > 0) {
        // The divisor is the page's width in image pixels. A base width of 10200 at 1200 and an
        // image at 100 give 850, so an image 850 pixels wide fills the frame and one of 425 fills
        // half.
        double w =
            mImage.width() * mImageFrame.width() / (mBaseSize.width() * mImageResolution / mBaseResolution);
        double h = w * mImage.height() / mImage.width();
        // Closes small gaps from rounding: with a frame 400 wide, 398 is within 4 of 401 and
        // becomes 401.
        if (std::abs(w - (mImageFrame.width() + 1)) <= kImageSnap)
            w = mImageFrame.width() + 1;
        if (std::abs(h - (mImageFrame.height() + 1)) <= kImageSnap)
            h = mImageFrame.height() + 1;
        painter.save();
        // An image larger than the page is cut at the page's edge.
        painter.setClipRect(
            QRectF(mImageFrame.x(), mImageFrame.y() - 1, mImageFrame.width() + 1, mImageFrame.height() + 1));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(mImageFrame.x(), mImageFrame.y() - 1, w, h), mImage);
        painter.restore();
    }
    // Drawn last, so that the outline and handles lie over the image.
    if (mEnableMouseTrack)
        drawCrop(painter);
}

void ComKelvarDevicesQxT72QXPreviewFrame::drawMessage(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(kMessage);
    QFont font = QApplication::font("QLabel");
    QRectF box, used;
    for (int attempt = kMessageLargestSize;; --attempt) {
        // Below 8 the font stays at 8 while the margin, which equals attempt, goes on shrinking
        // and leaves the text more room. At 1 the loop ends whether the text fits or not.
        font.setPointSizeF(std::max(attempt, kMessageSmallestSize));
        box = mImageFrame.adjusted(attempt, attempt, -attempt, -attempt);
        used = QFontMetricsF(font).boundingRect(box, Qt::TextWordWrap | Qt::AlignHCenter, mInfoMessage);
        const bool fits =
            used.width() > kMessageNarrowest && used.width() <= box.width() && used.height() <= box.height();
        if (fits || attempt <= 1)
            break;
    }
    painter.setFont(font);
    QRectF block(QPointF(), used.size());
    block.moveCenter(mImageFrame.center());
    painter.drawText(block.adjusted(-1, 0, 1, 0), Qt::TextWordWrap | Qt::AlignHCenter, mInfoMessage);
    painter.restore();
}

void ComKelvarDevicesQxT72QXPreviewFrame::drawCrop(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing, false);
    QRectF outline = mCropBounds;
    if (mZoomRatio > 1)
        outline = QRectF(outline.x(), outline.y() + 1, outline.width() - 1, outline.height() - 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    // A solid white line lies under the black dashes, so the outline shows on dark and light
    // images.
    painter.drawRect(outline);
    QPen dashes(Qt::black, 1);
    dashes.setDashPattern({4, 2});
    dashes.setDashOffset(mLinePhase);
    painter.setPen(dashes);
    painter.drawRect(outline);
    painter.setPen(QPen(Qt::black, 1));
    const std::array<QRectF, pv::kRegionCount> regions = pv::MouseRegions(mCropBounds);
    // Only the regions before kMoveRegion are handles; the move region gets no mark.
    for (int i = 0; i < pv::kMoveRegion; ++i) {
        const QRectF& r = regions[static_cast<size_t>(i)];
        // With the pen's extra pixel the handle is two pixels smaller than its region: one 9 wide
        // gets a handle 7 wide, with one pixel free on either side.
        const QRectF handle(r.x() + 1, r.y() + 1, r.width() - 3, r.height() - 3);
        painter.fillRect(handle, Qt::white);
        painter.drawRect(handle);
    }
}

// --- the mouse ---------------------------------------------------------------------

void ComKelvarDevicesQxT72QXPreviewFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF p = event->position();
    const bool handMode = mDragImageMode && mZoomRatio > 1;
    if (mEnableMouseTrack && !handMode) {
        // The region is the one under the press, whatever the last tick saw.
        mMouseRegion = pv::RegionAt(pv::MouseRegions(mCropBounds), p);
    }
    if (mEnableMouseTrack && !handMode && mMouseRegion != pv::kNoRegion) {
        mDrag = Drag::Crop;
        mMouseTracking = true;
        mPressPoint = p;
        // mPressBounds stays fixed for the whole drag, while mLastBounds and mLastCrop advance
        // with each change.
        mPressBounds = mLastBounds = mCropBounds;
        mLastCrop = mCropRect;
        return;
    }
    if (handMode) {
        mDrag = Drag::Hand;
        mMouseTracking = true;
        setDocumentCursor(mCursors[kClosedHand]);
        // Taken in the scroll area's coordinates, because the widget itself moves under the
        // pointer as it scrolls.
        mLastScrollPoint = mScroller ? QPointF(mScroller->mapFromGlobal(event->globalPosition().toPoint()))
                                     : event->globalPosition();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ComKelvarDevicesQxT72QXPreviewFrame::mouseMoveEvent(QMouseEvent* event) {
    if (mDrag == Drag::Crop) {
        // Measured from the press and applied to the bounds of that moment, so rounding does not
        // add up over many moves.
        const QPointF delta = event->position() - mPressPoint;
        const QRectF bounds =
            pv::DragBounds(mMouseRegion, mPressBounds, delta, mImageFrame, mBaseSize, mMinCropSize);
        if (bounds != mLastBounds) {
            mLastCrop = pv::CropFromBounds(bounds, mLastBounds, mLastCrop, mBaseSize, mImageFrame);
            mLastBounds = bounds;
            // Only the drawn bounds follow the drag; mCropRect keeps its old value until the
            // release.
            mCropBounds = bounds;
            postCrop(qxds::ui::kPreviewFrameCropChangingNotification, mLastCrop);
            update();
        }
        // Scrolls along when the pointer leaves the visible part, so a zoomed crop can be dragged
        // beyond it.
        if (mScroller && mZoomRatio > 1)
            mScroller->ensureVisible(event->position().toPoint().x(), event->position().toPoint().y(), 0, 0);
        return;
    }
    if (mDrag == Drag::Hand) {
        const QPointF p = mScroller ? QPointF(mScroller->mapFromGlobal(event->globalPosition().toPoint()))
                                    : event->globalPosition();
        if (mScroller) {
            // The image moves faster than the pointer by the zoom: 10 pixels to the right at zoom
            // 2 give -20, which lowers the scroll bar and shifts the image right.
            const QPointF by = (mLastScrollPoint - p) * mZoomRatio;
            QScrollBar* h = mScroller->horizontalScrollBar();
            QScrollBar* v = mScroller->verticalScrollBar();
            h->setValue(h->value() + static_cast<int>(std::lround(by.x())));
            v->setValue(v->value() + static_cast<int>(std::lround(by.y())));
        }
        mLastScrollPoint = p;
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ComKelvarDevicesQxT72QXPreviewFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (mDrag == Drag::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (mDrag == Drag::Crop) {
        // The release point counts as a last move. It must be handled while mDrag is still Crop,
        // since the move handler checks that.
        mouseMoveEvent(event);
        mMouseTracking = false;
        mDrag = Drag::None;
        // Also a press without movement announces the rectangle.
        postCrop(qxds::ui::kPreviewFrameCropChangedNotification, mLastCrop);
        mCropRect = mLastCrop;
        calcCropBounds();
        update();
        return;
    }
    mMouseTracking = false;
    mDrag = Drag::None;
    // Replaces the closed hand at once; the next tick sets the cursor by the pointer's place
    // again.
    setDocumentCursor(mCursors[kOpenHand]);
}
