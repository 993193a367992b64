// Stored files read whole and written whole.  A write goes under a temporary
// name in the target's own folder and is renamed over the final name only
// when complete, so a crash or a failed write never leaves a half-written
// file, and a reader sees the old content or the new, never a part.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::foundation {

class AtomicFileWriter {
public:
    // Creates the temporary file beside path; Ok() tells whether that worked
    // and Error() why not (errno is kept in ErrorNumber()).  The temporary
    // name has a bounded length whatever the target's, so every name the
    // file system allows can be written.
    explicit AtomicFileWriter(std::string path);
    // Removes the temporary file unless Commit() succeeded.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Ok() const { return mFd >= 0; }
    int ErrorNumber() const { return mErrno; }
    const std::string& Error() const { return mError; }
    // The open temporary file, for writers that want a descriptor or a path.
    int Descriptor() const { return mFd; }
    const std::string& TemporaryPath() const { return mTemporary; }

    bool Write(std::string_view bytes);
    // Flushes the data to disk (unless durable is false: scratch files that
    // are consumed at once) and renames the file over the final name.  With
    // replaceExisting false an existing file is left alone and the commit
    // fails with EEXIST.  A replaced file's permission bits carry over, never
    // its set-user-ID, set-group-ID or sticky bit; a new file gets mode.
    bool Commit(bool replaceExisting = true, unsigned mode = 0600, bool durable = true);

private:
    bool Fail(const char* what, int error);

    std::string mPath;
    std::string mTemporary;
    int mFd = -1;
    int mErrno = 0;
    std::string mError;
    bool mCommitted = false;
};

// Writes bytes to path atomically (replacing what is there); false with the
// reason in error.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         unsigned mode = 0600, bool durable = true);
inline bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                std::string* error = nullptr, unsigned mode = 0600, bool durable = true) {
    return WriteFileAtomically(path,
                               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               error, mode, durable);
}

enum class FileReadStatus {
    Ok,
    Missing,    // no file of that name
    Unreadable, // no regular file, no permission, or an I/O error: it may hold data
    TooLarge,
};

// Reads the regular file at path whole into out, at most maxBytes of it; out
// is empty unless the answer is Ok.  A FIFO or a device at path is never
// waited on: it is Unreadable.  errno of a failure is kept in error.
FileReadStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes,
                             int* error = nullptr);

// Moves the file at path aside to a free name beside it that says when
// ("<path>.unreadable-20261217-153002" in local time, then the same with
// "-2" ...) and answers that name; nothing when it could not be moved.
std::optional<std::string> KeepFileAside(const std::string& path, std::time_t when = std::time(nullptr));

// Makes the folder path and its missing parents with mode; true when it is a
// folder afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0700);

} // namespace qx::foundation
