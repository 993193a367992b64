/*
 * Gives callers one set of getters and setters for controls known only by a tag within a view.
 * Each function looks the tag up through Item and then tries the Qt widget classes in turn to find
 * the call that fits. For pop-ups there are two ways to name an entry: by index in the plain int
 * functions, and by the item's data in the menu functions. Label pictures are kept as properties
 * of the label itself, so no separate table has to follow its lifetime.
 */
#include "TagAccess.h"

#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace qxds::ui {

namespace {

constexpr const char* kNormalImageProperty = "qxdsNormalImage";
constexpr const char* kDisabledImageProperty = "qxdsDisabledImage";

QWidget* Item(QWidget* view, int tag) {
    return qx::ui::itemInViewFromTag(view, tag);
}

} // namespace

int GetItemIntValue(QWidget* view, int tag) {
    QWidget* item = Item(view, tag);
    // A pop-up without a selection also gives -1, so the caller can't tell it from a missing
    // control.
    if (item == nullptr)
        return -1;
    if (auto* popup = qobject_cast<QComboBox*>(item))
        return popup->currentIndex();
    if (auto* button = qobject_cast<QAbstractButton*>(item))
        return button->isChecked() ? 1 : 0;
    if (auto* slider = qobject_cast<QAbstractSlider*>(item))
        return slider->value();
    if (auto* spin = qobject_cast<QSpinBox*>(item))
        return spin->value();
    // Text that is not a whole number reads as 0.
    if (auto* field = qobject_cast<QLineEdit*>(item))
        return field->text().toInt();
    if (auto* label = qobject_cast<QLabel*>(item))
        return label->text().toInt();
    return 0;
}

void SetItemIntValue(QWidget* view, int tag, int value) {
    QWidget* item = Item(view, tag);
    if (item == nullptr)
        return;
    if (auto* popup = qobject_cast<QComboBox*>(item)) {
        // With 3 items, 2 selects the last one, 3 leaves the selection alone and -5 clears it.
        // Without the count test Qt would clear the selection for an index that is too large.
        if (value < popup->count())
            popup->setCurrentIndex(value < 0 ? -1 : value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
        button->setChecked(value != 0);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(item)) {
        // Qt limits the value to the slider's range, so reading it back may give a different
        // number.
        slider->setValue(value);
    } else if (auto* spin = qobject_cast<QSpinBox*>(item)) {
        spin->setValue(value);
    } else if (auto* field = qobject_cast<QLineEdit*>(item)) {
        field->setText(QString::number(value));
    } else if (auto* label = qobject_cast<QLabel*>(item)) {
        label->setText(QString::number(value));
    }
}

int GetMenuItemIntValue(QWidget* view, int tag) {
    auto* popup = qobject_cast<QComboBox*>(Item(view, tag));
    if (popup == nullptr || popup->currentIndex() < 0)
        return -1;
    // An item that has no data reads as 0, the same as an item whose tag is 0.
    return popup->currentData().toInt();
}

std::optional<int> GetMenuItemWithTag(QWidget* view, int tag, int itemTag) {
    auto* popup = qobject_cast<QComboBox*>(Item(view, tag));
    if (popup == nullptr)
        return std::nullopt;
    for (int i = 0; i < popup->count(); ++i) {
        const QVariant data = popup->itemData(i);
        // The validity test keeps items without data from matching tag 0, since an invalid variant
        // converts to 0.
        if (data.isValid() && data.toInt() == itemTag)
            return i;
    }
    return std::nullopt;
}

void SetMenuItemIntValue(QWidget* view, int tag, int itemTag) {
    // An index comes back only when the tag led to a QComboBox, so the second lookup is used
    // without a null check.
    if (const std::optional<int> index = GetMenuItemWithTag(view, tag, itemTag))
        qobject_cast<QComboBox*>(Item(view, tag))->setCurrentIndex(*index);
}

void SetItemHidden(QWidget* view, int tag, bool hidden) {
    if (QWidget* item = Item(view, tag))
        item->setHidden(hidden);
}

void SetItemEnabled(QWidget* view, int tag, bool enabled) {
    QWidget* item = Item(view, tag);
    if (item == nullptr)
        return;
    item->setEnabled(enabled);
    if (auto* image = qobject_cast<QLabel*>(item)) {
        const QVariant picture = image->property(enabled ? kNormalImageProperty : kDisabledImageProperty);
        // A label that never went through SetItemStateImages has no such property and keeps what
        // it shows.
        if (picture.isValid())
            image->setPixmap(picture.value<QPixmap>());
    }
}

void SetItemString(QWidget* view, int tag, const QString& text) {
    QWidget* item = Item(view, tag);
    // qobject_cast gives null for a null item, so a missing control falls through every branch. A
    // pop-up that is not editable is left alone too.
    if (auto* field = qobject_cast<QLineEdit*>(item))
        field->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(item))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(item))
        button->setText(text);
    else if (auto* popup = qobject_cast<QComboBox*>(item); popup != nullptr && popup->isEditable())
        popup->setEditText(text);
}

std::optional<QString> GetItemString(QWidget* view, int tag) {
    QWidget* item = Item(view, tag);
    if (auto* field = qobject_cast<QLineEdit*>(item))
        return field->text();
    if (auto* label = qobject_cast<QLabel*>(item))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(item))
        return button->text();
    if (auto* popup = qobject_cast<QComboBox*>(item))
        return popup->currentText();
    // A control that exists but has no text known here gives an empty string, while nullopt means
    // there is no control.
    if (item != nullptr)
        return QString();
    return std::nullopt;
}

void SetItemStateImages(QWidget* imageView, const QPixmap& normal, const QPixmap& disabled) {
    auto* image = qobject_cast<QLabel*>(imageView);
    if (image == nullptr)
        return;
    image->setProperty(kNormalImageProperty, normal);
    image->setProperty(kDisabledImageProperty, disabled);
    // The picture for the present state is shown at once, without waiting for the next
    // SetItemEnabled.
    image->setPixmap(image->isEnabled() ? normal : disabled);
}

} // namespace qxds::ui
