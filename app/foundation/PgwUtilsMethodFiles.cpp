// The temporary page folder, the directory maker, moves and the desktop's
// helper programs.
#include "app/foundation/PgwUtilsMethod.h"

#include "app/foundation/AppBundle.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/ProgramRunner.h"
#include "app/foundation/SafeFolder.h"
#include "app/foundation/ServiceSlot.h"
#include "foundation/AtomicFile.h"
#include "foundation/UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgw {

namespace {

// A file that is copied whole is far beyond any page or document we handle.
constexpr size_t kMaxWholeFileBytes = size_t(2) << 30;

// The slot is a function-local static, so it is built on first use and does not depend on the
// initialisation order of other files. setDesktopPrograms replaces what it holds.
ServiceSlot<PgwUtilsMethod::DesktopPrograms>& programs() {
    static ServiceSlot<PgwUtilsMethod::DesktopPrograms> s(
        [] { return std::make_shared<PgwUtilsMethod::DesktopPrograms>(); });
    return s;
}

// The temporary folder itself is not made here: when isOwnFolder rejects it, the caller gets none
// and nothing is created below it. createTmpFolder therefore has to come first.
std::optional<std::string> subfolder(const char* name) {
    std::string folder = PgwUtilsMethod::tmpImageFolderPath();
    if (!SafeFolder::isOwnFolder(folder)) {
        return std::nullopt;
    }
    std::string path = folder + "/" + name;
    return SafeFolder::makePrivate(path) ? std::optional<std::string>(path) : std::nullopt;
}

// The result is a printf format for a page number, so a percent sign in the folder is doubled:
// "/a%b" with "tmpImg" becomes "/a%%b/tmpImg_%d". The name is inserted as it is and must hold no
// percent sign. A missing folder passes through as none.
std::optional<std::string> fileFormatIn(std::optional<std::string> folder, const char* name) {
    if (!folder) {
        return std::nullopt;
    }
    std::string escaped;
    for (char c : *folder) {
        escaped += c;
        if (c == '%') {
            escaped += '%';
        }
    }
    return escaped + "/" + name + "_%d";
}

// Closes its descriptor on every return path; -1 means there is nothing to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Copies a regular file into a new file that must not exist yet, block by
// block, with the source's permission bits and times; a failed copy leaves nothing behind.
bool copyNew(const std::string& source, const std::string& destination) {
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer. The fstat below
    // then looks at the file really opened and turns away whatever is not a regular file.
    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // Only the permission bits: a set-user-ID bit must not come with the move.
    const mode_t mode = st.st_mode & 0777;
    // O_EXCL makes this fail when the name exists, even as a dangling symbolic link. The unlink
    // after a failed copy can thus only follow a file that was created here.
    Fd out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
    if (out.fd < 0) {
        return false;
    }
    bool ok = true;
    char buf[1 << 16];
    while (ok) {
        ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Zero is the end of the file and a success; a negative count is a read error.
            ok = n == 0;
            break;
        }
        // A write may take only part of the block: of 65536 bytes read it may accept 40000, and
        // the next round then sends the remaining 25536 from buf + 40000.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out.fd, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            ok = w > 0;
            done += ok ? w : 0;
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The umask may have removed bits at open (0666 under 022 gives 0644), so the mode is set
    // again. The times come after the last write, which would otherwise change them.
    ok = ok && ::fchmod(out.fd, mode) == 0 && ::futimens(out.fd, times) == 0;
    // Some file systems report a failed write only at close, so its result counts. It stands first
    // in the expression so that it also runs after an earlier failure, and the -1 below stops the
    // destructor from closing the number again.
    ok = ::close(out.fd) == 0 && ok;
    out.fd = -1;
    if (!ok) {
        ::unlink(destination.c_str());
    }
    return ok;
}

} // namespace

// Worked out anew at each call. Without a device name in the info dictionary the folder's last
// part is "Pgw__Tmp".
std::string PgwUtilsMethod::tmpImageFolderPath() {
    std::optional<Value> name = objectFromInfoDict("KDDeviceName");
    std::string device = name && name->string() ? *name->string() : std::string();
    return qx::foundation::CacheFolder() + "/Pgw_" + device + "_Tmp";
}

// Removing the old tree first means that pages of an earlier run cannot mix with new ones. The
// "Multi" folder is not made here but on demand by createAndMultiFolderPath.
void PgwUtilsMethod::createTmpFolder() {
    qx::foundation::MakeFolders(qx::foundation::CacheFolder(), 0700);
    std::string folder = tmpImageFolderPath();
    SafeFolder::removeTree(folder);
    if (SafeFolder::makePrivate(folder)) {
        SafeFolder::makePrivate(folder + "/tmpImg");
        SafeFolder::makePrivate(folder + "/dstImg");
    }
}

