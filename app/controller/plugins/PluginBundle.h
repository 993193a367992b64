// One output plug-in loaded from the application's plug-ins folder: its
// module and the object it made.  Loading refuses a bundle that another user
// or a group could have changed, a plug-in whose Info.plist names another
// interface, and a module without the plug-in entry points, before any of
// its code runs; a module that reports another interface when asked is
// refused after it was loaded.
#pragma once

#include "app/controller/plugins/KdPGWPlugin.h"
#include "app/foundation/LoadedPlugin.h"

#include <memory>
#include <string>

namespace pgw {

class PluginBundle : public LoadedPlugin {
public:
    struct LoadResult {
        std::shared_ptr<PluginBundle> bundle; // null when refused
        std::string refusal;                  // why, for the log
    };

    // Loads "<folder>/<entryName>" and creates its plug-in object; does not
    // connect it.  The folders between `folder` and `prefix` (the install's)
    // are checked as the plug-ins folder is.
    static LoadResult load(const std::string& folder, const std::string& entryName,
                           plugin::PluginServices* services, const std::string& prefix = {});

    ~PluginBundle() override;
    PluginBundle(const PluginBundle&) = delete;
    PluginBundle& operator=(const PluginBundle&) = delete;

    plugin::KdPGWPlugin* plugin() const { return object_; }
    const std::string& path() const { return path_; }

private:
    PluginBundle() = default;

    std::string path_;
    void* module_ = nullptr; // never closed: the host never unloads a plug-in
    plugin::KdPGWPlugin* object_ = nullptr;
};

} // namespace pgw
