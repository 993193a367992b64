/*
 * Shows a guide over a window: a dark shield covers the content view, and balloons with a title, a
 * message or both point at the controls they explain. showPgwNavigation() measures each text, lets
 * layoutBalloon() work out the sizes and balloonOrigin() the place, then raises the balloon above
 * the shield. Those two functions touch no widgets and work in y-up coordinates. A click on the
 * shield, Escape or a resize of the content view ends in hidePgwNavigation(), which removes
 * balloons and shield together.
 */
#include "NavigationOverlay.h"

#include "app/foundation/Localization.h"
#include "ui/Coordinates.h"
#include "ui/ViewTag.h"

#include "KdColoedView.h"
#include "KdColor.h"
#include "KdPopoverWindow.h"
#include "KdUI.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QShortcut>

#include <cmath>

namespace pgw {

namespace {

namespace ui = qx::ui;

// With the margin of 90 added, these minimums make a balloon with a title at least 230 wide and
// one with a message alone at least 244.
constexpr double kMinStepLabelWidth = 140;
constexpr double kMinMessageOnlyWidth = 154;
// A message without a title wraps onto lines about this much of its one-line width.
constexpr double kWrapFactor = 0.7;
// The balloon's frame and arrow around its labels.
constexpr double kBalloonMargin = 90;
constexpr uint32_t kTitleColour = 0xFF7800;
constexpr uint32_t kMessageColour = 0x101010;

// Adds 5 points of slack before applying the factor. At 0.7 with a minimum of 154, a text 200 wide
// gives 143.5 and so 154; one 300 wide gives 213.5, rounded up to 214 so the text is not cut
// short.
double labelWidth(double textWidth, double minimum, double factor = 1.0) {
    const double w = (textWidth + 5) * factor;
    return w < minimum ? minimum : std::ceil(w);
}

// Sizes in points, as the balloons' frames are.
QFont titleFont() {
    return KdUI::systemFont(18, true);
}

QFont messageFont() {
    return KdUI::systemFont(14);
}

QLabel* balloonLabel(QWidget* parent, const QString& text, const QFont& font, uint32_t colour) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colorWithDeviceRGB(colour));
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

} // namespace

// The width given in the info is a lower limit, and the wider label sets the growth. Texts 150 and
// 220 wide need labels of 155 and 225, so a balloon of 260 grows to 315. A missing width means
// there is no such label, and its frame stays unset.
BalloonLayout layoutBalloon(const BalloonInfo& info, std::optional<double> titleTextWidth,
                            std::optional<double> messageTextWidth) {
    BalloonLayout out;
    out.width = info.width;
    double content = 0;
    if (titleTextWidth) {
        const double w = labelWidth(*titleTextWidth, kMinStepLabelWidth);
        out.titleFrame = QRectF(35, 47, w, 22);
        content = w;
    }
    if (messageTextWidth) {
        if (titleTextWidth) {
            const double w = labelWidth(*messageTextWidth, kMinStepLabelWidth);
            out.messageFrame = QRectF(35, 26, w, 18);
        } else {
            const double w = labelWidth(*messageTextWidth, kMinMessageOnlyWidth, kWrapFactor);
            // Two lines high, to suit the wrapping; the position is filled in below.
            out.messageFrame = QRectF(0, 0, w, 36);
        }
        content = std::max(content, out.messageFrame->width());
    }
    if (content + kBalloonMargin > out.width) {
        out.width = std::ceil(content + kBalloonMargin);
    }
    // Centring waits until the balloon's width is final. A label 214 wide in a balloon of 304
    // lands at x = 45.
    if (out.messageFrame && !out.titleFrame) {
        QRectF& m = *out.messageFrame;
        m.moveTopLeft(
            QPointF(std::trunc((out.width - m.width()) / 2), std::trunc((info.height - m.height()) / 2)));
    }
    return out;
}

