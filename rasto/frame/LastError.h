// The last-error word of the pixel kernels (0 none, 8 not enough memory, 13
// invalid data or state, 87 invalid parameter, 120 not supported). Each
// thread has its own word: a kernel's failure is read on the thread that ran
// it, whatever other threads run meanwhile.
#pragma once

#include "frame/RastoExport.h"

#ifdef __cplusplus
extern "C" {
#endif

RASTO_API int IpGetLastError(void);
RASTO_API int IpSetLastError(int code);

#ifdef __cplusplus
}

inline constexpr int kLastErrorNotEnoughMemory = 8;
inline constexpr int kLastErrorInvalidParameter = 87;
#endif
