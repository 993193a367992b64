/*
 * Reads and replaces whole files through POSIX calls, reporting failure by return value. Reading
 * trusts the bytes received rather than the reported size, and leaves the output empty unless the
 * result is Ok. Writing fills a temporary file and renames it over the target as the last step, so
 * an earlier failure costs only the temporary file. An unreadable file can be moved aside under a
 * numbered name, and folders are made from the top down.
 */
#include "app/foundation/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgw {

namespace {

// Closes the descriptor on every return path; -1 means there is nothing to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// write() may take fewer bytes than asked, so the loop goes on from where it stopped.
bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

AtomicFile::ReadResult AtomicFile::read(const std::string& path, Bytes& out, size_t maxBytes) {
    out.clear();
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return ReadResult::Unreadable;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        return ReadResult::TooLarge;
    }
    // Read to the end: files under /proc report no size, and a file may grow meanwhile.
    out.resize(std::max<size_t>(static_cast<size_t>(st.st_size), 4096));
    size_t got = 0;
    while (true) {
        if (got == out.size()) {
            if (got > maxBytes) {
                out.clear();
                return ReadResult::TooLarge;
            }
            // Growing to one byte past the limit tells a file of exactly maxBytes from a longer
            // one. With a limit of 10000 the buffer goes 4096, 8192, 10001, and filling it means
            // TooLarge.
            out.resize(std::min(maxBytes + 1, 2 * out.size()));
        }
        ssize_t r = ::read(f.fd, out.data() + got, out.size() - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            out.clear();
            return ReadResult::Unreadable;
        }
        if (r == 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    // The buffer starts at 4096 bytes even under a smaller limit, so an excess may end the loop
    // without ever filling it.
    if (got > maxBytes) {
        out.clear();
        return ReadResult::TooLarge;
    }
    out.resize(got);
    return ReadResult::Ok;
}

bool AtomicFile::write(const std::string& path, const Bytes& bytes, mode_t mode, bool durable) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = dir + "/." + base + ".XXXXXX";
    Fd f{::mkostemp(tmp.data(), O_CLOEXEC)};
    if (f.fd < 0) {
        return false;
    }
    bool ok = ::fchmod(f.fd, mode) == 0 && writeAll(f.fd, bytes.data(), bytes.size()) &&
              (!durable || ::fsync(f.fd) == 0);
    // close() stands first so that it runs even after a failed write.
    ok = ::close(f.fd) == 0 && ok;
    // Otherwise the destructor would close the same number again, which another thread may have
    // been given meanwhile.
    f.fd = -1;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> AtomicFile::keepAside(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        std::string aside = path + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n));
        // link() never replaces an existing file, so an earlier copy kept aside survives.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            return aside;
        }
        // Only a taken name leads to the next number; any other error would recur.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool AtomicFile::makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    // For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the leading slash.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/') {
            continue;
        }
        std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST also comes from a plain file of that name, so the result is checked.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace pgw
