// Drives the foundation's main run loop (timers, delayed and cross-thread
// performs) from Qt's event loop, in the mode on top of the GUI's mode stack:
// a modal alert pushes the modal-panel mode, menu tracking and drags push
// event tracking, and a blocking animation pushes a mode in which nothing
// runs. Work queued for other modes waits until its mode is on top again.
#pragma once

#include "foundation/RunLoop.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class QMenu;

namespace qx::ui {

// A mode that no timer or perform is scheduled in: the loop services nothing.
inline constexpr foundation::RunLoopMode kNoRunLoopMode = static_cast<foundation::RunLoopMode>(0);

class RunLoopBridge : public QObject {
public:
    using ModeToken = uint64_t;

    // The bridge of the application, made on first use; GUI thread, after the
    // Qt application object exists. Null before that.
    static RunLoopBridge* install();
    static RunLoopBridge* instance();

    ~RunLoopBridge() override;

    // The mode stack; the bottom is the default mode. A token pops its own
    // entry wherever it stands, so overlapping scopes cannot unbalance it.
    ModeToken pushMode(foundation::RunLoopMode mode);
    void popMode(ModeToken token);
    foundation::RunLoopMode currentMode() const;

    // Runs what is due now in the current mode, then waits for the next item.
    // Qt's loop calls it; tests call it after moving a manual clock.
    void service();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RunLoopBridge(foundation::RunLoop& loop);
    void scheduleWake();
    void armTimer();

    foundation::RunLoop& loop_;
    QTimer timer_;
    std::atomic<bool> wakePending_{false};
    std::vector<std::pair<ModeToken, foundation::RunLoopMode>> modes_;
    ModeToken nextToken_ = 1;
    std::map<const QMenu*, ModeToken> trackingMenus_;
};

// Keeps `mode` on top of the mode stack for the lifetime of the scope.
class ScopedRunLoopMode {
public:
    explicit ScopedRunLoopMode(foundation::RunLoopMode mode);
    ~ScopedRunLoopMode();
    ScopedRunLoopMode(const ScopedRunLoopMode&) = delete;
    ScopedRunLoopMode& operator=(const ScopedRunLoopMode&) = delete;

private:
    RunLoopBridge::ModeToken token_ = 0;
};

} // namespace qx::ui
