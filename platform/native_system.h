// The System of the operating system the program is built for, and how its process starts.
#pragma once

#ifdef _WIN32
#include "platform/win32_system.h"
namespace mendex {
using NativeSystem = Win32System;
}  // namespace mendex
#else
#include "platform/posix_system.h"
namespace mendex {
using NativeSystem = PosixSystem;
}  // namespace mendex
#endif
