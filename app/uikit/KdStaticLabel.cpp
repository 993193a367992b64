/*
 * A bold label that paints its own text, because its colour comes from KdUI and its opacity from
 * the enabled state rather than from the palette.
 */
#include "KdStaticLabel.h"

#include "KdUI.h"

#include <QEvent>
#include <QPainter>

namespace {

constexpr qreal kDisabledOpacity = 0.3;

void makeBold(QWidget* label) {
    // setFont brings a FontChange event, and changeEvent calls back in here; the test for bold
    // ends that loop after one round.
    if (!label->font().bold()) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
}

} // namespace

KdStaticLabel::KdStaticLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    makeBold(this);
}

QColor KdStaticLabel::textColor() const {
    QColor colour = KdUI::controlTitleColor(0);
    colour.setAlphaF(isEnabled() ? 1.0 : kDisabledOpacity);
    return colour;
}

void KdStaticLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        makeBold(this);
    } else if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

void KdStaticLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(textColor());
    int flags = static_cast<int>(alignment());
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    p.drawText(contentsRect(), flags, text());
}
