/*
 * Works out the user's folders from the environment first, with the password database as a second
 * source for the home folder alone; FolderOf gives the three XDG lookups their shared fallback on
 * HomeFolder.
 */
#include "foundation/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qx::foundation {

namespace {

// The variable when it holds an absolute path, else home + below.
std::string FolderOf(const char* variable, const char* below) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + below;
}

} // namespace

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    // getpwuid() hands out a static record another thread may overwrite.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no fixed limit, hence the 16384-byte fallback.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry also gives 0, with found left null. pw_dir points into buffer, so
    // the path is copied into the returned string before buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string ConfigFolder() {
    return FolderOf("XDG_CONFIG_HOME", "/.config");
}

std::string CacheFolder() {
    return FolderOf("XDG_CACHE_HOME", "/.cache");
}

std::string DataFolder() {
    return FolderOf("XDG_DATA_HOME", "/.local/share");
}

} // namespace qx::foundation
