/*
 * Writes files through a temporary name and reads them back whole within a size limit. An
 * AtomicFileWriter is used in one order: construct, Write as often as needed, Commit once; its
 * descriptor is open only until Commit closes it, and the destructor removes whatever was not
 * committed. Failures come back as return values with the errno of the failing step. KeepFileAside
 * and the non-replacing Commit rely on link() refusing a name that is taken.
 */
#include "foundation/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::foundation {

namespace {

// Enough of the target's name to tell a left-over temporary file by.
constexpr size_t kTemporaryStemBytes = 32;

// Closes the file on every return path of ReadWholeFile. It must not be copied, or two owners
// would close the same descriptor.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

// "<folder>/.<first bytes of the name>.XXXXXX": hidden, and never longer
// than a name the folder allows.
std::string TemporaryPattern(const std::string& path) {
    // The folder has to be the target's own, because rename() and link() do not cross file
    // systems. "a/b.txt" gives "a/.b.txt.XXXXXX", and a bare "b.txt" gives "./.b.txt.XXXXXX".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    // The last component has at most 1 + 32 + 7 = 40 bytes. If a two-byte character occupies bytes
    // 31 and 32, the cut at 32 would fall on its second byte, so the stem shrinks to 31.
    size_t stem = std::min(name.size(), kTemporaryStemBytes);
    // Do not cut a UTF-8 sequence in two.
    while (stem > 0 && stem < name.size() && (static_cast<unsigned char>(name[stem]) & 0xC0) == 0x80)
        --stem;
    return folder + "/." + std::string(name.substr(0, stem)) + ".XXXXXX";
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : mPath(std::move(path)) {
    if (mPath.empty() || mPath.back() == '/') {
        Fail("no file name", EINVAL);
        return;
    }
    std::string pattern = TemporaryPattern(mPath);
    // mkostemp writes the chosen letters over the X's, so pattern holds the real name afterwards.
    mFd = mkostemp(pattern.data(), O_CLOEXEC);
    if (mFd < 0) {
        Fail("creating the temporary file", errno);
        return;
    }
    // Set only once the file exists, so the destructor never removes a name this writer did not
    // create.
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

// write() may take fewer bytes than asked: if it takes 4 of 10, the loop goes on with the other 6.
// After a failure the descriptor stays open and Commit does not look at earlier errors, so the
// caller must stop at false.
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

bool AtomicFileWriter::Commit(bool replaceExisting, unsigned mode, bool durable) {
    if (mFd < 0 || mCommitted)
        return false;
    struct stat existing {};
    // Only the permission bits: a set-user-ID bit on a replaced program must
    // not pass to bytes we wrote.
    if (stat(mPath.c_str(), &existing) == 0)
        mode = existing.st_mode & 0777;
    // Set on the open file, where the umask has no say. Replacing a file of mode 04755 gives 0755.
    if (fchmod(mFd, mode & 0777) != 0)
        return Fail("setting the permissions", errno);
    // Flushed before the new name is given, or a power loss could leave that name on a file whose
    // data never reached the disk.
    if (durable && fsync(mFd) != 0)
        return Fail("flushing", errno);
    const int fd = mFd;
    // Cleared before closing, so the destructor cannot close the number again after it has gone to
    // another file.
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
        // Both names now belong to the same file, so removing the temporary one leaves the target
        // whole.
        unlink(mTemporary.c_str());
    }
    mCommitted = true;
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error, unsigned mode,
                         bool durable) {
    AtomicFileWriter writer(path);
    const bool ok = writer.Ok() && writer.Write(bytes) && writer.Commit(true, mode, durable);
    if (!ok && error != nullptr)
        *error = writer.Error();
    return ok;
}

FileReadStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes,
                             int* error) {
    out.clear();
    auto failed = [&](FileReadStatus status, int number) {
        out.clear();
        if (error != nullptr)
            *error = number;
        return status;
    };
    // Not blocking: opening a FIFO for reading would wait for a writer.
    Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0)
        return failed(errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable, errno);
    struct stat st {};
    if (fstat(f.fd, &st) != 0)
        return failed(FileReadStatus::Unreadable, errno);
    // Asked of the open descriptor, so the answer holds for the very file that is read, even if
    // path is replaced meanwhile.
    if (!S_ISREG(st.st_mode))
        return failed(FileReadStatus::Unreadable, EINVAL);
    if (static_cast<uint64_t>(st.st_size) > maxBytes)
        return failed(FileReadStatus::TooLarge, EFBIG);
    // Read to the end: files under /proc report no size, and a file may grow meanwhile.
    out.resize(std::max<size_t>(static_cast<size_t>(st.st_size), 4096));
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (got > maxBytes)
                return failed(FileReadStatus::TooLarge, EFBIG);
            // The one byte beyond the limit tells a full file from one too large. With maxBytes
            // 10000 and no reported size the buffer grows 4096, 8192, 10001; a file of 10000 bytes
            // then meets its end, a longer one fills the buffer and is refused.
            out.resize(std::min(maxBytes + 1, 2 * out.size()));
        }
        const ssize_t r = read(f.fd, out.data() + got, out.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return failed(FileReadStatus::Unreadable, errno);
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    // A limit below the first buffer's 4096 bytes can be passed without the buffer ever growing.
    if (got > maxBytes)
        return failed(FileReadStatus::TooLarge, EFBIG);
    out.resize(got);
    return FileReadStatus::Ok;
}

std::optional<std::string> KeepFileAside(const std::string& path, std::time_t when) {
    std::tm local{};
    char stamp[32] = "";
    if (localtime_r(&when, &local))
        std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".unreadable" + stamp;
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = base + (n == 1 ? "" : "-" + std::to_string(n));
        // link() never replaces an existing file, so an earlier copy kept aside survives.
        if (link(path.c_str(), aside.c_str()) == 0) {
            // Removed only after the second name exists, so the content is never without a name.
            unlink(path.c_str());
            return aside;
        }
        // Only a taken name is worth another try; other errors would meet the next name as well.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty())
        return false;
    // Starts at 1 so that a leading slash yields no empty part: "/a/b" makes "/a", then "/a/b".
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also the answer for a plain file of that name, so the result is checked at the
    // end.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace qx::foundation
