// How Windows reads a name, as plain text: which names it takes for devices, the full path of
// the \\?\ kind through which a name is opened exactly as written, and whether a file lies
// inside a folder, judged by their final paths. Nothing here calls Windows, so that these rules
// and their tests build on any system.
#pragma once

#include <string>
#include <string_view>

namespace mendex {

// Whether Windows takes `path` for a device rather than a file. The last component counts (the
// text after the last "\" or "/", or after the drive of "C:NUL"): up to its first "." or ":",
// without the blanks at its end, it is CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 (the
// digit also as the superscripts 1, 2 and 3), CONIN$ or CONOUT$, in any letter case, whatever
// follows ("NUL.TXT", "COM1:", "CON .PAT"). In the device namespaces ("\\.\", "\\?\", their
// forms with "/", and "\??\") only a path on a drive ("\\?\C:\...") or a share
// ("\\?\UNC\SERVER\SHARE\...") is a file's: everything else there is a device ("\\.\COM1",
// "\\?\pipe\X", "\\?\PhysicalDrive0", "\\?\GLOBALROOT\...", a bare volume "\\?\C:",
// "\\?\Volume{...}\..."). A named pipe or mailslot of a server ("\\SERVER\PIPE\X") is one too.
bool NamesADevice(std::wstring_view path);

// `path` as a full path of the \\?\ kind, which Windows takes as written: no blank or dot is
// dropped from the end of a component, no component is taken for a device, and no limit of 260
// characters applies. A relative path ("FIX.PAT", "SUB/A.EXE", "..\FIX.PAT") starts from
// `folder`, a full path of the usual kind ("C:\WORK", "\\SERVER\SHARE\WORK") or of the \\?\ kind;
// so does a path with a drive but no root ("C:FIX.PAT"), for which the caller passes the current
// folder of that drive. A rooted path ("\FIX.PAT") starts from the root of `folder`. "/" is a
// separator like "\"; empty and "." components go, and ".." takes away the component before it
// (never the root), as Windows does for names of the usual kind; a path that ends in "\" or
// "\." keeps a "\" at its end, so that it names a folder only, as it does on POSIX. A path
// that is already of the \\?\ kind is kept as it is; one of the "\\.\" kind on a drive or a
// share ("\\.\C:\FIX.PAT", "//./UNC/SERVER/SHARE/FIX.PAT") is read as that path of the usual
// kind, and any other of the device namespaces is left as written (NamesADevice refuses it).
std::wstring VerbatimPath(std::wstring_view path, std::wstring_view folder);

// `path`, of the \\?\ kind, without its last component: the folder it is in ("\\?\C:\WORK" of
// "\\?\C:\WORK\A.EXE", "\\?\C:\" of "\\?\C:\A.EXE"); a root stays as it is.
std::wstring_view ParentOf(std::wstring_view path);

// Whether the file with the final path `file` lies inside the folder with the final path
// `folder`, at any depth. Final paths are what GetFinalPathNameByHandleW gives, every link and
// junction resolved ("\\?\C:\WORK\A.EXE", "\\?\UNC\SERVER\SHARE\WORK\A.EXE"); the usual forms
// ("C:\WORK", "\\SERVER\SHARE\WORK") are the same paths to this test, and letter case does not
// count. A short name ("PROGRA~1") is not its long name here: both paths are to be final, as
// the file system gives them, long names throughout; a short one against a long one is taken
// as outside, which refuses the file rather than follow a link out.
bool LiesInside(std::wstring_view folder, std::wstring_view file);

}  // namespace mendex
