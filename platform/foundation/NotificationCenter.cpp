/*
 * Keeps a mutex-guarded list of shared registrations and delivers posts from a snapshot of it.
 * Posting copies the matching entries under the lock and calls them after releasing it, so a
 * handler may add, remove or post without deadlock. Removal clears a registration's active flag
 * and takes it off the list; the flag reaches deliveries already working from a snapshot, and the
 * shared pointers keep those entries alive meanwhile.
 */
#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>

namespace qx::foundation {

struct NotificationCenter::Registration {
    const void* observer;
    std::string name;
    const void* object;
    Handler handler;
    // Cleared on removal, so a delivery already under way skips it.
    std::atomic<bool> active{true};

    bool matches(const Notification& n) const {
        return (name.empty() || name == n.name) && (object == nullptr || object == n.object.identity());
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::addObserver(const void* observer, std::string_view name, const void* object,
                                     Handler handler) {
    if (!handler) {
        return;
    }
    auto reg = std::make_shared<Registration>();
    reg->observer = observer;
    reg->name = std::string(name);
    reg->object = object;
    reg->handler = std::move(handler);
    // The registration is complete before it is listed; later only its flag changes, so posts can
    // read the rest without the lock.
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(reg));
}

template <class Pred> void NotificationCenter::removeIf(Pred pred) {
    // Handlers are destroyed outside the lock: their captures may post or
    // remove. Removal itself cannot fail: the list is reordered in place
    // (stable_partition only borrows memory it can do without), and only
    // when no room is left for the removed handlers are they destroyed here.
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(mutex_);
        // Kept entries stay in registration order, which is also delivery order: removing A from
        // A1 B1 A2 gives B1, then A1 A2 from gone onwards.
        const auto gone = std::stable_partition(registrations_.begin(), registrations_.end(),
                                                [&](const auto& reg) { return !pred(*reg); });
        for (auto it = gone; it != registrations_.end(); ++it) {
            (*it)->active = false;
        }
        const auto count = static_cast<size_t>(registrations_.end() - gone);
        try {
            removed.reserve(count);
        } catch (const std::bad_alloc&) {
        }
        // After a failed reserve the capacity is too small and the move is skipped; otherwise the
        // moves need no allocation and cannot throw halfway.
        if (removed.capacity() >= count) {
            std::move(gone, registrations_.end(), std::back_inserter(removed));
        }
        registrations_.erase(gone, registrations_.end());
    }
}

void NotificationCenter::removeObserver(const void* observer) {
    removeIf([observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
    // The arguments are compared with the registered filters, so naming an object leaves a
    // registration that observes every object in place.
    removeIf([&](const Registration& r) {
        return r.observer == observer && (name.empty() || r.name == name) &&
               (object == nullptr || r.object == object);
    });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& reg : registrations_) {
            if (reg->matches(notification)) {
                targets.push_back(reg);
            }
        }
    }
    for (const auto& reg : targets) {
        // Read just before each call, so one handler can remove a later one. A call already
        // running on another thread is not waited for.
        if (reg->active) {
            reg->handler(notification);
        }
    }
}

void NotificationCenter::post(std::string_view name, Value object, DictionaryRef userInfo) {
    post(Notification{std::string(name), std::move(object), std::move(userInfo)});
}

size_t NotificationCenter::observerCount(const void* observer) const {
    std::lock_guard lock(mutex_);
    if (observer == nullptr) {
        return registrations_.size();
    }
    size_t n = 0;
    for (const auto& reg : registrations_) {
        n += reg->observer == observer ? 1 : 0;
    }
    return n;
}

} // namespace qx::foundation
