/*
 * Finds the user's standard folders and classifies paths for the code that picks destinations.
 * Folder lookups go through user-dirs.dirs with a fallback below the home folder, then have their
 * links resolved. The path tests ask the file system on every call and keep no state, so an answer
 * holds only for that moment. The destination test builds on the folder and library tests.
 */
#include "app/foundation/KD_Func.h"

#include "app/foundation/SafeFolder.h"
#include "foundation/AtomicFile.h"
#include "foundation/UserFolders.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgw {

namespace {

// realpath fails for a folder that does not exist; the path then comes back unchanged, so callers
// get a usable name either way.
std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

// The first well-formed line for the name wins. A file that is missing, unreadable or not read
// within the 64 KiB limit leads to the fallback, as does one without a usable line.
std::string KD_Func::xdgUserDir(std::string_view name, std::string_view fallback) {
    std::string home = qx::foundation::HomeFolder();
    std::string wanted = "XDG_" + std::string(name) + "_DIR=";
    std::vector<uint8_t> bytes;
    if (qx::foundation::ReadWholeFile(qx::foundation::ConfigFolder() + "/user-dirs.dirs", bytes, 1u << 16) ==
        qx::foundation::FileReadStatus::Ok) {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        while (!text.empty()) {
            size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            // Advances before the line is tested, so each continue below moves on to the next line
            // instead of looping on this one.
            text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
            if (!line.starts_with(wanted)) {
                continue;
            }
            std::string_view value = line.substr(wanted.size());
            // The length test keeps a lone quote from counting as both ends, which would make
            // size() - 2 wrap around.
            if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
                continue;
            }
            value = value.substr(1, value.size() - 2);
            // The format allows "$HOME/..." or an absolute path only.
            if (value.starts_with("$HOME")) {
                // Dropping the five characters of "$HOME" keeps the slash: "$HOME/Bilder" gives
                // home + "/Bilder".
                return home + std::string(value.substr(5));
            }
            if (value.starts_with("/")) {
                return std::string(value);
            }
        }
    }
    return home + "/" + std::string(fallback);
}

// Only the user's own home is expanded: "~/scans" becomes home + "/scans", while "~bob/scans"
// comes back as it is.
std::string KD_Func::expandTilde(std::string_view path) {
    if (path == "~" || path.starts_with("~/")) {
        return qx::foundation::HomeFolder() + std::string(path.substr(1));
    }
    return std::string(path);
}

std::optional<std::string> KD_Func::defaultDesktopPath() {
    return resolved(xdgUserDir("DESKTOP", "Desktop"));
}

std::optional<std::string> KD_Func::defaultDocumentFolder() {
    return resolved(xdgUserDir("DOCUMENTS", "Documents"));
}

std::optional<std::string> KD_Func::defaultPictureFolder() {
    std::string inHome = qx::foundation::HomeFolder() + "/Pictures";
    if (isExistsFile(inHome)) {
        return resolved(inHome);
    }
    std::string folder = xdgUserDir("PICTURES", "Pictures");
    // Made before resolving, since realpath can only resolve a folder that exists.
    qx::foundation::MakeFolders(folder, 0755);
    return resolved(folder);
}

std::optional<std::string> KD_Func::defaultAppFolder() {
    return resolved("/usr/share/applications");
}

// stat follows links, so a link to a folder counts as a folder and a dangling link as nothing.
bool KD_Func::isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool KD_Func::isExistsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool KD_Func::isRemoveFile(const std::string& path) {
    return SafeFolder::removeTree(path);
}

// The mode test comes on top of access(), which can succeed for root whatever the bits: mode 0444
// & 0600 is 0400, so the answer is false.
bool KD_Func::isReadableWritableDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0600) == 0600 &&
           ::access(path.c_str(), R_OK | W_OK) == 0;
}

// An empty list means a readable folder without files, which callers can tell from no list at all.
// Links to folders are left out, dangling links are listed.
std::optional<std::vector<std::string>> KD_Func::directoryFilesAtPath(const std::string& path) {
    if (!isDirectory(path)) {
        return std::nullopt;
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name != "." && name != ".." && !isDirectory(path + "/" + e->d_name)) {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Compares text only, so the path need not exist.
bool KD_Func::isLibraryDirectory(const std::string& path) {
    std::string home = qx::foundation::HomeFolder();
    const std::string libraries[] = {home + "/Library",
                                     home + "/.config",
                                     home + "/.local",
                                     home + "/.cache",
                                     "/Library",
                                     "/System",
                                     "/usr",
                                     "/etc",
                                     "/var",
                                     "/opt",
                                     "/proc",
                                     "/sys",
                                     "/dev",
                                     "/boot"};
    std::string p = path;
    // Trailing slashes go so that "/usr/" equals "/usr"; the length test keeps "/" itself.
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    for (const std::string& library : libraries) {
        // The added slash limits the match to whole names: "/usr/lib" matches "/usr", "/usrdata"
        // does not.
        if (p == library || p.starts_with(library + "/")) {
            return true;
        }
    }
    return false;
}

bool KD_Func::isDisplaysDirectory(const std::string& path) {
    if (!isDirectory(path) || path.ends_with("/Library") || isLibraryDirectory(path) ||
        path.ends_with("/System")) {
        return false;
    }
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is unset or not absolute is ignored in favour of "/tmp".
    std::string temporary = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    while (temporary.size() > 1 && temporary.back() == '/') {
        temporary.pop_back();
    }
    // Only the temporary folder itself is refused, not what lies in it: "/tmp" fails, "/tmp/scan"
    // passes. A hidden component anywhere in the path refuses it too, as in "/home/u/.x/out".
    return p != temporary && p.find("/.") == std::string::npos && !p.starts_with(".");
}

} // namespace pgw
