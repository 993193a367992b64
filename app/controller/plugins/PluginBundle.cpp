#include "app/controller/plugins/PluginBundle.h"

#include "app/controller/plugins/ModuleSymbols.h"

#include "app/foundation/Value.h"
#include "foundation/AtomicFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pgw {

namespace {

constexpr size_t kMaxInfoBytes = 256u << 10;

// A file or folder of a plug-in must belong to this user or to root and be
// writable by nobody else, not even a group; a link is refused since it may
// lead anywhere.
std::string unsafeReason(const struct stat& st, bool wantFolder) {
    if (wantFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        return wantFolder ? "not a folder" : "not a regular file";
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        return "owned by another user";
    }
    if (st.st_mode & S_IWOTH) {
        return "writable by anybody";
    }
    if (st.st_mode & S_IWGRP) {
        return "writable by its group";
    }
    return {};
}

std::string checkPath(const std::string& path, bool wantFolder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return "a symbolic link";
    }
    return unsafeReason(st, wantFolder);
}

// The folders above the plug-ins folder, up to and with `prefix`: whoever
// can write one of them can put another plug-ins folder in its place.
std::string checkParents(const std::string& folder, std::string prefix) {
    while (prefix.size() > 1 && prefix.back() == '/') {
        prefix.pop_back();
    }
    const bool under = prefix == "/" || (prefix.starts_with('/') && folder.size() > prefix.size() &&
                                         folder.starts_with(prefix) && folder[prefix.size()] == '/');
    if (!under) {
        return {};
    }
    std::string parent = folder;
    while (parent != prefix) {
        const size_t slash = parent.find_last_of('/');
        parent.erase(slash == 0 ? 1 : slash);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0) {
            return parent + ": " + std::strerror(errno);
        }
        if (std::string why = unsafeReason(st, true); !why.empty()) {
            return parent + " " + why;
        }
        if (parent == "/") {
            break;
        }
    }
    return {};
}

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

PluginBundle::LoadResult refused(std::string why) {
    return {nullptr, std::move(why)};
}

} // namespace

PluginBundle::LoadResult PluginBundle::load(const std::string& folder, const std::string& entryName,
                                            plugin::PluginServices* services, const std::string& prefix) {
    if (folder.empty() || folder.front() != '/') {
        return refused("the plug-ins folder is not an absolute path");
    }
    if (std::string why = checkPath(folder, true); !why.empty()) {
        return refused("plug-ins folder " + why);
    }
    if (std::string why = checkParents(folder, prefix); !why.empty()) {
        return refused("folder above the plug-ins " + why);
    }
    if (!isPlainFileName(entryName)) {
        return refused("not a plain name");
    }
    const std::string path = folder + "/" + entryName;
    if (std::string why = checkPath(path, true); !why.empty()) {
        return refused("bundle " + why);
    }

    const std::string infoPath = path + "/Info.plist";
    if (std::string why = checkPath(infoPath, false); !why.empty()) {
        return refused("Info.plist " + why);
    }
    Bytes infoBytes;
    if (qx::foundation::ReadWholeFile(infoPath, infoBytes, kMaxInfoBytes) !=
        qx::foundation::FileReadStatus::Ok) {
        return refused("Info.plist cannot be read");
    }
    std::optional<Value> info = DecodePlist(infoBytes);
    const Dict* dict = info ? info->dict() : nullptr;
    if (!dict) {
        return refused("Info.plist is not a dictionary");
    }
    const Value* version = find(dict, "PluginInterfaceVersion");
    std::optional<int64_t> infoVersion = version ? asInteger(*version) : std::nullopt;
    if (!infoVersion || *infoVersion != plugin::kInterfaceVersion) {
        return refused("built for interface version " +
                       (infoVersion ? std::to_string(*infoVersion) : "none") + ", this application speaks " +
                       std::to_string(plugin::kInterfaceVersion));
    }
    const Value* moduleName = find(dict, "PluginModule");
    if (!moduleName || !moduleName->string() || !isPlainFileName(*moduleName->string())) {
        return refused("Info.plist names no module");
    }

    // Check and load the very file that was checked, not whatever the name
    // points at a moment later.
    const std::string modulePath = path + "/" + *moduleName->string();
    const int fd = ::open(modulePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return refused("module " + *moduleName->string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    std::string why = ::fstat(fd, &st) == 0 ? unsafeReason(st, false) : std::strerror(errno);
    if (!why.empty()) {
        ::close(fd);
        return refused("module " + why);
    }
    // Loading runs the module's initialisers: a module without the entry
    // points is refused on its symbol table alone.
    const std::optional<std::set<std::string>> functions = exportedFunctions(fd, &why);
    if (!functions) {
        ::close(fd);
        return refused("module " + why);
    }
    if (!functions->count(kPgwPluginInterfaceVersionSymbol) || !functions->count(kPgwPluginCreateSymbol)) {
        ::close(fd);
        return refused("module has no plug-in entry points");
    }
    // The loader knows a module by its name: the descriptor stays open for
    // as long as the module is loaded (always), so no later bundle's
    // "/proc/self/fd/N" can be taken for this one.
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
    void* module = ::dlopen(fdPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        ::close(fd);
        const char* err = ::dlerror();
        return refused(std::string("module does not load: ") + (err ? err : "unknown error"));
    }

    auto versionFn =
        reinterpret_cast<PgwPluginInterfaceVersionFn>(::dlsym(module, kPgwPluginInterfaceVersionSymbol));
    auto createFn = reinterpret_cast<PgwPluginCreateFn>(::dlsym(module, kPgwPluginCreateSymbol));
    if (!versionFn || !createFn) {
        // Not ours: leave it loaded rather than run its unload code.
        return refused("module has no plug-in entry points");
    }
    if (const int32_t moduleVersion = versionFn(); moduleVersion != plugin::kInterfaceVersion) {
        return refused("module speaks interface version " + std::to_string(moduleVersion));
    }

    plugin::KdPGWPlugin* object = nullptr;
    try {
        object = createFn(plugin::kInterfaceVersion, path.c_str(), services);
    } catch (...) {
        object = nullptr;
    }
    if (!object) {
        return refused("the plug-in made no object");
    }
    std::shared_ptr<PluginBundle> bundle(new PluginBundle());
    bundle->path_ = path;
    bundle->module_ = module;
    bundle->object_ = object;
    return {std::move(bundle), {}};
}

PluginBundle::~PluginBundle() {
    try {
        delete object_;
    } catch (...) {
    }
}

} // namespace pgw
