// Whole-file reads and atomic writes for settings files: a write goes to a new
// file in the same folder and is renamed over the old one, so a reader sees
// the old or the new content, never a part.
#pragma once

#include "app/foundation/Value.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace pgw {

class AtomicFile {
public:
    enum class ReadResult { Ok, Missing, Unreadable, TooLarge };

    // Reads the regular file at `path` into `out`, at most `maxBytes` of it.
    static ReadResult read(const std::string& path, Bytes& out, size_t maxBytes);

    // Replaces the file at `path` by `bytes` with permissions `mode`; false
    // when any step fails, and then the old file is untouched.  Without
    // `durable` the data is not forced to disk first: for scratch files
    // that are consumed and deleted at once.
    static bool write(const std::string& path, const Bytes& bytes, mode_t mode = 0600, bool durable = true);

    // Moves the file at `path` aside to a free name beside it
    // ("<path>.unreadable", then "<path>.unreadable-2" ...) and answers that
    // name; nullopt when it could not be moved.
    static std::optional<std::string> keepAside(const std::string& path);

    // Makes the folder `path` and its missing parents with `mode`; true when it exists afterwards.
    static bool makeFolders(const std::string& path, mode_t mode = 0700);
};

} // namespace pgw
