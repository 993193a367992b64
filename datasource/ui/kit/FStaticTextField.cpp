/*
 * Copies the enabled state of a control onto the label that names it. A caller links the two with
 * setRelatedControl and then syncs one label, or a whole view through its tree of children.
 */
#include "FStaticTextField.h"

#include <QPalette>

ComKelvarDevicesQxT72FStaticTextField::ComKelvarDevicesQxT72FStaticTextField(QWidget* parent)
    : QLabel(parent) {}

void ComKelvarDevicesQxT72FStaticTextField::setLabelEnabled(bool enabled) {
    setEnabled(enabled);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText,
                     colours.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    setPalette(colours);
}

void ComKelvarDevicesQxT72FStaticTextField::syncEnableState() {
    // The QPointer becomes null when the control is destroyed, so such a label turns enabled at
    // its next sync.
    setLabelEnabled(mRelatedControl == nullptr || mRelatedControl->isEnabled());
}

void ComKelvarDevicesQxT72FStaticTextField::syncStaticTextInView(QWidget* view) {
    if (view == nullptr)
        return;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr)
            continue;
        syncStaticTextInView(widget);
        if (auto* label = dynamic_cast<ComKelvarDevicesQxT72FStaticTextField*>(widget))
            label->syncEnableState();
    }
}
