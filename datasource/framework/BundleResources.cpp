/*
 * Finds the module's resource files, tells whether the module was loaded from the host
 * application's own folder, and answers whether the user measures in metric units. Paths are
 * derived from where the module and the executable lie on disk, and the units from the
 * environment's locale. Each of the three answers can be replaced by an override kept in this
 * namespace, which is consulted before the system is asked.
 */
#include "BundleResources.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace qxds {

namespace {

constexpr const char* kResourceFolderName = "QXT72.resources";

std::string sResourceFolderOverride;
std::optional<std::string> sHostPrivateFolderOverride;
std::optional<bool> sMetricOverride;

std::string ModuleFolder() {
    // dladdr maps an address to the file it was loaded from; a function of this module is used so
    // that the answer is the module and not the host executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&BundleResourcePath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string file = info.dli_fname;
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// The folder that keeps an application's own modules: "lib/<name>" beside
// the "bin" folder of the executable "<name>".
std::string HostPrivateModuleFolder() {
    if (sHostPrivateFolderOverride)
        return *sHostPrivateFolderOverride;
    char exe[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    const std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    const std::string folder = path.substr(0, slash);
    const size_t up = folder.find_last_of('/');
    if (up == std::string::npos)
        return {};
    // For "/opt/app/bin/viewer" the folder is "/opt/app/bin", its parent "/opt/app", and the
    // result "/opt/app/lib/viewer".
    return folder.substr(0, up) + "/lib/" + path.substr(slash + 1);
}

// Resolves symbolic links and relative parts so that two spellings of one folder compare equal; a
// path that does not exist gives an empty string.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return !path.empty() && realpath(path.c_str(), resolved) != nullptr ? std::string(resolved)
                                                                        : std::string();
}

} // namespace

bool ModuleInHostPrivateFolder() {
    const std::string module = RealPath(ModuleFolder());
    // The empty check keeps two unresolvable folders from counting as a match.
    return !module.empty() && module == RealPath(HostPrivateModuleFolder());
}

void SetHostPrivateModuleFolder(std::optional<std::string> folder) {
    sHostPrivateFolderOverride = std::move(folder);
}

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
    // Must be worked out before freelocale, since the name belongs to the locale object. The "C."
    // prefix covers names such as "C.UTF-8".
    const bool plain = name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
                       std::strncmp(name, "C.", 2) == 0;
    // 1 is metric, 2 is the US customary system.
    const bool metric = !plain && nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, user)[0] == 1;
    freelocale(user);
    return metric;
}

void SetMetricUnitsOverride(std::optional<bool> answer) {
    sMetricOverride = answer;
}

} // namespace qxds
