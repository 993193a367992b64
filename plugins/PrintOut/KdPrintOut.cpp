// The module's entry points: the principal class of PrintOut, under the
// plug-in key "PrintOut", over its window controller.
#include "KdPrintOutPluginWindowController.h"

#include "plugins/kit/PluginEntryPoints.h"

PGW_PLUGIN_ENTRY_POINTS("PrintOut", pgw::plugin::KdPrintOutControllerClass)
