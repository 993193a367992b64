// Tags of the preferences window's controls.
#pragma once

namespace pgw {

// General
inline constexpr int kTagStartingWayText = 100;
// layoutControls measures this box, 104 and 105 to find the window's width.
inline constexpr int kTagResidingBox = 101;
inline constexpr int kTagResidingText = 102;
inline constexpr int kTagDisplayText = 103;
inline constexpr int kTagPlugInScanBox = 104;
inline constexpr int kTagHideAppStartBox = 105;
inline constexpr int kTagBackupText = 106;
inline constexpr int kTagSaveBackupButton = 107;
inline constexpr int kTagLoadBackupButton = 108;
// Plug-in
inline constexpr int kTagPluginTable = 200;
// This tag and 202 are looked up from the whole window, not from their tab, so a number must not
// be used twice across the tabs.
inline constexpr int kTagPluginSettingButton = 201;
inline constexpr int kTagPluginValidButton = 202;
// Maintenance
inline constexpr int kTagInitializeText = 300;
inline constexpr int kTagInitializeButton = 301;
inline constexpr int kTagInitializeSubText = 302;

} // namespace pgw
