// Puts the window controller under its class name, so that the data source
// finds it when the module is loaded.
#include "DSWindowRegistration.h"
#include "DSWindow.h"
#include "QXUIController.h"

namespace {

std::unique_ptr<qxds::IDSWindow> MakeController() {
    return std::make_unique<ComKelvarDevicesQxT72QXUIController>();
}

const bool sRegistered = [] {
    qxds::RegisterDSWindowClass(qxds::kDSWindowClassName, &MakeController);
    return true;
}();

} // namespace

namespace qxds::ui {

void RegisterWindowController() {
    qxds::RegisterDSWindowClass(qxds::kDSWindowClassName, &MakeController);
}

} // namespace qxds::ui
