/*
 * Paints a channel's tone curve and turns mouse gestures into strokes on a drawn table or picks of
 * a gamma. Each channel owns one table per input method, and the active channel and method choose
 * the one an editable view paints. A press starts a gesture and moves extend it, both through
 * trackTo, which keeps the last point in mPrevious so that the next segment joins on. Points are
 * clamped to the grid first, so a drag may leave the view.
 */
#include "ToneCurveEditor.h"

#include "foundation/NotificationCenter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

using qx::foundation::NotificationCenter;
using qx::foundation::Value;
namespace tc = qxds::ui::tonecurve;

namespace {

constexpr QColor kGridColour{0xd3, 0xd3, 0xd3};
constexpr QColor kCurveColour{0x55, 0x55, 0x55};
// Marks a gesture without a point yet. No real point can equal it, because SGrid::clamp keeps x at
// 1 or more.
constexpr tc::SPoint kNoPoint{-1, -1};

} // namespace

ComKelvarDevicesQxT72QXGammaView::ComKelvarDevicesQxT72QXGammaView(QWidget* parent) : QWidget(parent) {
    for (Tables& tables : mGammaTable)
        tables.fill(tc::IdentityTable());
    mGamma.fill(1.0f);
}

tc::SGrid ComKelvarDevicesQxT72QXGammaView::grid() const {
    return tc::SGrid::ofView(width(), height());
}

void ComKelvarDevicesQxT72QXGammaView::setActiveChannel(int channel) {
    mActiveChannel = channel;
    update();
}

// Only the gamma table is rebuilt; the channel's drawn table survives, so switching methods loses
// no strokes. The channel indexes the arrays unchecked and must be 0 to 7.
void ComKelvarDevicesQxT72QXGammaView::setGamma(float gamma, int channel) {
    mGamma[static_cast<size_t>(channel)] = gamma;
    mGammaTable[static_cast<size_t>(channel)][tc::kMethodGamma] = tc::GammaTable(gamma);
    if (channel == mActiveChannel)
        update();
}

float ComKelvarDevicesQxT72QXGammaView::gammaWithChannel(int channel) const {
    return mGamma[static_cast<size_t>(channel)];
}

// Copies exactly 256 bytes, so the caller's buffer must hold that many. The stored gamma value is
// untouched, even when the gamma method's table is replaced.
void ComKelvarDevicesQxT72QXGammaView::setGammaTable(const uint8_t* table, int channel, int method) {
    std::memcpy(mGammaTable[static_cast<size_t>(channel)][static_cast<size_t>(method)].data(), table,
                tc::kLevelCount);
}

void ComKelvarDevicesQxT72QXGammaView::gammaTable(uint8_t* table, int channel, int method) const {
    std::memcpy(table, this->table(channel, method).data(), tc::kLevelCount);
}

const tc::Table& ComKelvarDevicesQxT72QXGammaView::table(int channel, int method) const {
    return mGammaTable[static_cast<size_t>(channel)][static_cast<size_t>(method)];
}

QImage ComKelvarDevicesQxT72QXGammaView::createGammaCurveBarWithSize(QSize size, bool isLinear) const {
    QImage bar(size, QImage::Format_ARGB32_Premultiplied);
    bar.fill(Qt::transparent);
    QPainter painter(&bar);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const tc::Table& curve = table(mActiveChannel, mInputMethod);
    // Channels 4 to 7 repeat the colours of 0 to 3; channel 6, for example, is green again.
    const int colour = mActiveChannel % 4; // 0 gray, 1 red, 2 green, 3 blue
    for (int i = 0; i < tc::kLevelCount; ++i) {
        const int v = isLinear ? i : curve[static_cast<size_t>(i)];
        const QColor c(colour == 0 || colour == 1 ? v : 0, colour == 0 || colour == 2 ? v : 0,
                       colour == 0 || colour == 3 ? v : 0);
        // Spreads the 256 levels over the width inside the frame: in a bar 258 wide, level i lands
        // at x = 1 + i.
        const double x = 1 + (size.width() - 2) * i / 256.0;
        painter.setPen(QPen(c, 1));
        painter.drawLine(QPointF(x, 1), QPointF(x, size.height() - 1));
    }
    // The frame goes on last and without antialiasing, so it stays sharp and covers the ends of
    // the gradient.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, size.width() - 1, size.height() - 1));
    return bar;
}

