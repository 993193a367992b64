// The module's entry points: the principal class of OpenInApp, under the
// plug-in key "OpenInApp", over its window controller.
#include "KdOpenInAppPluginWindowController.h"

#include "plugins/kit/PluginEntryPoints.h"

PGW_PLUGIN_ENTRY_POINTS("OpenInApp", pgw::plugin::KdOpenInAppControllerClass)
