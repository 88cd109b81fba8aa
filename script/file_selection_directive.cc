// The P line: the one or two target files that the following patch blocks change.
#include <string>

#include "script/directives.h"
#include "script/extension_rule.h"

namespace mendex {
namespace {

// The presence flag that the X line gave `name`, or 0 when the list does not hold it.
Int16 LookUpPresence(const PatchSession& session, const std::string& name) {
  for (int i = 1; i <= session.TargetCount; ++i) {
    if (session.TargetNames.At(i) == name) return session.TargetPresent.At(i);
  }
  return 0;
}

// Opens `name` as `file_number` when the X line found it present; returns its presence flag.
Int16 OpenIfPresent(const PatchSession& session, Platform& platform, FileNumber file_number,
                    const std::string& name) {
  const Int16 present = LookUpPresence(session, name);
  if (present != 0) platform.files.OpenBinary(file_number, name);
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
