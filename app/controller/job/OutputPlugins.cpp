/*
 * Puts the plug-in host behind the scan job's lookup interface: a file-local class forwards both
 * questions to the host it holds by reference, and the factory hands it out as a shared pointer.
 */
#include "app/controller/job/OutputPlugins.h"

#include "app/controller/plugins/PluginHost.h"

namespace pgw {

namespace {

class HostPlugins final : public OutputPlugins {
public:
    explicit HostPlugins(const PluginHost& host) : host_(host) {}
    plugin::KdPGWPlugin* pluginObjectByID(const std::string& pluginID) const override {
        return host_.pluginObjectByID(pluginID);
    }
    std::string pluginName(const std::string& pluginID) const override {
        // A missing value and a value that is not text both end as an empty name.
        auto name = host_.valueForPluginIDWithType(pluginID, kPluginValueName);
        const std::string* text = name ? name->string() : nullptr;
        return text ? *text : std::string();
    }

private:
    const PluginHost& host_;
};

} // namespace

std::shared_ptr<OutputPlugins> OutputPlugins::of(const PluginHost& host) {
    return std::make_shared<HostPlugins>(host);
}

} // namespace pgw
