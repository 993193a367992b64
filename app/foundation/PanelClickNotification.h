// The one event by which a panel browser reports a click on a panel, and by
// which the agent link starts a job panel's job as if it had been clicked:
// object = the browser, user info {"ClickCellIndexKey": index}.
#pragma once

namespace pgw {

inline constexpr const char* kPanelIBViewClickCellNotification = "kPanelIBViewClickCellNotification";
inline constexpr const char* kClickCellIndexKey = "ClickCellIndexKey";

} // namespace pgw