QPointF balloonOrigin(const BalloonInfo& info, double balloonWidth, const QRectF& bounds,
                      std::optional<double> anchorTextWidth) {
    if (info.arrowEdge == 0) {
        // A label is often wider than its text, so the balloon starts where the text ends when
        // that is known, and otherwise at the anchor's right edge.
        const double textEnd = bounds.x() + (anchorTextWidth ? *anchorTextWidth : bounds.width());
        // Puts the point distanceFromCorner below the balloon's top 10 above the anchor's middle.
        // With the middle at 310, height 90 and distance 30, y is 310 - 60 + 10 = 260, and that
        // point lies at 260 + 90 - 30 = 320.
        return QPointF(std::trunc(textEnd - 6), std::trunc(bounds.y() + bounds.height() / 2 -
                                                           (info.height - info.distanceFromCorner) + 10));
    }
    // Here the distance counts from the balloon's right edge, so the width has to be the laid-out
    // one. With an anchor at x = 500, width 300 and distance 40, x is 260, and the marked point
    // falls at 520, 20 inside the anchor. The balloon's top overlaps the anchor by 6.
    return QPointF(std::trunc(bounds.x() + 20 - (balloonWidth - info.distanceFromCorner)),
                   std::trunc(bounds.y() - info.height + 6));
}

// Keeps the shield over the whole content view, and takes the navigation
// away when the window changes size under it.
class NavigationOverlay::ResizeWatch : public QObject {
public:
    explicit ResizeWatch(NavigationOverlay& overlay) : overlay_(overlay) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == overlay_.parts_.contentView &&
            static_cast<QResizeEvent*>(event)->oldSize() != static_cast<QResizeEvent*>(event)->size()) {
            if (overlay_.mDarkShieldView) {
                overlay_.mDarkShieldView->setGeometry(overlay_.parts_.contentView->rect());
            }
            // The balloons were placed for the old size, so they go. A shield shown without
            // balloons stays and is just stretched.
            if (!overlay_.mBalloons.empty()) {
                overlay_.hidePgwNavigation();
            }
        }
        // The event is not consumed, so the content view still handles its own resize.
        return false;
    }

private:
    NavigationOverlay& overlay_;
};

NavigationOverlay::NavigationOverlay(Parts parts)
    : parts_(std::move(parts)), watch_(std::make_unique<ResizeWatch>(*this)) {
    if (parts_.contentView) {
        parts_.contentView->installEventFilter(watch_.get());
    }
}

NavigationOverlay::~NavigationOverlay() {
    if (parts_.contentView) {
        parts_.contentView->removeEventFilter(watch_.get());
    }
}

void NavigationOverlay::showDarkShield() {
    if (!parts_.contentView) {
        return;
    }
    // Removes an earlier shield first, so two never stack and darken the view twice.
    hideDarkShield();
    auto* shield = new KdColoedView(parts_.contentView);
    shield->setObjectName("darkShield");
    shield->setGeometry(parts_.contentView->rect());
    shield->setColor(QColor(0, 0, 0, 51));
    shield->setWrapMode(true);
    shield->show();
    shield->raise();
    // Moves the keyboard focus away from the control that had it under the shield.
    shield->setFocus(Qt::OtherFocusReason);
    mDarkShieldView = shield;
}

// The shield's own click handler can lead here, so deletion is put off until control is back in
// the event loop. Hiding makes it vanish at once, and clearing the pointer lets a new shield be
// made straight away.
void NavigationOverlay::hideDarkShield() {
    if (mDarkShieldView) {
        mDarkShieldView->hide();
        mDarkShieldView->deleteLater();
    }
    mDarkShieldView = nullptr;
}

