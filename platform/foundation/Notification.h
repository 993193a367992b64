// A named notification with its object and optional user information.
#pragma once

#include "foundation/Value.h"

#include <string>

namespace qx::foundation {

struct Notification {
    std::string name;
    Value object;
    DictionaryRef userInfo; // may be null
};

} // namespace qx::foundation