void PgwUtilsMethod::removeTmpFolder() {
    std::string folder = tmpImageFolderPath();
    // The tree is deleted only after the ownership test, since the path is merely put together
    // from names.
    if (SafeFolder::isOwnFolder(folder)) {
        SafeFolder::removeTree(folder);
    }
}

std::optional<std::string> PgwUtilsMethod::createAndTmpImgFolderPath() {
    return subfolder("tmpImg");
}
std::optional<std::string> PgwUtilsMethod::createAndDstImgFolderPath() {
    return subfolder("dstImg");
}
std::optional<std::string> PgwUtilsMethod::createAndMultiFolderPath() {
    return subfolder("Multi");
}

std::optional<std::string> PgwUtilsMethod::tmpBaseImageFilePathFormat() {
    return fileFormatIn(createAndTmpImgFolderPath(), "tmpImg");
}

std::optional<std::string> PgwUtilsMethod::tmpDstImageFilePathFormat() {
    return fileFormatIn(createAndDstImgFolderPath(), "dstImg");
}

bool PgwUtilsMethod::checkAndMakeTargetDirectory(std::string_view path) {
    std::string p(path);
    if (KD_Func::isDirectory(p)) {
        return true;
    }
    if (p.empty() || p.front() != '/') {
        return false; // callers pass absolute paths; a relative one would land in the working folder
    }
    return qx::foundation::MakeFolders(p, 0777);
}

// Returns 0 for an empty path and for a failed stat too, so 0 does not prove that an empty file
// exists. A symbolic link gives the size of its target.
uint64_t PgwUtilsMethod::fileBytesByPath(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::optional<Bytes> PgwUtilsMethod::dataFromPath(const std::string& path) {
    Bytes bytes;
    if (path.empty() || qx::foundation::ReadWholeFile(path, bytes, kMaxWholeFileBytes) !=
                            qx::foundation::FileReadStatus::Ok) {
        return std::nullopt;
    }
    return bytes;
}

// Tries a rename, then a hard link, then a copy, and none of them replaces an existing
// destination: the move returns false instead. lstat looks at the source itself, so a symbolic
// link does not count as a regular file for the hard link step.
bool PgwUtilsMethod::enhancedMovePath(const std::string& source, const std::string& destination) {
    struct stat st {};
    if (source.empty() || destination.empty() || ::lstat(source.c_str(), &st) != 0) {
        return false;
    }
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int error = errno;
    if (error == EINVAL && S_ISREG(st.st_mode)) {
        // A file system without the no-replace rename: link() never replaces either.
        if (::link(source.c_str(), destination.c_str()) == 0) {
            ::unlink(source.c_str());
            return true;
        }
        // The link's own error decides what follows: EXDEV from it still leads to the copy below.
        error = errno;
    }
    // Only a move between file systems is worth copying. copyNew takes regular files only, so a
    // folder is not moved across file systems.
    if (error != EXDEV || !copyNew(source, destination)) {
        return false;
    }
    ::unlink(source.c_str()); // a source that cannot be removed leaves a copy, not a loss
    return true;
}

void PgwUtilsMethod::openLinkPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!KD_Func::isDirectory(path) || !::realpath(path.c_str(), resolved)) {
        return;
    }
    // An absolute path: nothing in it can be read as an option.
    ProgramRunner::run(programs().get()->xdgOpen, {resolved});
}

std::optional<std::string> PgwUtilsMethod::defaultMailAppPath() {
    std::string id;
    // Any status but 0 ends the search, including the -1 of a program that could not be started.
    if (ProgramRunner::run(programs().get()->xdgMime, {"query", "default", "x-scheme-handler/mailto"}, &id,
                           1024) != 0) {
        return std::nullopt;
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
        id.pop_back();
    }
    // The id becomes part of a path, so "../x.desktop" or a hidden name is refused. The suffix
    // test comes first and also rules out an empty id, for which front() would be undefined.
    if (!id.ends_with(".desktop") || id.find('/') != std::string::npos || id.front() == '.') {
        return std::nullopt;
    }
    // The user's own data folder is searched first, so a desktop entry there wins over a system
    // one of the same name.
    std::vector<std::string> folders = {qx::foundation::DataFolder()};
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        size_t colon = dirs.find(':');
        // Relative entries are skipped: "/a:b:/c" adds "/a" and "/c". Without a further colon,
        // substr takes the whole rest and the loop ends.
        if (std::string_view d = dirs.substr(0, colon); d.starts_with("/")) {
            folders.emplace_back(d);
        }
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    for (const std::string& folder : folders) {
        std::string path = folder + "/applications/" + id;
        if (KD_Func::isExistsFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

void PgwUtilsMethod::setDesktopPrograms(DesktopPrograms p) {
    programs().set(std::make_shared<DesktopPrograms>(std::move(p)));
}

} // namespace pgw
