// The module's entry points: the principal class of OpenInApp, under the
// plug-in key "OpenInApp", over its window controller.
#include "KdOpenInAppPluginWindowController.h"

#include "plugins/kit/DesktopEntry.h"
#include "plugins/principal/KdPluginPrincipal.h"

namespace {

using namespace pgw::plugin;

class KdOpenInApp final : public KdPluginPrincipal {
public:
    KdOpenInApp(const char* bundlePath, PluginServices* services)
        : KdPluginPrincipal(Identity{
              "OpenInApp", bundlePath, services,
              std::make_shared<KdOpenInAppControllerClass>(std::make_shared<PluginResources>(bundlePath))}) {}
};

} // namespace

PGW_PLUGIN_EXPORT int32_t PgwPluginInterfaceVersion() {
    return kInterfaceVersion;
}

PGW_PLUGIN_EXPORT KdPGWPlugin* PgwPluginCreate(int32_t version, const char* bundlePath,
                                               PluginServices* services) {
    if (version != kInterfaceVersion || !bundlePath || !services) {
        return nullptr;
    }
    try {
        useDesktopProgramsOnPath();
        return new KdOpenInApp(bundlePath, services);
    } catch (...) {
        return nullptr;
    }
}
