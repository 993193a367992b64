/*
 * Creates, checks and deletes folders, judging the item at a path with lstat so that a symbolic
 * link counts as a link. makePrivate turns to isOwnFolder when mkdir finds the name taken;
 * removeTree hands folders to nftw, which calls removeEntry per item.
 */
#include "app/foundation/SafeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgw {

namespace {

int removeEntry(const char* path, const struct stat*, int type, FTW*) {
    int r = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    // An item already gone counts as removed; -1 stops the walk and makes removeTree answer false.
    return r == 0 || errno == ENOENT ? 0 : -1;
}

} // namespace

bool SafeFolder::isOwnFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool SafeFolder::makePrivate(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        return true;
    }
    if (errno != EEXIST || !isOwnFolder(path)) {
        return false;
    }
    // Setting the mode through a descriptor ties it to the folder opened; O_NOFOLLOW fails the
    // open if a link has taken its place.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

bool SafeFolder::removeTree(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ::unlink(path.c_str()) == 0;
    }
    // Depth first, physical walk: a link inside is removed as a link.
    return ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

} // namespace pgw
