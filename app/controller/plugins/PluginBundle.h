// One output plug-in loaded from the application's plug-ins folder: its
// module and the object it made.  Loading refuses a bundle that anybody
// could have changed, and a plug-in built against another interface, before
// any of its code runs.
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

    // Loads "<folder>/<entryName>" and creates its plug-in object; does not connect it.
    static LoadResult load(const std::string& folder, const std::string& entryName,
                           plugin::PluginServices* services);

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
