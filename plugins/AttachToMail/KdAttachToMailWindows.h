// AttachToMail's windows: the setting dialog (the warning switch and the
// limit in megabytes) and the progress window of an execution.
#pragma once

#include "app/foundation/Value.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class KdTextField;

namespace pgw::plugin {

class PluginResources;

class KdAttachToMailSettingDialog : public QDialog {
public:
    enum Tag : int {
        kTagWarning = 200,
        kTagLimitLabel = 201,
        kTagLimitField = 202,
        kTagStepper = 203,
        kTagUnitLabel = 204,
        kTagCancel = 205,
        kTagOK = 206,
    };
    explicit KdAttachToMailSettingDialog(const PluginResources& bundle);

    // Shows the setting, runs the dialog over `parent` and, after OK, stores
    // into it what the dialog shows.  Answers the closing button's tag.
    int runWithSetting(Dict& setting, QWidget* parent);
    void dialogDone(int tag);
    // Keeps field and stepper on one limit in range.
    void changeSettings(QWidget* sender);

private:
    QCheckBox* warning_;
    KdTextField* field_;
    QSpinBox* stepper_;
};

class KdAttachToMailProgressWindow : public QDialog {
public:
    enum Tag : int { kTagState = 100, kTagCancel = 103 };
    explicit KdAttachToMailProgressWindow(const PluginResources& bundle);

    QLabel* stateLabel() const { return state_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The bar runs from 0 to 2 in steps of a thousandth.
    void setProgress(double value);
    double progress() const;

private:
    QLabel* state_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

} // namespace pgw::plugin
