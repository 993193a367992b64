// Process-wide notification centre: observers register by name and optional
// object; a post is delivered synchronously, on the posting thread, to every
// matching observer registered when the post began.
#pragma once

#include "foundation/Notification.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace qx::foundation {

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // The one centre of the process, shared by the host and any module it loads.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every name; a null object observes every object.
    // `observer` only identifies the registration for removal.
    void addObserver(const void* observer, std::string_view name, const void* object, Handler handler);

    // Removes every registration of `observer`. A removed handler is not called
    // again, even by a post that is being delivered.
    void removeObserver(const void* observer);
    // Removes the registrations of `observer` for `name` (empty: any name) and
    // `object` (null: any object).
    void removeObserver(const void* observer, std::string_view name, const void* object = nullptr);

    void post(const Notification& notification);
    void post(std::string_view name, Value object = {}, DictionaryRef userInfo = nullptr);

    // Registrations of `observer` (all observers when null); for checks and tests.
    size_t observerCount(const void* observer = nullptr) const;

private:
    struct Registration;
    template <class Pred> void removeIf(Pred pred);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

} // namespace qx::foundation
