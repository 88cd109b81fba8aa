// The P line: the one or two target files that the following patch blocks change.
#include <string>

#include "platform/failure.h"
#include "script/directives.h"
#include "script/extension_rule.h"

namespace mendex {
namespace {

// The index of `name` in the X line's list, or 0 when the list does not hold it.
int LookUp(const PatchSession& session, const std::string& name) {
  for (int i = 1; i <= session.TargetCount; ++i) {
    if (session.TargetNames.At(i) == name) return i;
  }
  return 0;
}

// Opens `name` as `file_number` when the X line found it present; returns its presence flag.
// The file opened must be the one the X line checked: another file put under the name since
// (while the question waited, say) has not been checked, and is refused.
Int16 OpenIfPresent(const PatchSession& session, Platform& platform, FileNumber file_number,
                    const std::string& name) {
  const int index = LookUp(session, name);
  const Int16 present = index == 0 ? 0 : session.TargetPresent.At(index);
  if (present == 0) return 0;
  FileTable& files = platform.files;
  files.OpenBinary(file_number, name);
  if (files.Identity(file_number) != session.TargetIdentities.At(index)) {
    files.Close(file_number);
    Fail(kAccessDenied, name,
         "not the file the X line checked: another file has taken its name since");
  }
  return present;
}

}  // namespace

void RunFileSelectionLine(PatchSession& session, Platform& platform, std::string_view operand) {
  // The files of the old selection are closed first.
  if (session.SelectedFileCount >= 1) platform.files.Close(kFirstTargetFile);
  if (session.SelectedFileCount == 2) platform.files.Close(kSecondTargetFile);

  const std::size_t comma = operand.find(',');
  session.SelectedFileCount = comma == std::string_view::npos ? 1 : 2;
  session.FirstTargetName = WithExeExtension(operand.substr(0, comma));
  session.FirstTargetPresent =
      OpenIfPresent(session, platform, kFirstTargetFile, session.FirstTargetName);
  if (session.SelectedFileCount == 1) return;
  session.SecondTargetName = WithExeExtension(operand.substr(comma + 1));
  session.SecondTargetPresent =
      OpenIfPresent(session, platform, kSecondTargetFile, session.SecondTargetName);
}

}  // namespace mendex
