#include "frame/LastError.h"

namespace {
// One word for the whole process: the library runs on one thread at a time.
int g_lastError = 0;
} // namespace

extern "C" int IpGetLastError(void) {
    return g_lastError;
}

extern "C" int IpSetLastError(int code) {
    g_lastError = code;
    return code;
}
