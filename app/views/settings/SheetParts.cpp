/*
 * Makes the tagged controls of the settings sheets and runs a sheet as a modal window over its
 * parent. The makers return bare pointers that the Qt parent owns, and the tag they set lets a
 * control be found again by number. Texts are measured with textWidth and the window grown through
 * widenTo before open() centres it, since the placement goes by the size at that moment. close()
 * ends the modal session that open() began.
 */
#include "app/views/settings/SheetParts.h"

#include "KdButton.h"
#include "KdWindow.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "ui/ViewTag.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <climits>
#include <cmath>

namespace pgw::sheet {

namespace {
// The kit's push-button styles, as its alerts use them.
constexpr uint32_t kButtonStyle = 3;
constexpr uint32_t kDefaultButtonStyle = 2;
} // namespace

QString text(const char* key) {
    return KdSettingPopUpButton::localized(key);
}

QLabel* label(QWidget* parent, int tag, const QString& text, const QRect& frame) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(frame);
    qx::ui::setTag(l, tag);
    return l;
}

QCheckBox* checkBox(QWidget* parent, int tag, const QString& title, const QRect& frame) {
    auto* box = new QCheckBox(title, parent);
    box->setGeometry(frame);
    qx::ui::setTag(box, tag);
    return box;
}

QRadioButton* radio(QWidget* parent, int tag, const QString& title, const QRect& frame) {
    auto* r = new QRadioButton(title, parent);
    r->setGeometry(frame);
    r->setAutoExclusive(false); // the sheet decides which one is on
    qx::ui::setTag(r, tag);
    return r;
}

KdButton* button(QWidget* parent, int tag, const QString& title, const QRect& frame, bool isDefault) {
    auto* b = new KdButton(
        parent, std::make_unique<KdColoredPushButtonCell>(isDefault ? kDefaultButtonStyle : kButtonStyle));
    b->setText(title);
    b->setGeometry(frame);
    b->setKeyEquivalent(isDefault ? QStringLiteral("\r") : QStringLiteral("\x1b"));
    qx::ui::setTag(b, tag);
    return b;
}

// Leaves out the square of a check box or radio, so a caller has to add kBoxChrome. Null, or a
// widget that is neither label nor button, gives 0.
int textWidth(const QWidget* control) {
    QString t;
    if (auto* l = qobject_cast<const QLabel*>(control))
        t = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(control))
        t = b->text();
    return control ? control->fontMetrics().horizontalAdvance(t) : 0;
}

void widenTo(QWidget* window, double needed) {
    const int width = int(std::ceil(needed));
    if (window && width > window->width())
        window->resize(width, window->height());
}

void open(QWidget* sheet, KdWindow* parent, bool reactivateParent) {
    qx::ui::windowPositionAdjustment(sheet, parent, qx::ui::kAlignCentre);
    KdWindow::BeginModalWindowArgs args;
    args.window = sheet;
    args.parent = parent;
    args.animate = true;
    if (reactivateParent) {
        // The block runs after the sheet has closed, when the parent may already be destroyed; the
        // QPointer is null by then and the block does nothing.
        args.block = [presenting = QPointer<KdWindow>(parent)] {
            if (presenting) {
                presenting->raise();
                presenting->activateWindow();
            }
        };
    }
    KdWindow::beginModalWindow(args);
}

int32_t intValue(const QLineEdit* field) {
    bool ok = false;
    // Empty or non-numeric text, or a number too long for 64 bits, leaves ok false and gives 0.
    // 3000000000 still parses and is clamped to 2147483647.
    const qlonglong v = field ? field->text().toLongLong(&ok) : 0;
    return ok ? int32_t(std::clamp<qlonglong>(v, INT32_MIN, INT32_MAX)) : 0;
}

void close(QWidget* sheet) {
    if (!sheet)
        return;
    // The focused field gets its focus-out while the sheet is still up, so an edit in progress
    // ends before the modal session does.
    if (QWidget* focus = sheet->focusWidget())
        focus->clearFocus();
    KdWindow::endModalWindow(sheet);
}

} // namespace pgw::sheet
