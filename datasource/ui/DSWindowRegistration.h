// The window controller under its class name in the data source's registry;
// the module registers it when it is loaded, tests call this.
#pragma once

namespace qxds::ui {

void RegisterWindowController();

} // namespace qxds::ui
