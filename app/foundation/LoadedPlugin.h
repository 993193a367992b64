// A loaded output plug-in as the settings see it: an opaque object that the
// plug-in host derives its own plug-in class from.
#pragma once

namespace pgw {

class LoadedPlugin {
public:
    virtual ~LoadedPlugin() = default;
};

} // namespace pgw
