// The P line: the one or two target files that the following patch blocks change.
#include <string>

#include "script/directives.h"

namespace mendex {
namespace {

// The presence flag that the X line gave `name`, or 0 when the list does not hold it.
Int16 LookUpPresence(const PatchSession& session, const std::string& name) {
  for (int i = 1; i <= session.TargetCount; ++i) {
    if (session.TargetNames.At(i) == name) return session.TargetPresent.At(i);
  }
  return 0;
}

// Records `name` for a target role and opens it when the X line found it present.
void SelectTarget(PatchSession& session, Platform& platform, std::string_view written_name,
                  int file_number, std::string& name, Int16& present) {
  name = WithExeExtension(written_name);
  present = LookUpPresence(session, name);
  if (present != 0) platform.files.OpenBinary(file_number, name);
}

}  // namespace

void RunFileSelectionLine(PatchSession& session, Platform& platform, std::string_view operand) {
  // Closing a number that is not open does nothing, so the old selection closes in any case.
  if (session.SelectedFileCount >= 1) platform.files.Close(kFirstTargetFile);
  if (session.SelectedFileCount == 2) platform.files.Close(kSecondTargetFile);

  const std::size_t comma = operand.find(',');
  if (comma == std::string_view::npos) {
    session.SelectedFileCount = 1;
    SelectTarget(session, platform, operand, kFirstTargetFile, session.FirstTargetName,
                 session.FirstTargetPresent);
    return;
  }
  session.SelectedFileCount = 2;
  SelectTarget(session, platform, operand.substr(0, comma), kFirstTargetFile,
               session.FirstTargetName, session.FirstTargetPresent);
  SelectTarget(session, platform, operand.substr(comma + 1), kSecondTargetFile,
               session.SecondTargetName, session.SecondTargetPresent);
}

}  // namespace mendex
