#include "app/foundation/KD_Func.h"

#include "app/foundation/AtomicFile.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pgw {

namespace {

std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

std::string KD_Func::homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return "/";
}

std::string KD_Func::xdgConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        return xdg;
    }
    return homeFolder() + "/.config";
}

std::string KD_Func::xdgUserDir(std::string_view name, std::string_view fallback) {
    std::string home = homeFolder();
    std::string wanted = "XDG_" + std::string(name) + "_DIR=";
    Bytes bytes;
    if (AtomicFile::read(xdgConfigHome() + "/user-dirs.dirs", bytes, 1u << 16) ==
        AtomicFile::ReadResult::Ok) {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        while (!text.empty()) {
            size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
            if (!line.starts_with(wanted)) {
                continue;
            }
            std::string_view value = line.substr(wanted.size());
            if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
                continue;
            }
            value = value.substr(1, value.size() - 2);
            // The format allows "$HOME/..." or an absolute path only.
            if (value.starts_with("$HOME")) {
                return home + std::string(value.substr(5));
            }
            if (value.starts_with("/")) {
                return std::string(value);
            }
        }
    }
    return home + "/" + std::string(fallback);
}

std::string KD_Func::expandTilde(std::string_view path) {
    if (path == "~" || path.starts_with("~/")) {
        return homeFolder() + std::string(path.substr(1));
    }
    return std::string(path);
}

std::optional<std::string> KD_Func::defaultDesktopPath() {
    return resolved(xdgUserDir("DESKTOP", "Desktop"));
}

std::optional<std::string> KD_Func::defaultDocumentFolder() {
    return resolved(xdgUserDir("DOCUMENTS", "Documents"));
}

} // namespace pgw
