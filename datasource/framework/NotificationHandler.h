// Routes the data source's in-process notifications to members of the data
// source: each registered name calls one member with the notification's
// object, and a poster that adds {"Result": dictionary} finds the member's
// return code there under "Code".
#pragma once

#include "foundation/Notification.h"
#include "twain/Twain.h"

#include <map>
#include <string>
#include <string_view>

namespace qxds {

class CDataSource;

inline constexpr std::string_view kXferReadyNotification = "XferReadyNotification";
inline constexpr std::string_view kCloseRequestNotification = "CloseRequestNotification";
inline constexpr std::string_view kCloseDSOkayNotification = "CloseDSOkayNotification";
inline constexpr std::string_view kDeviceEventNotification = "DeviceEventNotification";
// A callback sent in-process instead of through a data source manager:
// {"ORIGIN", "DG", "DAT", "MSG", "DATA"} in the user information.
inline constexpr std::string_view kDSMNotification = "DSM Notification";

class ComKelvarDevicesQxT72DataSourceNotificationHandler {
public:
    using Member = TW_UINT16 (CDataSource::*)(const qx::foundation::Value& object);

    // The data source is not owned; it outlives its router.
    explicit ComKelvarDevicesQxT72DataSourceNotificationHandler(CDataSource* dataSource);
    ~ComKelvarDevicesQxT72DataSourceNotificationHandler();
    ComKelvarDevicesQxT72DataSourceNotificationHandler(
        const ComKelvarDevicesQxT72DataSourceNotificationHandler&) = delete;
    ComKelvarDevicesQxT72DataSourceNotificationHandler&
    operator=(const ComKelvarDevicesQxT72DataSourceNotificationHandler&) = delete;

    // Observes name on the default centre, replacing an earlier entry.
    void addNotificationHandler(Member member, std::string_view name);
    void handleNotification(const qx::foundation::Notification& notification);
    void removeNotificationHandlers();
    size_t handlerCount() const { return mHandlers.size(); }

private:
    CDataSource* mDataSource;
    std::map<std::string, Member, std::less<>> mHandlers;
};

} // namespace qxds
