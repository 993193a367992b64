// The two plain-C entry points of an output plug-in's module, and the class
// side its window controller shares with the others.  A plug-in's module
// says PGW_PLUGIN_ENTRY_POINTS("Key", ItsControllerClass) once.
#pragma once

#include "plugins/kit/DesktopEntry.h"
#include "plugins/principal/KdPluginPrincipal.h"

#include <memory>

namespace pgw::plugin {

// The class answers every plug-in gives alike: the icon named by its
// Info.plist and a controller of `Controller` over a setting.
template <class Controller> class KdPluginControllerClassOf : public KdPluginWindowControllerClass {
public:
    explicit KdPluginControllerClassOf(std::shared_ptr<const PluginResources> bundle)
        : bundle_(std::move(bundle)) {}
    std::optional<std::string> iconPath() const override {
        return bundle_->resourceFile(bundle_->infoString("CFBundleIconFile").value_or(""));
    }
    std::unique_ptr<KdPluginWindowController> makeController(SettingRef setting) const override {
        if (!setting) {
            return nullptr;
        }
        return std::make_unique<Controller>(bundle_, std::move(setting));
    }

protected:
    std::shared_ptr<const PluginResources> bundle_;
};

// The principal object of a module, or null.
template <class ControllerClass>
KdPGWPlugin* createPrincipal(const char* pluginKey, int32_t version, const char* bundlePath,
                             PluginServices* services) {
    if (version != kInterfaceVersion || !bundlePath || !services) {
        return nullptr;
    }
    try {
        // The desktop's helpers as this session finds them.
        useDesktopProgramsOnPath();
        auto bundle = std::make_shared<PluginResources>(bundlePath);
        return new KdPluginPrincipal(
            {pluginKey, bundlePath, services, std::make_shared<ControllerClass>(std::move(bundle))});
    } catch (...) {
        return nullptr;
    }
}

} // namespace pgw::plugin

#define PGW_PLUGIN_ENTRY_POINTS(pluginKey, ControllerClass)                                                  \
    PGW_PLUGIN_EXPORT int32_t PgwPluginInterfaceVersion() {                                                  \
        return pgw::plugin::kInterfaceVersion;                                                               \
    }                                                                                                        \
    PGW_PLUGIN_EXPORT pgw::plugin::KdPGWPlugin* PgwPluginCreate(int32_t version, const char* bundlePath,     \
                                                                pgw::plugin::PluginServices* services) {     \
        return pgw::plugin::createPrincipal<ControllerClass>(pluginKey, version, bundlePath, services);      \
    }
