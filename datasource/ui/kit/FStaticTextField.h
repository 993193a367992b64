// A label that shows enabled or disabled with the control it names.
#pragma once

#include <QLabel>
#include <QPointer>

class ComKelvarDevicesQxT72FStaticTextField : public QLabel {
public:
    explicit ComKelvarDevicesQxT72FStaticTextField(QWidget* parent = nullptr);

    // Also greys the text, whatever the style does with disabled labels.
    void setLabelEnabled(bool enabled);
    void setRelatedControl(QWidget* control) { mRelatedControl = control; }
    QWidget* relatedControl() const { return mRelatedControl; }
    // Enabled exactly when the related control is (enabled without one).
    void syncEnableState();

    // syncEnableState on every such label under view, each subtree first.
    static void syncStaticTextInView(QWidget* view);

private:
    QPointer<QWidget> mRelatedControl;
};
