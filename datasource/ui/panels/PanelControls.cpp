/*
 * Fills and queries pop-ups found by tag, wires typed number fields to a delayed action, and reads
 * names and the resolution from the capability pool. A pop-up entry carries its tag as item data,
 * which separators lack, and the title search relies on that. The pool helpers accept a null pool.
 */
#include "PanelControls.h"

#include "AccessFunctions.h"
#include "FTextField.h"
#include "LocalizedStrings.h"
#include "QXUIController.h"
#include "foundation/RunLoop.h"
#include "twain/NameSlot.h"
#include "ui/ViewTag.h"

#include <QComboBox>
#include <QStandardItemModel>

namespace qxds::ui {

namespace {
// The resolution lengths are shown at when the pool has none.
constexpr double kFallbackResolution = 300;
} // namespace

QString Text(std::string_view key) {
    return QString::fromStdString(qxds::LocalizedString(key));
}

QComboBox* PopupOf(QWidget* view, int tag) {
    return qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(view, tag));
}

void FillPopup(QWidget* view, int tag, const std::vector<SPopupItem>& items) {
    QComboBox* popup = PopupOf(view, tag);
    if (popup == nullptr)
        return;
    // Clearing and adding move the current index; blocked signals keep the pop-up's handlers from
    // running until the function returns.
    const QSignalBlocker quiet(popup);
    popup->clear();
    for (const SPopupItem& item : items) {
        if (item.separator) {
            popup->insertSeparator(popup->count());
            continue;
        }
        popup->addItem(item.title, item.tag);
        if (!item.enabled) {
            // The entry just added sits at count() - 1. Only a QStandardItemModel, a combo box's
            // default, can grey it out; under another model it stays enabled.
            if (auto* model = qobject_cast<QStandardItemModel*>(popup->model()))
                model->item(popup->count() - 1)->setEnabled(false);
        }
    }
    // An empty list gives -1, which means no selection.
    popup->setCurrentIndex(popup->count() - 1);
}

bool IsPopupItemEnabled(QComboBox* popup, int index) {
    if (popup == nullptr || index < 0 || index >= popup->count())
        return false;
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    return model == nullptr || model->item(index) == nullptr || model->item(index)->isEnabled();
}

int PopupIndexOfTitle(QComboBox* popup, const QString& title) {
    if (popup == nullptr)
        return -1;
    for (int i = 0; i < popup->count(); ++i) {
        if (popup->itemData(i).isValid() && popup->itemText(i) == title)
            return i;
    }
    return -1;
}

void ConnectTypedField(ComKelvarDevicesQxT72QXUIController& controller,
                       ComKelvarDevicesQxT72FTextField* field, std::function<void()> action) {
    field->setAction(action);
    // textEdited comes from typing only, so setting the text in code starts no delayed action.
    QObject::connect(field, &QLineEdit::textEdited,
                     [&controller, field] { controller.controlTextDidChange(field); });
    QObject::connect(field, &QLineEdit::editingFinished, [field, action] {
        // Drops the delayed run still pending, so the action does not run again after editing has
        // ended.
        qx::foundation::RunLoop::current().cancelPerforms(field);
        action();
    });
}

double XResolution(CCapPool* pool) {
    const double resolution = pool != nullptr ? GetCapFloatValue(pool, ICAP_XRESOLUTION) : 0;
    return resolution > 0 ? resolution : kFallbackResolution;
}

std::string GetCapName(CCapPool* pool, uint16_t id) {
    // Zeroed so that without a pool the conversion reads no uninitialised bytes.
    uint8_t slot[qx::twain::kNameSlotSize] = {};
    if (pool != nullptr)
        GetCapStrValue(pool, id, slot);
    return qx::twain::NameFromSlot(slot);
}

void SetCapName(CCapPool* pool, uint16_t id, std::string_view name) {
    uint8_t slot[qx::twain::kNameSlotSize] = {};
    qx::twain::NameToSlot(name, slot);
    if (pool != nullptr)
        SetCapStrValue(pool, id, slot);
}

} // namespace qxds::ui
