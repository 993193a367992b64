#include "foundation/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::foundation {

AtomicFileWriter::AtomicFileWriter(std::string path) : mPath(std::move(path)) {
    if (mPath.empty() || mPath.back() == '/') {
        Fail("no file name", EINVAL);
        return;
    }
    std::string pattern = mPath + ".XXXXXX";
    mFd = mkostemp(pattern.data(), O_CLOEXEC);
    if (mFd < 0) {
        Fail("creating the temporary file", errno);
        return;
    }
    mTemporary = std::move(pattern);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (mFd >= 0)
        close(mFd);
    if (!mCommitted && !mTemporary.empty())
        unlink(mTemporary.c_str());
}

bool AtomicFileWriter::Fail(const char* what, int error) {
    mErrno = error;
    mError = std::string(what) + ": " + std::strerror(error);
    return false;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (mFd < 0)
        return false;
    while (!bytes.empty()) {
        const ssize_t n = write(mFd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail("writing", errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool AtomicFileWriter::Commit(bool replaceExisting, unsigned mode) {
    if (mFd < 0 || mCommitted)
        return false;
    struct stat existing {};
    if (stat(mPath.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    if (fchmod(mFd, mode) != 0)
        return Fail("setting the permissions", errno);
    if (fsync(mFd) != 0)
        return Fail("flushing", errno);
    const int fd = mFd;
    mFd = -1;
    if (close(fd) != 0)
        return Fail("closing", errno);
    if (replaceExisting) {
        if (rename(mTemporary.c_str(), mPath.c_str()) != 0)
            return Fail("renaming", errno);
    } else {
        // link() refuses an existing name, which rename() would replace.
        if (link(mTemporary.c_str(), mPath.c_str()) != 0)
            return Fail("renaming", errno);
        unlink(mTemporary.c_str());
    }
    mCommitted = true;
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    AtomicFileWriter writer(path);
    const bool ok = writer.Ok() && writer.Write(bytes) && writer.Commit();
    if (!ok && error != nullptr)
        *error = writer.Error();
    return ok;
}

} // namespace qx::foundation
