/*
 * Reading does not clear the word; setting returns the code just stored.
 */
#include "frame/LastError.h"

namespace {
thread_local int t_lastError = 0;
} // namespace

extern "C" int IpGetLastError(void) {
    return t_lastError;
}

extern "C" int IpSetLastError(int code) {
    t_lastError = code;
    return code;
}
