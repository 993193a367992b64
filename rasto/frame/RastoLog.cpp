#include "frame/RastoLog.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kdi {
namespace {

// One formatted line, the line end included.
constexpr int kLineBufferSize = 2048;

KdiLogger* g_logger = nullptr;

// The log lives in a folder every user can write to: the name may have been
// planted as a link or as someone else's file, so only a regular file of our
// own with no other names is used, and it is truncated only after that test.
int openOwnLogFile(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

KdiLogger::~KdiLogger() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void KdiLogger::createLogger(const char* path) {
    if (g_logger != nullptr || path == nullptr) {
        return;
    }
    const int fd = openOwnLogFile(path);
    if (fd < 0) {
        return;
    }
    // Kept for the life of the process.
    g_logger = new KdiLogger(fd);
}

bool KdiLogger::isLogOn() {
    return g_logger != nullptr;
}

void KdiLogger::writeLog(const char* format, ...) {
    if (g_logger == nullptr) {
        return;
    }
    char line[kLineBufferSize + 1]; // room for the line end after a cut line
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, kLineBufferSize, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    if (length > kLineBufferSize - 1) {
        length = kLineBufferSize - 1;
    }
    line[length] = '\n';
    g_logger->writeLine(line, length + 1);
}

void KdiLogger::writeLine(const char* line, int length) {
    // Failures of the log are not reported.
    (void)!::write(m_fd, line, static_cast<size_t>(length));
}

} // namespace Kdi
