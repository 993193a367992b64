/*
 * Turns an alert request into either the kit's skinned alert or a Qt message box, runs it and
 * answers with the result code of the pressed button. Both paths reduce the press to an index into
 * the button list from buttonsOf, and resultAt maps that index to the code. An empty optional
 * means that no code was found for the answer or that the call did not come from the GUI thread.
 */
#include "QtAlertPresenter.h"

#include "ui/GuiThread.h"
#include "ui/RunLoopBridge.h"

#include <QPushButton>

namespace {

// Where a plain alert's button keeps its place in the request.
constexpr const char* kButtonIndex = "alertButtonIndex";

// A request always shows at least one button to close it by.
std::vector<pgw::AlertButton> buttonsOf(const pgw::AlertRequest& request) {
    if (request.buttons.empty()) {
        // The fallback button answers to Return and gives the result 1.
        return {{"OK", "\r", 1}};
    }
    return request.buttons;
}

QMessageBox::Icon iconOf(int32_t style) {
    switch (style) {
    case KdAlert::kInformational:
        return QMessageBox::Information;
    case KdAlert::kCritical:
        return QMessageBox::Critical;
    // Any other style is shown as a warning.
    default:
        return QMessageBox::Warning;
    }
}

// The code of the button at `index` of the request, none for any other.
std::optional<int32_t> resultAt(const std::vector<pgw::AlertButton>& buttons, qsizetype index) {
    if (index < 0 || index >= static_cast<qsizetype>(buttons.size())) {
        return std::nullopt;
    }
    return buttons[static_cast<size_t>(index)].result;
}

} // namespace

std::unique_ptr<KdAlert> QtAlertPresenter::makeSkinnedAlert(const pgw::AlertRequest& request) {
    auto alert = std::make_unique<KdAlert>();
    alert->setMessageText(QString::fromStdString(request.headline));
    alert->setInformativeText(QString::fromStdString(request.message));
    alert->setAlertStyle(request.style);
    for (const pgw::AlertButton& b : buttonsOf(request)) {
        alert->addButtonWithTitle(QString::fromStdString(b.title))
            ->setKeyEquivalent(QString::fromStdString(b.keyEquivalent));
    }
    alert->layout();
    return alert;
}

std::unique_ptr<QMessageBox> QtAlertPresenter::makePlainAlert(const pgw::AlertRequest& request) {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(iconOf(request.style));
    box->setText(QString::fromStdString(request.headline));
    box->setInformativeText(QString::fromStdString(request.message));
    const std::vector<pgw::AlertButton> buttons = buttonsOf(request);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const pgw::AlertButton& b = buttons[i];
        // One role for all keeps the buttons in the request's order.
        QPushButton* button = box->addButton(QString::fromStdString(b.title), QMessageBox::AcceptRole);
        button->setProperty(kButtonIndex, static_cast<qlonglong>(i));
        // An auto-default button takes over Return when it gets the focus; with this off, Return
        // stays with the default button set below.
        button->setAutoDefault(false);
        if (b.keyEquivalent == "\r") {
            box->setDefaultButton(button);
        } else if (b.keyEquivalent == "\x1b") {
            box->setEscapeButton(button);
        }
    }
    return box;
}

std::optional<int32_t> QtAlertPresenter::runModal(const pgw::AlertRequest& request) {
    if (!qx::ui::isGuiThread()) {
        return std::nullopt;
    }
    const std::vector<pgw::AlertButton> buttons = buttonsOf(request);
    if (request.skinned) {
        // The skinned alert brackets its run with its own notifications.
        std::unique_ptr<KdAlert> alert = makeSkinnedAlert(request);
        // KdAlert answers 1, 0 and -1 for its first, second and third button, so 1 minus the
        // answer gives index 0, 1 and 2.
        return resultAt(buttons, 1 - alert->runModal());
    }
    std::unique_ptr<QMessageBox> box = makePlainAlert(request);
    {
        // The inner scope ends the modal mode as soon as exec returns, before the answer is read.
        qx::ui::ScopedRunLoopMode modal(qx::foundation::RunLoopMode::ModalPanel);
        box->exec();
    }
    // Null when no button ended the box, which gives an empty answer.
    QAbstractButton* clicked = box->clickedButton();
    return clicked != nullptr ? resultAt(buttons, clicked->property(kButtonIndex).toLongLong())
                              : std::nullopt;
}

void QtAlertPresenter::install() {
    pgw::AlertPresenter::setCurrent(std::make_shared<QtAlertPresenter>());
}
