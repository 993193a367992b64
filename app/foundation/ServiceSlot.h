// A process-wide, replaceable service instance (main bundle, string tables,
// image catalogue, scanner link, standard user defaults): made on first use
// by its factory, replaced by the application at start-up or by tests.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace pgw {

template <class T> class ServiceSlot {
public:
    explicit ServiceSlot(std::function<std::shared_ptr<T>()> make) : make_(std::move(make)) {}

    std::shared_ptr<T> get() {
        std::lock_guard lock(mutex_);
        if (!instance_) {
            instance_ = make_();
        }
        return instance_;
    }
    // Null makes the factory run again at the next get().
    std::shared_ptr<T> set(std::shared_ptr<T> instance) {
        std::lock_guard lock(mutex_);
        instance_.swap(instance);
        return instance; // the one replaced, released outside the lock
    }

private:
    std::mutex mutex_;
    std::function<std::shared_ptr<T>()> make_;
    std::shared_ptr<T> instance_;
};

} // namespace pgw
