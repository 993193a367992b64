/*
 * Opens or creates the file EndpointPath names, checks that it is ours and tries to flock it
 * without waiting. Only when all of that succeeds is fd_ set; each early return leaves it at -1
 * with the reason in error_. The destructor's close releases the lock and leaves the file in
 * place.
 */
#include "InstanceLock.h"

#include "LocalChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::ipc {

InstanceLock::InstanceLock(const std::string& folder, const std::string& name) {
    const std::string path = EndpointPath(folder, name);
    if (path.empty()) {
        error_ = "no usable lock name";
        return;
    }
    // No link is followed and only a regular file of ours is used.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        error_ = path + ": " + std::strerror(errno);
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        error_ = path + " is not a lock file of this user";
        ::close(fd);
        return;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // EWOULDBLOCK means the lock is taken; any other error says nothing about another copy.
        heldElsewhere_ = errno == EWOULDBLOCK;
        error_ = heldElsewhere_ ? "another copy is running" : path + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    // The holder's process id, for people looking; the lock itself is the flock.
    const std::string pid = std::to_string(getpid()) + "\n";
    // Done only under the lock, so a losing copy cannot wipe the holder's id. A failure here does
    // not cost the lock.
    if (ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)written;
    }
    fd_ = fd;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace qx::ipc
