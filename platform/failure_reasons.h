// The words of the failures that more than one system, or more than one place, reports: each
// stands here once, so that Linux, Windows and the page say the same thing of the same fault.
#pragma once

namespace mendex::reasons {

inline constexpr const char kNameHoldsNul[] = "the name holds a NUL byte";
inline constexpr const char kNameIsADevice[] = "the name is a device, not a regular file";
inline constexpr const char kNameTakenMeanwhile[] =
    "the name was given to another file while it was being opened";
inline constexpr const char kNameTaken[] = "the name is taken (File exists)";
inline constexpr const char kNameWindowsRefuses[] = "the name is not one Windows allows";
inline constexpr const char kLinkLeadsOut[] =
    "a symbolic link on the way leads out of the current folder";
inline constexpr const char kOtherUsersLink[] =
    "a symbolic link that another user made in a folder that others may write: it is not "
    "followed";
inline constexpr const char kFolderMissing[] = "a folder on its path does not exist";
inline constexpr const char kNetworkFolderMissing[] =
    "the network folder of its path cannot be found";
inline constexpr const char kDiskFault[] = "the disk could not read or write";
inline constexpr const char kMayNotOpen[] = "the file is read-only, or may not be opened";
inline constexpr const char kInUse[] =
    "the file is in use: a running program, or open in another program";
inline constexpr const char kDriveNotReady[] = "the drive is not ready";
inline constexpr const char kWriteProtected[] = "the disk is write-protected";
inline constexpr const char kAnotherRunAtWork[] = "another mendex run is at work in this folder";

}  // namespace mendex::reasons
