/*
 * A press of any mouse button on the enabled label runs the stored action before the base class
 * sees the event.
 */
#include "KdOpenLinkTextField.h"

#include "app/foundation/OutputModel.h"

#include <QMouseEvent>

KdOpenLinkTextField::KdOpenLinkTextField(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void KdOpenLinkTextField::mousePressEvent(QMouseEvent* event) {
    if (!isHidden() && isEnabled() && mAction) {
        mAction(this);
    }
    QLabel::mousePressEvent(event);
}
