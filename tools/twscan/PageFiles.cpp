/*
 * Turns a page or a bitmap into the bytes of a file and puts them in place through an
 * AtomicFileWriter. WriteTiff and WriteBmp build the bytes in memory and hand them to CommitFile,
 * which fills the temporary file and passes it to CommitWritten for the check on existing names
 * and the commit. Failures come back as text in *error.
 */
#include "PageFiles.h"

#include "PageWriter.h"

#include "foundation/AtomicFile.h"
#include "imagecodec/DibCodec.h"
#include "imagecodec/TiffCodec.h"

#include <cerrno>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace twscan {

namespace {

// Used when the process status gives no Umask line; new files then get 0666 & ~022 = 0644.
constexpr unsigned kDefaultUmask = 022;

} // namespace

// The umask is printed in octal, so a line with 0027 gives 0666 & ~0027 = 0640.
unsigned NewFileMode() {
    // Read, not set: umask() would change it for the other threads meanwhile.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666u & ~static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    return 0666u & ~kDefaultUmask;
}

std::string CommitFailure(const std::string& path, int errorNumber, const std::string& reason, bool replace) {
    if (errorNumber == EEXIST && !replace)
        return path + " already exists; give --overwrite to replace it";
    return "cannot write " + path + ": " + reason;
}

bool CommitWritten(qx::foundation::AtomicFileWriter& file, const std::string& path, bool replace,
                   unsigned mode, std::string* error) {
    // Only lstat's result counts, not what it fills in. Unlike stat it does not follow links, so a
    // link whose target is gone still counts as an existing name.
    struct stat existing {};
    // Checked just before the rename rather than by link(), which would
    // refuse an existing name atomically but is missing on file systems a
    // scan often goes to (FAT on a memory stick).
    if (!replace && lstat(path.c_str(), &existing) == 0) {
        *error = CommitFailure(path, EEXIST, "", replace);
        return false;
    }
    if (file.Commit(true, mode))
        return true;
    *error = CommitFailure(path, file.ErrorNumber(), file.Error(), replace);
    return false;
}

bool CommitFile(const std::string& path, const std::vector<uint8_t>& bytes, bool replace, unsigned mode,
                std::string* error) {
    // Nothing is written unless the writer opened properly. Past this test CommitWritten sets the
    // error itself.
    qx::foundation::AtomicFileWriter file(path);
    if (file.Ok() && file.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return CommitWritten(file, path, replace, mode, error);
    *error = CommitFailure(path, file.ErrorNumber(), file.Error(), replace);
    return false;
}

bool WriteTiff(const std::string& path, const MemoryPage& page, std::string* error) {
    // The view points into page.rows, so page must stay unchanged until the encoding is done.
    const qx::codec::PackedView view = PackedPage(page);
    if (!qx::codec::Valid(view)) {
        *error = "the page came incomplete";
        return false;
    }
    const std::optional<qx::codec::Bytes> bytes = qx::codec::EncodeTiff(view, {});
    if (!bytes) {
        *error = "cannot code the page for " + path;
        return false;
    }
    return CommitFile(path, *bytes, true, NewFileMode(), error);
}

bool WriteBmp(const std::string& path, const std::vector<uint8_t>& dib, std::string* error) {
    // The vector starts as just the room for the header, which is filled from the bitmap before
    // the bitmap itself is appended.
    std::vector<uint8_t> file(qx::codec::kBmpFileHeaderSize);
    if (!qx::codec::BmpFileHeader(dib.data(), dib.size(), file.data())) {
        *error = "the native transfer gave no bitmap";
        return false;
    }
    file.insert(file.end(), dib.begin(), dib.end());
    return CommitFile(path, file, true, NewFileMode(), error);
}

} // namespace twscan
