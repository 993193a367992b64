/*
 * Shows one page picture, zooms and pans it, and turns mouse drags into a crop and a straighten
 * angle. The arithmetic is done by the preview:: functions, while the view keeps the state they
 * work on and paints it. A press chooses the drag and stores where it began, moves turn pointer
 * positions into a new ratio_, degree_ or scroll bar value, and the release ends it. The crop is
 * held as fractions of the drawn picture, so it still fits after a zoom or resize. Notifications
 * go out after the new value is stored, so an observer can read it from the view.
 */
#include "PreviewBaseView.h"

#include "foundation/NotificationCenter.h"
#include "ui/NamedImageStore.h"

#include "app/uikit/KdColor.h"
#include "app/uikit/KdScroller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace pgw {

namespace {

// Gives a null image when the name is not found, so users test isNull() before drawing or pick a
// substitute.
QImage named(const char* name) {
    auto image = qx::ui::NamedImageStore::shared().imageNamed(name);
    return image ? image->render(1.0) : QImage();
}

constexpr uint32_t kCropColour = 0x1AA7DC;

// Opposite corners resize along the same diagonal and so share a cursor; the move grip falls to
// the default.
Qt::CursorShape gripCursor(int grip) {
    switch (grip) {
    case preview::kGripTopLeft:
    case preview::kGripBottomRight:
        return Qt::SizeFDiagCursor;
    case preview::kGripTopRight:
    case preview::kGripBottomLeft:
        return Qt::SizeBDiagCursor;
    case preview::kGripTop:
    case preview::kGripBottom:
        return Qt::SizeVerCursor;
    case preview::kGripLeft:
    case preview::kGripRight:
        return Qt::SizeHorCursor;
    default:
        return Qt::SizeAllCursor;
    }
}

} // namespace

PreviewBaseView::PreviewBaseView(QWidget* parent) : QWidget(parent) {
    setObjectName("previewBaseView");
    // Without tracking, Qt sends move events only while a button is held, and the grips could not
    // light up on hover.
    setMouseTracking(true);
    skewGrip_ = named("btm_deskew_grip");
    skewGripOver_ = named("btm_deskew_grip_O");
    moveGrip_ = named("btn_trim_grip");
    moveGripOver_ = named("btn_trim_grip_O");
    const QImage skew = named("skewcorsour");
    skewCursor_ = skew.isNull() ? QCursor(Qt::SplitHCursor) : QCursor(QPixmap::fromImage(skew), 8, 8);
    // Registered for every sender, because the view may not yet sit in a scroll area here; the
    // callback looks up its own area each time and ignores the others.
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, kScrollerHideDidChange, nullptr, [this](const qx::foundation::Notification& n) {
            if (n.object.pointerValue() == static_cast<QAbstractScrollArea*>(scrollArea()))
                setDocumentCursor(false);
        });
}

// The observer's callback captures this, so it must be gone before the view is.
PreviewBaseView::~PreviewBaseView() {
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Walks up to the nearest scroll area on each call, so reparenting needs no bookkeeping. Null
// while the view stands outside one, which callers must allow for.
QScrollArea* PreviewBaseView::scrollArea() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area;
    return nullptr;
}

void PreviewBaseView::post(std::string_view name) {
    qx::foundation::NotificationCenter::defaultCenter().post(name, qx::foundation::Value::pointer(this));
}

void PreviewBaseView::setPreviewImage(const QImage& image) {
    image_ = image;
    if (!processing_ && !transform_ && !rotate_)
        setScaleValue(1.0);
    update();
}

// Resizes the document to the viewport times the scale: a fit of 800 x 600 at 1.5 gives 1200 x
// 900. The scale is taken as given; the wheel path clamps it beforehand. Outside a scroll area
// only the value is stored and a repaint asked for.
void PreviewBaseView::setScaleValue(double scale) {
    scale_ = scale;
    QScrollArea* area = scrollArea();
    QWidget* doc = area ? area->widget() : nullptr;
    if (!doc) {
        update();
        return;
    }
    // The size the viewport has with its scroll bars hidden, so the fit does not change when
    // zooming makes them appear.
    const QSize fit = area->maximumViewportSize();
    if (scale == 1.0) {
        doc->resize(fit);
    } else {
        // The same point of the page stays in the middle of what is seen.
        const QRectF seen = visibleRect();
        // Taken as a fraction of the old size, so it has to be read before the resize below.
        const double cx = width() > 0 ? (seen.x() + seen.width() / 2) / width() : 0.5;
        const double cy = height() > 0 ? (seen.y() + seen.height() / 2) / height() : 0.5;
        doc->resize(QSize(int(fit.width() * scale), int(fit.height() * scale)));
        // width() and height() must already be the new ones for the scroll values. With the centre
        // at 0.5, a width of 1200 and a port of 800, the bar goes to 600 - 400 = 200.
        setGeometry(doc->rect());
        const QSize port = area->viewport()->size();
        area->horizontalScrollBar()->setValue(int(cx * width() - port.width() / 2.0));
        area->verticalScrollBar()->setValue(int(cy * height() - port.height() / 2.0));
    }
    setGeometry(doc->rect());
    update();
}

