/*
 * Builds paths to resource files in a folder beside the loaded module and picks metric or other
 * units from the user's locale, with a file-level override for each that is consulted on every
 * call.
 */
#include "BundleResources.h"

#include <cstring>
#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>

namespace qxds {

namespace {

constexpr const char* kResourceFolderName = "QXT72.resources";

std::string sResourceFolderOverride;
std::optional<bool> sMetricOverride;

// Asks the loader which binary holds one of our own functions, so a shared library gets its own
// folder rather than the host program's. "/opt/a/b.so" gives "/opt/a", a bare "b.so" gives ".",
// and a failed lookup gives an empty string.
std::string ModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&BundleResourcePath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string file = info.dli_fname;
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

} // namespace

// Only joins strings and does not check that the file exists; the result is empty when the module
// can't be located.
std::string BundleResourcePath(std::string_view name, std::string_view type) {
    std::string folder = sResourceFolderOverride;
    if (folder.empty()) {
        const std::string module = ModuleFolder();
        if (module.empty())
            return {};
        folder = module + "/" + kResourceFolderName;
    }
    return folder + "/" + std::string(name) + "." + std::string(type);
}

// An empty folder restores the lookup beside the module.
void SetBundleResourceFolder(std::string folder) {
    sResourceFolderOverride = std::move(folder);
}

bool UsesMetricUnits() {
    if (sMetricOverride)
        return *sMetricOverride;
    // The user's setting from the environment, whatever locale the host set.
    locale_t user = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0))
        return false;
    const char* name = nl_langinfo_l(_NL_LOCALE_NAME(LC_MEASUREMENT), user);
    // An unset or plain locale such as "C.UTF-8" states no preference, so it answers false.
    const bool plain = name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
                       std::strncmp(name, "C.", 2) == 0;
    // 1 is metric, 2 is the US customary system.
    const bool metric = !plain && nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, user)[0] == 1;
    // The name and measurement strings belong to this locale, so they must be read before it is
    // freed.
    freelocale(user);
    return metric;
}

// Passing nullopt returns the decision to the locale.
void SetMetricUnitsOverride(std::optional<bool> answer) {
    sMetricOverride = answer;
}

} // namespace qxds
