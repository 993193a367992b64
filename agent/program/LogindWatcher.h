// The computer going to sleep, waking and powering off, as logind announces
// them on the system bus. Without a system bus (a container, a CI runner)
// it says so once and announces nothing.
#pragma once

#include <QObject>

namespace wick {

class LogindWatcher : public QObject {
    Q_OBJECT

public:
    explicit LogindWatcher(QObject* parent = nullptr);
    bool connected() const { return connected_; }

signals:
    void willSleep();
    void didWake();
    void willPowerOff();

public slots:
    // logind's signals; public so tests can deliver them.
    void prepareForSleep(bool start);
    void prepareForShutdown(bool start);

private:
    bool connected_ = false;
};

} // namespace wick
