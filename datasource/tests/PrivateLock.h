// While it lives, the data source's lock goes by a name of this test process
// alone and waits on a manual clock; its system objects go afterwards.
#pragma once

#include "ExclusiveLockObject.h"
#include "foundation/Clock.h"

#include <string>
#include <unistd.h>

namespace qxds {

class PrivateLock {
public:
    explicit PrivateLock(const std::string& prefix) : name(prefix + std::to_string(getpid())) {
        ExclusiveLockSettings settings;
        settings.nameOverride = name;
        settings.clock = &clock;
        SetExclusiveLockSettings(settings);
    }
    ~PrivateLock() {
        SetExclusiveLockSettings(ExclusiveLockSettings{});
        RemoveExclusiveLockSystemObjects(name.c_str());
    }
    PrivateLock(const PrivateLock&) = delete;
    PrivateLock& operator=(const PrivateLock&) = delete;

    qx::foundation::ManualClock clock;
    const std::string name;
};

} // namespace qxds
