// Sets up the layer for a GUI process: the run-loop bridge, frame-change
// notifications and the shield guard. Call once on the GUI thread after the
// Qt application object exists; later calls do nothing.
#pragma once

namespace qx::ui {

void installUiLayer();

} // namespace qx::ui