// ratio_ starts out empty, so this reset is also what gives the first crop its full size. No
// repaint is asked for here.
void PreviewBaseView::setIsTransformMode(bool on) {
    degree_ = 0.0;
    ratio_ = QRectF(0, 0, 1, 1);
    transform_ = on;
}

bool PreviewBaseView::isShowScroller() const {
    QScrollArea* area = scrollArea();
    if (!area)
        return false;
    auto shown = [](const QScrollBar* bar) { return bar && bar->isVisible(); };
    return shown(area->verticalScrollBar()) || shown(area->horizontalScrollBar());
}

// Falls back to the whole view when nothing is exposed, for example while hidden, so the
// straighten grip still has a place.
QRectF PreviewBaseView::visibleRect() const {
    return visibleRegion().boundingRect().isEmpty() ? QRectF(rect()) : QRectF(visibleRegion().boundingRect());
}

QRectF PreviewBaseView::drawImageRc() const {
    return preview::drawImageRc(QSizeF(size()), srcFit_, scale_, !image_.isNull());
}

QRectF PreviewBaseView::drawCropRect() const {
    return preview::drawCropRect(drawImageRc(), ratio_);
}

// Placed by the visible part, not the picture, so the grip stays in reach when a zoomed page is
// scrolled. Without its image a 32 x 32 area still takes the mouse.
QRectF PreviewBaseView::drawSkewRect() const {
    return preview::drawSkewRect(visibleRect(),
                                 skewGrip_.isNull() ? QSizeF(32, 32) : QSizeF(skewGrip_.size()));
}

int PreviewBaseView::knobUnderPoint(QPointF point) const {
    return preview::knobUnderPoint(drawCropRect(), point);
}

void PreviewBaseView::wheelEvent(QWheelEvent* event) {
    if (image_.isNull() || !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the scroll area scrolls
        return;
    }
    // One ordinary wheel notch is 120 units, hence 1.0 here, which wheelZoom turns into a tenth of
    // zoom.
    setScaleValue(preview::wheelZoom(scale_, event->angleDelta().y() / 120.0));
    post(kScrollWheelDidChange);
    event->accept();
}

// Crop grips are tried first, then the straighten grip, then panning, so where they overlap the
// crop wins; updateCursor uses the same order.
void PreviewBaseView::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (event->button() == Qt::LeftButton && transform_ && !image_.isNull()) {
        const int grip = knobUnderPoint(p);
        if (grip >= 0) {
            grip_ = grip;
            // The crop, pointer and minimum size are frozen at the press. Each move is worked out
            // from them afresh, so rounding and clamping do not add up over the drag.
            pressCrop_ = drawCropRect();
            pressPoint_ = p;
            pressMin_ = ratioOfCropMinSize();
            return;
        }
        if (drawSkewRect().contains(p)) {
            grip_ = kStraightenDrag;
            lastX_ = p.x();
            return;
        }
    }
    if (event->button() == Qt::LeftButton && scale_ > 1.0) {
        panning_ = true;
        lastPan_ = event->globalPosition();
    }
    setDocumentCursor(isShowScroller());
}

void PreviewBaseView::trackCrop(QPointF p) {
    const QRectF pic = drawImageRc();
    const QRectF crop = preview::dragCrop(grip_, pressCrop_, pic, pressMin_, pressPoint_, p);
    setRatioOfCrop(preview::cropToRatio(crop, pic));
    post(kRatioOfCropDidChange);
    update();
}

void PreviewBaseView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (grip_ == kStraightenDrag) {
        // The angle grows by steps from the last position. Past the limit it stays clamped while
        // lastX_ follows the pointer, so turning back acts at once.
        setDegreeForRotate(preview::straightenStep(degree_, lastX_, p.x()));
        lastX_ = p.x();
        post(kDegreeForRotateDidChange);
        update();
        return;
    }
    if (grip_ != kNoDrag) {
        trackCrop(p);
        return;
    }
    if (panning_ && (event->buttons() & Qt::LeftButton) && scale_ > 1.0) {
        if (auto d = preview::panStep(lastPan_, event->globalPosition())) {
            if (QScrollArea* area = scrollArea()) {
                // Subtracted so that the page follows the hand: dragging right scrolls left.
                area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - int(d->x()));
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - int(d->y()));
            }
            // Moved on only when a step was taken, so slow small moves add up until they pass the
            // threshold.
            lastPan_ = event->globalPosition();
            update();
        }
        return;
    }
    updateCursor(p);
}

