// The presenter of the application's message panels in a GUI process: the
// skinned alert of the kit, or Qt's plain message box when the panel asks
// for the plain one. The headless presenter stands in for it in tests.
#pragma once

#include "KdAlert.h"
#include "app/foundation/AlertPresenter.h"

#include <QMessageBox>

#include <memory>

class QtAlertPresenter final : public pgw::AlertPresenter {
public:
    // Runs on the GUI thread only; anywhere else no alert can be made.
    std::optional<int32_t> runModal(const pgw::AlertRequest& request) override;

    // Makes this the application's presenter.
    static void install();

    // The alerts of a request, laid out but not run (also what the gallery shows).
    static std::unique_ptr<KdAlert> makeSkinnedAlert(const pgw::AlertRequest& request);
    static std::unique_ptr<QMessageBox> makePlainAlert(const pgw::AlertRequest& request);
};
