// The System of the operating system the program is built for, and how its process starts.
#pragma once

#ifdef _WIN32
#include "platform/win32_system.h"
namespace mendex {
using NativeSystem = Win32System;
using NativeFolder = std::string;  // what a NativeSystem rooted in a folder is made from
}  // namespace mendex
#else
#include "platform/posix_system.h"
namespace mendex {
using NativeSystem = PosixSystem;
using NativeFolder = int;  // a descriptor of the folder
}  // namespace mendex
#endif