void PreviewBaseView::mouseReleaseEvent(QMouseEvent* event) {
    // The release ends a crop drag applied, a straighten drag not.
    if (grip_ != kNoDrag && grip_ != kStraightenDrag)
        trackCrop(event->position());
    // Cleared only after the last trackCrop, which still needs to know the grip.
    grip_ = kNoDrag;
    panning_ = false;
    // Serves plain viewing, as updateCursor returns at once outside transform mode.
    setDocumentCursor(false);
    updateCursor(event->position());
}

// A point far outside hits no grip, which clears the hover state. During a drag the state is left
// alone, since the pointer may well leave the view.
void PreviewBaseView::leaveEvent(QEvent*) {
    if (grip_ == kNoDrag)
        updateCursor(QPointF(-1e6, -1e6));
}

void PreviewBaseView::setDocumentCursor(bool closed) {
    if (!isShowScroller())
        unsetCursor();
    else
        setCursor(closed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void PreviewBaseView::updateCursor(QPointF p) {
    if (!transform_)
        return;
    const bool wasMove = overMove_, wasSkew = overSkew_;
    const int grip = knobUnderPoint(p);
    overMove_ = grip == preview::kGripMove;
    overSkew_ = grip < 0 && drawSkewRect().contains(p);
    // Part of a grip can be scrolled out of sight, so a point outside the visible part counts as
    // no hover unless a drag is running.
    if (!visibleRect().contains(p) && grip_ == kNoDrag) {
        overMove_ = overSkew_ = false;
        unsetCursor();
    } else if (grip >= 0) {
        setCursor(gripCursor(grip));
    } else if (overSkew_) {
        setCursor(skewCursor_);
    } else if (isShowScroller()) {
        setCursor(Qt::OpenHandCursor);
    } else {
        unsetCursor();
    }
    if (wasMove != overMove_ || wasSkew != overSkew_)
        update();
}

void PreviewBaseView::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    const QRectF pic = drawImageRc();
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, highQuality_);
    if (transform_) {
        // Set before the rotation, so the clip stays upright and the turned corners are cut at the
        // picture's own rectangle.
        painter.setClipRect(pic);
        // Positive angles turn the picture clockwise on screen.
        painter.translate(pic.center());
        painter.rotate(degree_);
        painter.translate(-pic.center());
    }
    painter.drawImage(pic, image_);
    painter.restore();
    if (!transform_)
        return;

    // Two nested rectangles under the path's default odd-even fill leave the inner one empty, so
    // only the surround is dimmed.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    outside.addRect(pic);
    painter.fillPath(outside, QColor(0, 0, 0, 128));

    const QRectF crop = drawCropRect();
    const QColor colour = colorWithDeviceRGB(kCropColour, 0.7);
    painter.setPen(QPen(colour, 2));
    painter.drawRect(crop);
    painter.save();
    painter.setClipRect(crop);
    painter.setPen(QPen(colour, 1));
    const double w = crop.width(), h = crop.height();
    // Lines lie 20 apart and are counted from the centre, so one runs through the middle. A crop
    // 100 wide gets 7 columns from x - 10 to x + 110, and the clip removes the two outside.
    const int columns = int(w / 20 + 2), rows = int(h / 20 + 2);
    const double x0 = crop.x() + w / 2 - (int((w / 2) / 20) + 1) * 20;
    const double y0 = crop.y() + h / 2 - (int((h / 2) / 20) + 1) * 20;
    for (int i = 0; i < columns; ++i)
        painter.drawLine(QPointF(x0 + i * 20, crop.top()), QPointF(x0 + i * 20, crop.bottom()));
    for (int i = 0; i < rows; ++i)
        painter.drawLine(QPointF(crop.left(), y0 + i * 20), QPointF(crop.right(), y0 + i * 20));
    const QImage& move = overMove_ && !moveGripOver_.isNull() ? moveGripOver_ : moveGrip_;
    if (!move.isNull())
        painter.drawImage(preview::knobRects(crop)[preview::kGripMove], move);
    painter.restore();
    // Drawn after the clip is lifted, because this grip may lie outside the crop.
    const QImage& skew = overSkew_ && !skewGripOver_.isNull() ? skewGripOver_ : skewGrip_;
    if (!skew.isNull())
        painter.drawImage(drawSkewRect(), skew);
}

} // namespace pgw