void ComKelvarDevicesQxT72QXGammaView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    // drawRect outlines one pixel beyond the given width and height, so the rectangle is shrunk to
    // keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const tc::SGrid g = grid();
    painter.setPen(QPen(kGridColour, 1));
    for (int i = 1; i <= 9; ++i) {
        const double y = std::trunc(1 + i * g.height / 10) + 1;
        painter.drawLine(QPointF(1, y), QPointF(1 + g.width, y));
        const double x = std::trunc(1 + i * g.width / 10);
        painter.drawLine(QPointF(x, 1), QPointF(x, 1 + g.height));
    }
    drawCurve(painter);
}

void ComKelvarDevicesQxT72QXGammaView::drawCurve(QPainter& painter) const {
    const tc::SGrid g = grid();
    const tc::Table& curve = table(mActiveChannel, mInputMethod);
    // A cell is at least one point in size, so a small view still shows every level; at an inner
    // width of 512 each cell is 2 wide.
    const double cellWidth = std::max(g.width / 256, 1.0);
    const double cellHeight = std::max(g.height / 256, 1.0);
    for (int i = 0; i < tc::kLevelCount; ++i) {
        const int v = mIsEnabled ? curve[static_cast<size_t>(i)] : i;
        painter.fillRect(
            QRectF(1 + i * g.width / 256, (1 + g.height) - v * g.height / 256, cellWidth, cellHeight),
            kCurveColour);
    }
}

// Refused presses go to QWidget's handler, which ignores them so that the parent can receive them.
// mTracking then stays false, and the moves and release that follow are passed on too.
void ComKelvarDevicesQxT72QXGammaView::mousePressEvent(QMouseEvent* event) {
    if (!mIsEnabled || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    mTracking = true;
    mPrevious = kNoPoint;
    trackTo(event->position());
}

void ComKelvarDevicesQxT72QXGammaView::mouseMoveEvent(QMouseEvent* event) {
    if (!mTracking) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    trackTo(event->position());
}

void ComKelvarDevicesQxT72QXGammaView::mouseReleaseEvent(QMouseEvent* event) {
    if (!mTracking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The release ends the gesture without a point of its own.
    mTracking = false;
}

void ComKelvarDevicesQxT72QXGammaView::trackTo(QPointF location) {
    const tc::SGrid g = grid();
    const tc::SPoint p = g.clamp({location.x(), location.y()});
    // Taken before mPrevious is replaced. The press counts as moved because mPrevious still holds
    // kNoPoint, so a plain click is announced as well.
    const bool moved = p != mPrevious;
    if (mPrevious == kNoPoint)
        mPrevious = p;
    Value object;
    if (mInputMethod == tc::kMethodDrawn) {
        tc::DrawSegment(mGammaTable[static_cast<size_t>(mActiveChannel)][tc::kMethodDrawn], g, mPrevious, p);
    } else {
        // The pick is only announced. The view's own gamma and table stay as they are until
        // setGamma is called.
        object = Value(static_cast<double>(tc::PickGamma(g, mPrevious)));
    }
    mPrevious = p;
    // Moves that clamp to the same point, such as dragging further out past a corner, post nothing
    // and repaint nothing.
    if (moved) {
        NotificationCenter::defaultCenter().post(
            qxds::ui::kGammaViewCurveEditNotification, object,
            qx::foundation::makeDictionary({{std::string(qxds::ui::kGammaViewKey), Value::pointer(this)}}));
        update();
    }
}
