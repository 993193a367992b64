/*
 * Builds the messages the two programs exchange and packs or unpacks the status check's reply.
 * Each event function starts from Event, which fixes class, id and whether a reply is wanted, then
 * adds its parameters. PutCheckStatusReply and ReadCheckStatusReply mirror each other through the
 * same two keys, so changing a key or type on one side breaks the other.
 */
#include "WickLink.h"

#include "foundation/PropertyList.h"

namespace wick::link {
namespace {

using qx::ipc::LocalMessage;

LocalMessage Event(uint32_t eventClass, uint32_t eventId, bool wantsReply) {
    LocalMessage m;
    m.eventClass = eventClass;
    m.eventId = eventId;
    m.wantsReply = wantsReply;
    return m;
}

constexpr const char* kLaunchTypeKey = "PGWCom_LaunchType";
constexpr const char* kDataForScanKey = "PGWCom_DataForScan";

} // namespace

LocalMessage CheckStatusEvent() {
    return Event(kToAgent, kCheckStatus, true);
}

LocalMessage PollingEvent(bool poll) {
    LocalMessage m = Event(kToAgent, kPolling, false);
    m.putLong(kParm, poll ? 1 : 0);
    return m;
}

LocalMessage ConnectEvent(int16_t connectStatus, uint32_t buttonStatus, bool appOpen) {
    LocalMessage m = Event(kToApp, kConnect, false);
    m.putShort(kParm, connectStatus);
    // The cast only changes the type to the signed one putLong is given: 0x10004 travels as 65540,
    // feeder bit included.
    m.putLong(kPmSt, static_cast<int32_t>(buttonStatus));
    m.putLong(kPmLa, appOpen ? 1 : 0);
    return m;
}

LocalMessage WriteSettingsEvent() {
    return Event(kToApp, kWriteSettings, true);
}

LocalMessage ActivateEvent() {
    LocalMessage m = Event(kToApp, kActivate, false);
    m.putLong(kParm, 1);
    return m;
}

LocalMessage ShowVersionEvent() {
    LocalMessage m = Event(kToApp, kShowVersion, true);
    m.putLong(kParm, 1);
    return m;
}

LocalMessage QuitEvent() {
    return Event(kQuitClass, kQuit, false);
}

void PutCheckStatusReply(LocalMessage& reply, int64_t launchType, int64_t dataForScan) {
    qx::foundation::PropertyList list;
    list.Set(kLaunchTypeKey, qx::foundation::Value(launchType));
    list.Set(kDataForScanKey, qx::foundation::Value(dataForScan));
    const std::string xml = list.ToXml();
    // The span only points into xml, which must therefore outlive this call.
    reply.putData(kRtrn, kTypePlist, std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
}

std::optional<LaunchInfo> ReadCheckStatusReply(const LocalMessage& reply) {
    const qx::ipc::Parameter* p = reply.find(kRtrn);
    // An absent parameter and an empty one are treated alike, before the parser sees any bytes.
    if (p == nullptr || p->data.empty())
        return std::nullopt;
    const auto list = qx::foundation::PropertyList::Parse(p->data.data(), p->data.size());
    if (!list || !list->IsDictionary())
        return std::nullopt;
    LaunchInfo info;
    if (const auto type = list->Get(kLaunchTypeKey); type.isInteger())
        info.launchType = type.intValue();
    // dataForScan stays empty if missing, which keeps "not given" distinct from a reported 0.
    if (const auto data = list->Get(kDataForScanKey); data.isInteger())
        info.dataForScan = data.intValue();
    return info;
}

void PutWriteSettingsReply(LocalMessage& reply) {
    reply.putLong(kRtrn, 1);
}

} // namespace wick::link
