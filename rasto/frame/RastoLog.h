// The library's text log: one formatted line per call, on only when the log
// file existed when the logger was created.
#pragma once

namespace Kdi {

class KdiLogger {
public:
    virtual ~KdiLogger();

    // Turns logging on when path names an existing regular file owned by
    // the user (never followed through a symbolic link); it is truncated.
    static void createLogger(const char* path);
    static bool isLogOn();
    // Lines longer than 2047 characters are cut.
    static void writeLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

private:
    explicit KdiLogger(int fd) : m_fd(fd) {}
    void writeLine(const char* line, int length);

    int m_fd;
};

} // namespace Kdi
