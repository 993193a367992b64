/*
 * Lays out and paints one settings row. performLayout finds the label and the control by their
 * position among the child widgets, fits the label to its wrapped text and centres the control
 * anew if the row had to grow.
 */
#include "KdSettingGridView.h"

#include "KdUI.h"

#include <QLabel>
#include <QPainter>

#include <climits>

namespace {

constexpr int32_t kSettingsRowViewType = 13;
constexpr int kLabelInset = 4; // the text lays out 4 narrower than the label

std::vector<QWidget*> subviews(QWidget* view) {
    std::vector<QWidget*> list;
    for (QObject* child : view->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w != nullptr && !w->isWindow()) {
            list.push_back(w);
        }
    }
    return list;
}

} // namespace

void KdSettingGridView::performLayout() {
    QWidget* leftmost = nullptr;
    for (QWidget* w : subviews(this)) {
        if (w->x() < width() && (leftmost == nullptr || w->x() < leftmost->x())) {
            leftmost = w;
        }
    }
    // A row whose leftmost child is not a QLabel is left as it is.
    auto* label = qobject_cast<QLabel*>(leftmost);
    if (label == nullptr) {
        return;
    }
    label->setWordWrap(true);
    int needed = 0;
    if (!label->text().isEmpty()) {
        const QRect bounds =
            QFontMetrics(label->font())
                .boundingRect(QRect(0, 0, std::max(0, label->width() - kLabelInset), INT_MAX / 2),
                              Qt::TextWordWrap, label->text());
        needed = bounds.height();
    }
    const int dH = needed - label->height();
    QWidget* control = nullptr;
    if (dH > 0) {
        // The row must grow before the control is centred, since the move reads height(). A label
        // 20 high that needs 52 takes a row of 40 to 72, and a control 24 high then moves to y 24.
        resize(width(), height() + dH);
        for (QWidget* w : subviews(this)) {
            if (w->x() > 0 && (control == nullptr || w->x() > control->x())) {
                control = w;
            }
        }
    }
    if (dH != 0) {
        label->resize(label->width(), needed);
    }
    if (control != nullptr && control != label) {
        control->move(control->x(), static_cast<int>((height() - control->height()) * 0.5));
    }
}

void KdSettingGridView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KdUI::drawRectForView(p, QRectF(rect()), kSettingsRowViewType);
}
