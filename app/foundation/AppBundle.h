// The application as installed: where its executable, resources, built-in
// plug-ins and helper programs lie, and its information keys.  On Linux the
// "bundle" is the install prefix: <prefix>/bin/Pagewick with its resources in
// <prefix>/share/pagewick, plug-ins in <prefix>/lib/pagewick/plugins and the
// resident agent and relauncher beside it in <prefix>/bin.
#pragma once

#include "app/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace pgw {

struct AppBundle {
    std::string bundleIdentifier; // names the user-defaults domain
    std::string bundlePath;       // the install prefix
    std::string executablePath;
    std::string resourcePath;       // string tables, presets, images
    std::string builtInPlugInsPath; // the output plug-ins
    std::string sharedSupportPath;  // the resident agent and the relauncher
    // Information keys: "CFBundleIdentifier", "KDCurrentFileVersion",
    // "KDDeviceName", "KDTaskAppName", and "KDDSManufacturer",
    // "KDDSProductFamily", "KDDSProductName" naming the scanner's data source,
    // "KDLegacyBundleIdentifierType3" and "...Type4" naming the previous
    // version's settings domain of each model line (values of the build).
    Dict info;

    // The layout around an installed executable.
    static AppBundle installed(const std::string& executablePath);

    // The running application: set at start-up (tests set their own), else
    // the layout around this process's executable.
    static std::shared_ptr<const AppBundle> main();
    static void setMain(AppBundle bundle);

    // "<resourcePath>/<subfolder>/<name>.<type>" when that file exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& subfolder = {}) const;
};

} // namespace pgw
