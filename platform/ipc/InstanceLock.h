// At most one running copy of a program per user: a lock file in the user's
// private runtime folder, held with flock for the life of the process, so
// the system lets go of it however the process ends.
#pragma once

#include <string>

namespace qx::ipc {

class InstanceLock {
public:
    // Takes the lock named `name` in `folder`; held() tells whether it was
    // ours to take (false too when the folder or file cannot be used, with
    // the reason in error()).
    InstanceLock(const std::string& folder, const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // True when another process holds it (as opposed to an error).
    bool heldElsewhere() const { return heldElsewhere_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::string error_;
};

} // namespace qx::ipc
