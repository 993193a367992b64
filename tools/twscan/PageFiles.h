// The files twscan writes for the pages it takes: TIFF for memory strips,
// BMP for the native bitmap; and how every file of twscan is written: whole
// under a temporary name beside it, then renamed, never through a link.
#pragma once

#include "TwainHost.h"

#include "foundation/AtomicFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace twscan {

// Rows as the memory transfer packs them (1-bit 0 black, 8-bit gray,
// 24-bit red, green, blue) in an uncompressed TIFF; false with the reason.
bool WriteTiff(const std::string& path, const MemoryPage& page, std::string* error);
// The bitmap behind a BMP file header.
bool WriteBmp(const std::string& path, const std::vector<uint8_t>& dib, std::string* error);

// The permissions a new file gets from the process's umask.
unsigned NewFileMode();
// Writes bytes to path through a temporary file that is renamed when
// complete; with replace false an existing name (a link too) is kept and
// the write fails.  False with the reason; nothing is left behind then.
bool CommitFile(const std::string& path, const std::vector<uint8_t>& bytes, bool replace, unsigned mode,
                std::string* error);
// Commits a written file to path in the same way.
bool CommitWritten(qx::foundation::AtomicFileWriter& file, const std::string& path, bool replace,
                   unsigned mode, std::string* error);
// The reason a commit of path failed, from its errno and text.
std::string CommitFailure(const std::string& path, int errorNumber, const std::string& reason, bool replace);

} // namespace twscan
