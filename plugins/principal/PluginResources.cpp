/*
 * Reads the information dictionary and sets up the localised strings once, in the constructor;
 * infoString answers from that copy, while resourceFile asks the file system at each call.
 */
#include "plugins/principal/PluginResources.h"

#include "foundation/AtomicFile.h"

#include <sys/stat.h>

namespace pgw::plugin {

namespace {

constexpr size_t kMaxInfoBytes = 256u << 10;

} // namespace

PluginResources::PluginResources(std::string bundlePath) : bundlePath_(std::move(bundlePath)) {
    Bytes bytes;
    if (qx::foundation::ReadWholeFile(bundlePath_ + "/Info.plist", bytes, kMaxInfoBytes) ==
        qx::foundation::FileReadStatus::Ok) {
        // A file that cannot be read or holds no dictionary leaves info_ empty: construction still
        // succeeds and infoString answers none.
        if (std::optional<Value> info = DecodePlist(bytes); info && info->dict()) {
            info_ = *info->dict();
        }
    }
    localization_ =
        std::make_shared<Localization>(resourcePath() + "/strings", Localization::userLanguages());
}

std::optional<std::string> PluginResources::infoString(const std::string& key) const {
    const Value* v = find(&info_, key);
    return v && v->string() ? std::optional<std::string>(*v->string()) : std::nullopt;
}

std::optional<std::string> PluginResources::resourceFile(const std::string& name) const {
    // Only a bare name is taken: "a/b" and ".." are refused, so the path names an entry directly
    // inside Resources. stat follows symbolic links, so a link to a regular file counts.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    const std::string path = resourcePath() + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return path;
}

std::string PluginResources::localizedString(std::string_view key) const {
    return localization_->localizedString(key);
}

} // namespace pgw::plugin
