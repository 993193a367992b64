// The module's entry points: the principal class of AttachToMail, under the
// plug-in key "AttachToMail", over its window controller.
#include "KdAttachToMailPluginWindowController.h"

#include "plugins/kit/PluginEntryPoints.h"

PGW_PLUGIN_ENTRY_POINTS("AttachToMail", pgw::plugin::KdAttachToMailControllerClass)
