/*
 * Derives the places of the application's parts from the path of its executable and finds resource
 * files among them. By default the running application is described from the executable the kernel
 * reports, and setMain() puts another description in its place. The subfolders and most
 * information keys come from build-time macros. Bundles are handed out as shared pointers to
 * const, so holders cannot alter them.
 */
#include "app/foundation/AppBundle.h"

#include "app/foundation/ServiceSlot.h"

#include "PgwBuildInfo.h"

#include <climits>
#include <sys/stat.h>

namespace pgw {

namespace {

// Works on the text alone. "/opt/bin/app" gives "/opt/bin"; a name directly under the root, one
// without a slash and an empty path all give "/".
std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::string selfExecutable() {
    char buf[PATH_MAX];
    // The link in /proc is resolved to the real file. If that fails the path stays empty, and
    // installed() then ends up with "/" as its prefix.
    if (::realpath("/proc/self/exe", buf)) {
        return buf;
    }
    return {};
}

ServiceSlot<const AppBundle>& bundleSlot() {
    static ServiceSlot<const AppBundle> s(
        [] { return std::make_shared<const AppBundle>(AppBundle::installed(selfExecutable())); });
    return s;
}

} // namespace

AppBundle AppBundle::installed(const std::string& executablePath) {
    AppBundle b;
    b.bundleIdentifier = PGW_BUNDLE_IDENTIFIER;
    b.executablePath = executablePath;
    // One step drops the file name, the next its folder: "/usr/bin/app" gives "/usr".
    b.bundlePath = parentOf(parentOf(executablePath));
    b.resourcePath = b.bundlePath + "/" PGW_RESOURCE_SUBDIR;
    b.builtInPlugInsPath = b.bundlePath + "/" PGW_PLUGIN_SUBDIR;
    b.sharedSupportPath = b.bundlePath + "/" PGW_SUPPORT_SUBDIR;
    b.info = Dict{
        {"CFBundleIdentifier", Value(PGW_BUNDLE_IDENTIFIER)},
        {"KDCurrentFileVersion", Value(static_cast<int64_t>(PGW_CURRENT_FILE_VERSION))},
        {"KDDeviceName", Value(PGW_DEVICE_NAME)},
        {"KDTaskAppName", Value(PGW_TASK_APP_NAME)},
        {"KDDSManufacturer", Value(PGW_DS_MANUFACTURER)},
        {"KDDSProductFamily", Value(PGW_DS_PRODUCT_FAMILY)},
        {"KDDSProductName", Value(PGW_DS_PRODUCT_NAME)},
        {"CFBundleName", Value("Pagewick")},
        {"CFBundleShortVersionString", Value(PGW_VERSION)},
        {"NSHumanReadableCopyright", Value(PGW_COPYRIGHT)},
        {"CFBundleIconFile", Value("icn_pgw_on_task_mac")},
        {"CFBundleHelpBookName", Value("help")},
        {"KDLegacyBundleIdentifierType3", Value(PGW_LEGACY_BUNDLE_ID_TYPE3)},
        {"KDLegacyBundleIdentifierType4", Value(PGW_LEGACY_BUNDLE_ID_TYPE4)},
    };
    return b;
}

std::shared_ptr<const AppBundle> AppBundle::main() {
    return bundleSlot().get();
}

void AppBundle::setMain(AppBundle bundle) {
    bundleSlot().set(std::make_shared<const AppBundle>(std::move(bundle)));
}

std::optional<std::string> AppBundle::pathForResource(const std::string& name, const std::string& type,
                                                      const std::string& subfolder) const {
    std::string path = resourcePath + "/" + (subfolder.empty() ? "" : subfolder + "/") + name +
                       (type.empty() ? "" : "." + type);
    struct stat st {};
    // A folder of that name does not count. stat() follows symbolic links, so a link to a regular
    // file does.
    if (name.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return path;
}

} // namespace pgw
