/*
 * Labels that lay themselves out beside a control. On a frame change posted for its parent,
 * KdStaticTextField works out its own width and then moves the related control to follow it. The
 * enabled state is not tracked by itself: syncEnableState or syncStaticTextInView has to be called
 * after a control changes. KdTitleTextFieldCell stands apart from this and leaves its painting to
 * KdUI.
 */
#include "KdStaticTextField.h"

#include "KdUI.h"
#include "foundation/NotificationCenter.h"
#include "ui/FrameChangeNotifier.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {

constexpr int kHalfWidthLess = 45;
constexpr int kControlGap = 5;

} // namespace

KdStaticTextField::KdStaticTextField(const QString& text, QWidget* parent) : KdStaticLabel(text, parent) {
    qx::foundation::NotificationCenter::defaultCenter().addObserver(
        this, qx::ui::kViewFrameDidChangeNotification, nullptr,
        [this](const qx::foundation::Notification& n) {
            // The parent is read when the notification arrives, so the label follows a new parent
            // without registering again.
            if (n.object.pointerValue() != nullptr && n.object.pointerValue() == parentWidget()) {
                viewFrameDidChangeForStaticText();
            }
        });
}

KdStaticTextField::~KdStaticTextField() {
    // The observer's callback captures this, so it must be gone before the label is.
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void KdStaticTextField::syncEnableState() {
    setEnabled(mRelatedObject == nullptr || mRelatedObject->isEnabled());
}

void KdStaticTextField::syncStaticTextInView(QWidget* view) {
    if (view == nullptr) {
        return;
    }
    for (QObject* child : view->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            syncStaticTextInView(w);
            if (auto* label = dynamic_cast<KdStaticTextField*>(w)) {
                label->syncEnableState();
            }
        }
    }
}

int KdStaticTextField::standardScrollerWidth() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void KdStaticTextField::viewFrameDidChangeForStaticText() {
    QWidget* superview = parentWidget();
    if (superview == nullptr) {
        return;
    }
    const int boundsWidth = superview->width();
    int width = static_cast<int>(std::ceil(boundsWidth / 2.0)) - kHalfWidthLess;
    const QMargins m = contentsMargins();
    const qreal natural = QFontMetricsF(font()).horizontalAdvance(text()) + m.left() + m.right();
    if (natural > width) {
        width = static_cast<int>(std::ceil(natural));
    }
    setGeometry(0, y(), width, height());
    if (mRelatedObject == nullptr) {
        return;
    }
    QRect control = mRelatedObject->geometry();
    control.moveLeft(width + kControlGap);
    // A superview 400 wide gives 155 for the label and x 160 for the control. A control 300 wide
    // would end at 460; with a scroller of 16 the overflow is 76, so the control moves to 84 and
    // the label narrows to 79.
    if (width + kControlGap + control.width() > boundsWidth) {
        const int overflow = width + kControlGap + control.width() - boundsWidth + standardScrollerWidth();
        control.moveLeft(width + kControlGap - overflow);
        setGeometry(0, y(), width - overflow, height());
    }
    mRelatedObject->setGeometry(control);
}

KdTitleTextFieldCell::KdTitleTextFieldCell(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void KdTitleTextFieldCell::setIsRounded(bool rounded) {
    mIsRounded = rounded;
    update();
}

void KdTitleTextFieldCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KdUI::drawSettingTitleWithFrame(p, QRectF(rect()), text(), mIsRounded);
}
