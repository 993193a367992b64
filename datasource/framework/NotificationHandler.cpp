/*
 * Keeps one member pointer per notification name and registers a lambda with the default centre
 * for each, using the router's address as observer. On delivery the name is looked up in the map
 * again, so the current entry decides which member runs.
 */
#include "NotificationHandler.h"

#include "DataSource.h"
#include "foundation/NotificationCenter.h"

namespace qxds {

using qx::foundation::NotificationCenter;

ComKelvarDevicesQxT72DataSourceNotificationHandler::ComKelvarDevicesQxT72DataSourceNotificationHandler(
    CDataSource* dataSource)
    : mDataSource(dataSource) {}

ComKelvarDevicesQxT72DataSourceNotificationHandler::~ComKelvarDevicesQxT72DataSourceNotificationHandler() {
    // The registered lambdas capture a bare this, so they must leave the centre before the
    // router's memory goes.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ComKelvarDevicesQxT72DataSourceNotificationHandler::addNotificationHandler(Member member,
                                                                                std::string_view name) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Both lambdas would read the same map entry, so a leftover observer could run the new member
    // twice for one post.
    if (mHandlers.count(name) != 0)
        center.removeObserver(this, name);
    mHandlers[std::string(name)] = member;
    center.addObserver(this, name, nullptr,
                       [this](const qx::foundation::Notification& n) { handleNotification(n); });
}

void ComKelvarDevicesQxT72DataSourceNotificationHandler::handleNotification(
    const qx::foundation::Notification& notification) {
    auto found = mHandlers.find(notification.name);
    if (found == mHandlers.end() || mDataSource == nullptr)
        return;
    // The member may end in a close that destroys this router, so nothing of
    // it is touched after the call.
    const Member member = found->second;
    CDataSource* dataSource = mDataSource;
    const TW_UINT16 rc = (dataSource->*member)(notification.object);
    // Writes through the poster's notification only; without a "Result" dictionary the return code
    // is dropped.
    if (auto result = qx::foundation::lookup(notification.userInfo, "Result").dictionary())
        (*result)["Code"] = qx::foundation::Value(rc);
}

void ComKelvarDevicesQxT72DataSourceNotificationHandler::removeNotificationHandlers() {
    NotificationCenter::defaultCenter().removeObserver(this);
    mHandlers.clear();
}

} // namespace qxds
