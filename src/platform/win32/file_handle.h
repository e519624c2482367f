// The Windows handle behind a C runtime file descriptor.
#pragma once

#include <io.h>
#include <windows.h>

inline HANDLE FileHandle(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }
