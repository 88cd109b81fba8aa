// The P line: the one or two target files that the following patch blocks change.
#include <string>

#include "platform/failure.h"
#include "script/directives.h"
#include "script/extension_rule.h"

namespace mendex {
namespace {

// The X line's target of `name`, or nullptr when the list does not hold it.
const Target* LookUp(const PatchSession& session, const std::string& name) {
  for (int i = 1; i <= session.TargetCount(); ++i) {
    if (session.Targets.At(i).Name == name) return &session.Targets.At(i);
  }
  return nullptr;
}

// Opens `name` as `file_number` when the X line found it present; tells whether it did, and
// in `listed` whether the X line lists it at all. The file opened must be the one the X line
// checked: another file put under the name since (while the question waited, say) has not been
// checked, and is refused.
bool OpenIfPresent(const PatchSession& session, RunFiles& files, FileNumber file_number,
                   const std::string& name, bool& listed) {
  const Target* target = LookUp(session, name);
  listed = target != nullptr;
  if (target == nullptr || !target->Present) return false;
  files.OpenTarget(file_number, name);
  if (files.table().Identity(file_number) != target->Identity) {
    files.table().Close(file_number);
    Fail(kAccessDenied, name,
         "not the file the X line checked: another file has taken its name since");
  }
  return true;
}

}  // namespace

void RunFileSelectionLine(PatchSession& session, RunFiles& files, std::string_view operand) {
  // The files of the old selection are closed first.
  if (session.SelectedFileCount >= 1) files.table().Close(kFirstTargetFile);
  if (session.SelectedFileCount == 2) files.table().Close(kSecondTargetFile);

  const std::size_t comma = operand.find(',');
  session.SelectedFileCount = comma == std::string_view::npos ? 1 : 2;
  session.FirstTargetName = WithExeExtension(operand.substr(0, comma));
  session.FirstTargetPresent = OpenIfPresent(session, files, kFirstTargetFile,
                                             session.FirstTargetName, session.FirstTargetListed);
  if (session.SelectedFileCount == 1) return;
  session.SecondTargetName = WithExeExtension(operand.substr(comma + 1));
  session.SecondTargetPresent = OpenIfPresent(session, files, kSecondTargetFile,
                                              session.SecondTargetName, session.SecondTargetListed);
}

}  // namespace mendex
