/*
 * Turns logind's two D-Bus signals into Qt signals, using the flag each carries to tell the start
 * of an event from its end. The constructor subscribes once and does not retry, so connected_
 * keeps that first result.
 */
#include "LogindWatcher.h"

#include <QDBusConnection>
#include <cstdio>

namespace wick {
namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";

} // namespace

LogindWatcher::LogindWatcher(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "WickQX-T72: no system bus; sleep and power-off go unnoticed\n");
        return;
    }
    // Becomes true only if both subscriptions succeed; the second is not tried when the first
    // fails.
    connected_ =
        bus.connect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(prepareForSleep(bool))) &&
        bus.connect(kService, kPath, kInterface, "PrepareForShutdown", this, SLOT(prepareForShutdown(bool)));
}

// logind sends true before sleeping and false after waking.
void LogindWatcher::prepareForSleep(bool start) {
    if (start)
        emit willSleep();
    else
        emit didWake();
}

void LogindWatcher::prepareForShutdown(bool start) {
    // false comes only when a shutdown was called off.
    if (start)
        emit willPowerOff();
}

} // namespace wick
