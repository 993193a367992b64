/*
 * Builds the two Qt windows of the plug-in and carries values between their widgets and a setting
 * dictionary. In the setting dialog an edit in the text field or the stepper goes through
 * changeSettings, which brings the value into range and writes it to both. runWithSetting fills
 * the widgets before the modal run and writes the dictionary only when the closing tag is OK. The
 * progress window is passive: its caller sets the bar, and its Cancel button gets no handler here.
 */
#include "KdAttachToMailWindows.h"

#include "KdAttachToMailPluginWindowController.h"

#include "plugins/kit/ModalPanelManager.h"
#include "plugins/principal/PluginResources.h"

#include "KD_FTextField.h"
#include "KdUI.h"
#include "ui/ViewTag.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pgw::plugin {

namespace {

constexpr int kBarSteps = 1000; // per unit of the 0-to-2 range

QString text(const PluginResources& bundle, const char* key) {
    return QString::fromStdString(bundle.localizedString(key));
}

} // namespace

KdAttachToMailSettingDialog::KdAttachToMailSettingDialog(const PluginResources& bundle) {
    setWindowTitle(text(bundle, "SettingWindowTitle"));
    KdUI::applySkinPalette(this);
    warning_ = new QCheckBox(text(bundle, "ShowMsgChkBx"), this);
    auto* limitLabel = new QLabel(text(bundle, "LimitExpLabel"), this);
    field_ = new KdTextField(this);
    field_->setValidCharsInString(QStringLiteral("1234567890"));
    field_->setValidLength(2);
    field_->setFixedWidth(48);
    field_->setAlignment(Qt::AlignRight);
    stepper_ = new QSpinBox(this);
    stepper_->setRange(int(kMinLimitMB), int(kMaxLimitMB));
    stepper_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    stepper_->setFixedWidth(24);
    // Only its arrows: the number is field 202.
    if (auto* text = stepper_->findChild<QLineEdit*>()) {
        text->setVisible(false);
    }
    auto* unit = new QLabel(text(bundle, "UnitExpLabel"), this);
    auto* cancel = new QPushButton(text(bundle, "Cancel"), this);
    auto* ok = new QPushButton(text(bundle, "OK"), this);
    ok->setDefault(true);
    cancel->setAutoDefault(false);

    const std::pair<QWidget*, int> tags[] = {{warning_, kTagWarning},
                                             {limitLabel, kTagLimitLabel},
                                             {field_, kTagLimitField},
                                             {stepper_, kTagStepper},
                                             {unit, kTagUnitLabel},
                                             {cancel, kTagCancel},
                                             {ok, kTagOK}};
    // The tags let other code find a widget by number, as the members are private.
    for (const auto& [widget, tag] : tags) {
        qx::ui::setTag(widget, tag);
    }
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(limitLabel);
    limitRow->addWidget(field_);
    limitRow->addWidget(stepper_);
    limitRow->addWidget(unit);
    limitRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning_);
    layout->addLayout(limitRow);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    // textEdited reports typing only, not setText, so changeSettings can rewrite the field without
    // being called again. valueChanged also fires for setValue in code, which is why writes to the
    // stepper are wrapped in a QSignalBlocker.
    connect(field_, &QLineEdit::textEdited, this, [this] { changeSettings(field_); });
    connect(stepper_, &QSpinBox::valueChanged, this, [this] { changeSettings(stepper_); });
    connect(ok, &QPushButton::clicked, this, [this] { dialogDone(kTagOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { dialogDone(kTagCancel); });
}

// The sender's value wins and the other widget follows. Typing "0" gives limitInRange(0) = 1, so
// both show 1; an emptied field also reads as 0 and becomes 1.
void KdAttachToMailSettingDialog::changeSettings(QWidget* sender) {
    const int64_t value = sender == field_ ? field_->text().toLongLong() : stepper_->value();
    const int64_t limit = KdAttachToMailPluginWindowController::limitInRange(value);
    const QString shown = QString::number(limit);
    // setText moves the cursor to the end, so text that already matches is left alone and the
    // user's cursor stays put.
    if (field_->text() != shown) {
        field_->setText(shown);
    }
    if (stepper_->value() != limit) {
        const QSignalBlocker quiet(stepper_);
        stepper_->setValue(int(limit));
    }
}

// A missing or unreadable entry counts as warning on and a limit of 5. A stored number outside 1
// to 99 is clamped before it is shown.
int KdAttachToMailSettingDialog::runWithSetting(Dict& setting, QWidget* parent) {
    const Value* warn = pgw::find(&setting, kShowMsgExceedsLimitKey);
    warning_->setChecked(warn ? asBool(*warn).value_or(true) : true);
    const Value* limit = pgw::find(&setting, kLimitOfAttachmentKey);
    const int64_t mb = KdAttachToMailPluginWindowController::limitInRange(
        limit ? asInteger(*limit).value_or(kDefaultLimitMB) : kDefaultLimitMB);
    field_->setText(QString::number(mb));
    {
        const QSignalBlocker quiet(stepper_);
        stepper_->setValue(int(mb));
    }
    const int result = runModalPanel(this, parent);
    if (result == kTagOK) {
        // The dictionary is written only here, so any other closing tag leaves the setting as it
        // was.
        setting[kShowMsgExceedsLimitKey] = Value(warning_->isChecked());
        setting[kLimitOfAttachmentKey] =
            Value(KdAttachToMailPluginWindowController::limitInRange(field_->text().toLongLong()));
    }
    return result;
}

// The tag becomes the dialog's result code, in place of Qt's accepted or rejected.
void KdAttachToMailSettingDialog::dialogDone(int tag) {
    hide();
    done(tag);
}

KdAttachToMailProgressWindow::KdAttachToMailProgressWindow(const PluginResources& bundle) {
    setWindowTitle(text(bundle, "ProgressWindowTitle"));
    KdUI::applySkinPalette(this);
    state_ = new QLabel(this);
    state_->setMinimumWidth(320);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 2 * kBarSteps);
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(text(bundle, "Cancel"), this);
    qx::ui::setTag(state_, kTagState);
    qx::ui::setTag(cancel_, kTagCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(state_);
    layout->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
}

void KdAttachToMailProgressWindow::setProgress(double value) {
    // int() cuts off the fraction, so 0.5 is added to round to the nearest step: 1.2346 gives
    // 1234.6, then 1235.1, then 1235. This holds for values from 0 up.
    bar_->setValue(int(value * kBarSteps + 0.5));
}

// Answers the rounded step, so 1.2346 set comes back as 1.235.
double KdAttachToMailProgressWindow::progress() const {
    return double(bar_->value()) / kBarSteps;
}

} // namespace pgw::plugin
