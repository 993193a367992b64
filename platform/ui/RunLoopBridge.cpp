/*
 * Runs the main run loop's due items from Qt events. A wake, from any thread or from a change of
 * mode, posts one event unless one is already pending; its delivery runs service(), which handles
 * items in the current mode and then arms a single-shot timer for the next due one, whose timeout
 * runs service() again. Menus shown and hidden push and pop the tracking mode through an
 * application-wide event filter. Scoped modes have no effect until install() has made the bridge
 * on the GUI thread.
 */
#include "ui/RunLoopBridge.h"

#include "ui/GuiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qx::ui {

namespace {

using foundation::RunLoopMode;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Items serviced per pass before Qt gets its turn again, so a flood of
// performs cannot starve painting and input.
constexpr int kItemsPerPass = 64;

// The wake handler runs on any thread; it reaches the bridge only through
// this pointer, which the bridge clears when it goes.
std::mutex sInstanceMutex;
RunLoopBridge* sInstance = nullptr;

} // namespace

RunLoopBridge* RunLoopBridge::install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !isGuiThread()) {
        return nullptr;
    }
    {
        std::lock_guard lock(sInstanceMutex);
        if (sInstance != nullptr) {
            return sInstance;
        }
    }
    auto* bridge = new RunLoopBridge(foundation::RunLoop::main());
    bridge->setParent(app);
    {
        std::lock_guard lock(sInstanceMutex);
        sInstance = bridge;
    }
    // sInstance is set first because the handler does nothing while it is null, and the lock is
    // released because the handler takes it too.
    bridge->loop_.setWakeHandler([] {
        std::lock_guard lock(sInstanceMutex);
        if (sInstance != nullptr) {
            sInstance->scheduleWake();
        }
    });
    app->installEventFilter(bridge);
    // Picks up work queued before the handler was in place.
    bridge->scheduleWake();
    return bridge;
}

RunLoopBridge* RunLoopBridge::instance() {
    std::lock_guard lock(sInstanceMutex);
    return sInstance;
}

RunLoopBridge::RunLoopBridge(foundation::RunLoop& loop) : loop_(loop) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { service(); });
}

RunLoopBridge::~RunLoopBridge() {
    loop_.setWakeHandler(nullptr);
    // A handler in mid-call holds this mutex, so the pointer is cleared only after it finishes,
    // and later calls find null.
    std::lock_guard lock(sInstanceMutex);
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void RunLoopBridge::scheduleWake() {
    // Thread-safe; a wake already on its way is enough.
    if (!wakePending_.exchange(true)) {
        QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    }
}

RunLoopBridge::ModeToken RunLoopBridge::pushMode(RunLoopMode mode) {
    // Tokens count from 1, which leaves 0 free to mean no entry in ScopedRunLoopMode.
    const ModeToken token = nextToken_++;
    modes_.emplace_back(token, mode);
    // The timer was armed for the old mode, so another pass must look at what is due in the new
    // one.
    scheduleWake();
    return token;
}

void RunLoopBridge::popMode(ModeToken token) {
    // Pushing tokens 1 and 2, then popping 1, leaves 2 on top; an unknown token removes nothing.
    std::erase_if(modes_, [token](const auto& entry) { return entry.first == token; });
    scheduleWake();
}

RunLoopMode RunLoopBridge::currentMode() const {
    return modes_.empty() ? RunLoopMode::Default : modes_.back().second;
}

void RunLoopBridge::service() {
    const RunLoopMode mode = currentMode();
    if (mode != kNoRunLoopMode) {
        for (int i = 0; i < kItemsPerPass; ++i) {
            if (loop_.runOnce(0.0, mode) != foundation::RunLoop::RunResult::Handled) {
                break;
            }
            // After 64 handled items more may be due, so a posted event continues the work after
            // Qt's turn.
            if (i + 1 == kItemsPerPass) {
                scheduleWake();
            }
        }
    }
    armTimer();
}

void RunLoopBridge::armTimer() {
    const RunLoopMode mode = currentMode();
    const std::optional<double> due = mode == kNoRunLoopMode ? std::nullopt : loop_.nextDueDate(mode);
    if (!due) {
        timer_.stop();
        return;
    }
    // Overdue items wait 0, and 0.0123 s becomes 13 ms; a wait cut to the cap just ends in a pass
    // that arms the timer again.
    const double wait = std::max(0.0, *due - loop_.clock().now());
    // Round up: a timer woken a little early would find nothing due and spin.
    timer_.start(static_cast<int>(std::min(std::ceil(wait * 1000.0), 86400000.0)));
}

bool RunLoopBridge::event(QEvent* event) {
    if (event->type() == kWakeEvent) {
        // Cleared before the pass, so a wake asked for during it posts a new event instead of
        // being lost.
        wakePending_ = false;
        service();
        return true;
    }
    return QObject::event(event);
}

bool RunLoopBridge::eventFilter(QObject* watched, QEvent* event) {
    // A menu on screen is tracking the mouse until it closes.
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide) {
        return false;
    }
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu == nullptr) {
        return false;
    }
    auto entry = trackingMenus_.find(menu);
    if (type == QEvent::Show && entry == trackingMenus_.end()) {
        trackingMenus_.emplace(menu, pushMode(RunLoopMode::EventTracking));
        // A menu deleted while open never sends its hide.
        connect(menu, &QObject::destroyed, this, [this, menu] {
            auto gone = trackingMenus_.find(menu);
            if (gone != trackingMenus_.end()) {
                popMode(gone->second);
                trackingMenus_.erase(gone);
            }
        });
    } else if (type == QEvent::Hide && entry != trackingMenus_.end()) {
        popMode(entry->second);
        trackingMenus_.erase(entry);
        // Otherwise each showing would leave another destroyed handler behind.
        disconnect(menu, &QObject::destroyed, this, nullptr);
    }
    return false;
}

ScopedRunLoopMode::ScopedRunLoopMode(foundation::RunLoopMode mode) {
    if (RunLoopBridge* bridge = RunLoopBridge::instance()) {
        token_ = bridge->pushMode(mode);
    }
}

// The bridge is looked up again, since it may have gone during the scope.
ScopedRunLoopMode::~ScopedRunLoopMode() {
    if (token_ != 0) {
        if (RunLoopBridge* bridge = RunLoopBridge::instance()) {
            bridge->popMode(token_);
        }
    }
}

} // namespace qx::ui
