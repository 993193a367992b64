// The loaded output plug-ins as the scan job asks for them: the object of a
// plug-in ID and its name.  The plug-in host answers in the application;
// tests put plug-in objects of their own in place.
#pragma once

#include "app/controller/plugins/KdPGWPlugin.h"

#include <memory>
#include <string>

namespace pgw {

class PluginHost;

class OutputPlugins {
public:
    virtual ~OutputPlugins() = default;
    // Null when no plug-in of that ID is loaded.
    virtual plugin::KdPGWPlugin* pluginObjectByID(const std::string& pluginID) const = 0;
    virtual std::string pluginName(const std::string& pluginID) const = 0;

    // The plug-in host's answers; the host must outlive the result.
    static std::shared_ptr<OutputPlugins> of(const PluginHost& host);
};

} // namespace pgw
