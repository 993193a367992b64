// The events between Pagewick and its resident agent, and where each
// program listens for them. Both programs link this one module, so the
// codes, parameter widths and reply shapes cannot drift apart.
#pragma once

#include "LocalChannel.h"
#include "LocalMessage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace wick::link {

using qx::ipc::FourCC;

// Application to agent.
inline constexpr uint32_t kToAgent = FourCC("evPW");
inline constexpr uint32_t kCheckStatus = FourCC("CkSt");
inline constexpr uint32_t kPolling = FourCC("Timr");
// Agent to application.
inline constexpr uint32_t kToApp = FourCC("wkQX");
inline constexpr uint32_t kConnect = FourCC("Cnct");
inline constexpr uint32_t kWriteSettings = FourCC("Data");
inline constexpr uint32_t kActivate = FourCC("actW");
inline constexpr uint32_t kShowVersion = FourCC("verI");
// The standard quit event.
inline constexpr uint32_t kQuitClass = FourCC("aevt");
inline constexpr uint32_t kQuit = FourCC("quit");

inline constexpr uint32_t kParm = FourCC("Parm");
inline constexpr uint32_t kPmSt = FourCC("PmSt");
inline constexpr uint32_t kPmLa = FourCC("PmLa");
inline constexpr uint32_t kRtrn = FourCC("Rtrn");
inline constexpr uint32_t kTypePlist = FourCC("appa");

// Where the two programs listen: "<runtime folder>/pagewick/<name>".
inline constexpr const char* kRuntimeFolderName = "pagewick";
inline constexpr const char* kAgentEndpoint = "WickQX-T72";
inline constexpr const char* kAppEndpoint = "Pagewick";

// A reply asked for and not given within this is given up, as the other
// platform's default event time-out does.
inline constexpr std::chrono::seconds kReplyTimeout{120};

qx::ipc::LocalMessage CheckStatusEvent();
qx::ipc::LocalMessage PollingEvent(bool poll);
qx::ipc::LocalMessage ConnectEvent(int16_t connectStatus, uint32_t buttonStatus, bool appOpen);
qx::ipc::LocalMessage WriteSettingsEvent();
qx::ipc::LocalMessage ActivateEvent();
qx::ipc::LocalMessage ShowVersionEvent();
qx::ipc::LocalMessage QuitEvent();

// The status check's reply: 'Rtrn' holding an XML property list of
// {"PGWCom_LaunchType", "PGWCom_DataForScan"}.
struct LaunchInfo {
    int64_t launchType = 0;
    std::optional<int64_t> dataForScan;
};
void PutCheckStatusReply(qx::ipc::LocalMessage& reply, int64_t launchType, int64_t dataForScan);
// None when the reply has no 'Rtrn', or it holds no property list of a
// dictionary; a key that is missing or not a number stays unset (type 0).
std::optional<LaunchInfo> ReadCheckStatusReply(const qx::ipc::LocalMessage& reply);

// The 'Rtrn' = 1 reply to 'Data'.
void PutWriteSettingsReply(qx::ipc::LocalMessage& reply);

} // namespace wick::link