void NavigationOverlay::showPgwNavigation() {
    // A second call while the guide is up does nothing, so balloons are not doubled.
    if (!parts_.contentView || (mDarkShieldView && mDarkShieldView->isVisible())) {
        return;
    }
    showDarkShield();
    QWidget* parent = parts_.contentView;
    if (parts_.removeBrowserToolTips) {
        parts_.removeBrowserToolTips();
    }
    mBalloons.clear();
    const auto strings = Localization::main();
    for (const BalloonInfo& info : kBallonInfos) {
        auto* balloon = new KdPopoverWindowContentView(parent);
        balloon->setObjectName("navigationBalloon");
        balloon->setRectEdge(info.arrowEdge);
        balloon->setValueFromCorner(float(info.distanceFromCorner));
        balloon->resize(int(info.width), int(info.height));
        QLabel* title = nullptr;
        QLabel* message = nullptr;
        std::optional<double> titleWidth, messageWidth;
        if (info.titleKey) {
            title = balloonLabel(balloon, QString::fromStdString(strings->localizedString(info.titleKey)),
                                 titleFont(), kTitleColour);
            titleWidth = QFontMetricsF(title->font()).horizontalAdvance(title->text());
        }
        if (info.messageKey) {
            message = balloonLabel(balloon, QString::fromStdString(strings->localizedString(info.messageKey)),
                                   messageFont(), kMessageColour);
            messageWidth = QFontMetricsF(message->font()).horizontalAdvance(message->text());
            // Only a message without a title wraps, in step with layoutBalloon(), which gives it a
            // narrower frame two lines high; below a title it has a single line.
            message->setWordWrap(!title);
            if (!title) {
                message->setAlignment(Qt::AlignCenter);
            }
        }
        const BalloonLayout layout = layoutBalloon(info, titleWidth, messageWidth);
        balloon->resize(int(layout.width), int(info.height));
        if (title) {
            ui::setFrame(title, *layout.titleFrame);
        }
        if (message) {
            ui::setFrame(message, *layout.messageFrame);
        }
        // Without an anchor the balloon is still shown, in the lower left corner of the content
        // view.
        QPointF origin(0, 0);
        QWidget* anchor = ui::itemInViewFromTag(parent, info.anchorTag);
        if (anchor && anchor != parent) {
            // The anchor may be nested deeper, so its place is mapped up to the content view
            // before being turned y-up. In a view 600 high, an anchor 20 high whose top is at 100
            // gets y = 480.
            const QRect inParent(anchor->mapTo(parent, QPoint(0, 0)), anchor->size());
            const QRectF bounds = ui::flipRect(QRectF(inParent), parent->height());
            std::optional<double> textWidth;
            const QString text = qobject_cast<QLabel*>(anchor)      ? qobject_cast<QLabel*>(anchor)->text()
                                 : qobject_cast<QLineEdit*>(anchor) ? qobject_cast<QLineEdit*>(anchor)->text()
                                                                    : QString();
            // An empty text, or an anchor of another type, leaves the width unset, and
            // balloonOrigin() uses the anchor's full width.
            if (!text.isEmpty()) {
                textWidth = QFontMetricsF(anchor->font()).horizontalAdvance(text);
            }
            origin = balloonOrigin(info, layout.width, bounds, textWidth);
        }
        ui::setFrame(balloon, QRectF(origin, QSizeF(layout.width, info.height)));
        balloon->show();
        balloon->raise();
        mBalloons.emplace_back(balloon);
    }
    mDarkShieldView->setClickActionBlock([this] { hidePgwNavigation(); });
    // Escape takes the guide away as a click does; the shortcut goes with the shield.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), mDarkShieldView);
    QObject::connect(escape, &QShortcut::activated, mDarkShieldView, [this] { hidePgwNavigation(); });
}

void NavigationOverlay::hidePgwNavigation() {
    for (const QPointer<QWidget>& b : mBalloons) {
        // A balloon may already have been deleted along with its parent, which leaves its QPointer
        // null.
        if (b) {
            b->hide();
            b->deleteLater();
        }
    }
    mBalloons.clear();
    hideDarkShield();
    // Counterpart of removeBrowserToolTips in showPgwNavigation(). It runs on each call, even when
    // no balloon was up.
    if (parts_.recalcBrowserToolTips) {
        parts_.recalcBrowserToolTips();
    }
}

} // namespace pgw
