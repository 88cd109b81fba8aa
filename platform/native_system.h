// The System of the operating system the program is built for, and how its process starts.
#pragma once

#ifdef _WIN32
#include "platform/win32_system.h"
namespace mendex {
using NativeSystem = Win32System;
using NativeFolder = std::string;  // what a NativeSystem rooted in a folder is made from
}  // namespace mendex
#else
#include "platform/linux_system.h"
namespace mendex {
using NativeSystem = LinuxSystem;
using NativeFolder = int;  // a descriptor of the folder
// What the program's entry does last: nothing, where a terminal outlives the program (Windows
// keeps a window of the program's own open until Enter).
inline void FinishProcess(LinuxSystem&) noexcept {}
}  // namespace mendex
#endif
