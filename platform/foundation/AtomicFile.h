// A file that appears whole or not at all: it is written under a temporary
// name in its own folder and renamed over the final name only when complete,
// so a crash or a failed write never leaves a half-written file behind.
#pragma once

#include <string>
#include <string_view>

namespace qx::foundation {

class AtomicFileWriter {
public:
    // Creates the temporary file beside path; Ok() tells whether that worked
    // and Error() why not (errno is kept in ErrorNumber()).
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
    // Flushes the data to disk and renames the file over the final name.
    // With replaceExisting false an existing file is left alone and the
    // commit fails with EEXIST.  A replaced file's permissions carry over; a
    // new file gets mode.
    bool Commit(bool replaceExisting = true, unsigned mode = 0600);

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
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

} // namespace qx::foundation
